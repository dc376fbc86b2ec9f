# 32-bit x86 Linux (i386) with Debian's cross compiler; what it builds runs natively on an x86-64
# machine, started by the cross compiler's own dynamic loader with that compiler's C and C++
# libraries (no binfmt, no emulator, no i386 C library installed on the machine).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triplet i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${triplet}/lib/ld-linux.so.2 --library-path
                                  /usr/${triplet}/lib)
