# 64-bit POWER Linux, little-endian (ppc64el), with Debian's cross compiler; what it builds runs
# under qemu-user, with the cross compiler's C library as the target's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(triplet powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le -L /usr/${triplet})
