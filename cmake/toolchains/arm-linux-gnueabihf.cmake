# 32-bit ARM Linux (armhf: ARMv7 with hardware floating point) with Debian's cross compiler; what
# it builds runs under qemu-user, with the cross compiler's C library as the target's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triplet arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${triplet})
