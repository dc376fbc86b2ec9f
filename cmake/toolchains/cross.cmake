# What the toolchains here share, for the target named by `triplet`: Debian's cross compiler for
# it, and the target's libraries, headers and packages looked for only in that compiler's root and
# in CMAKE_FIND_ROOT_PATH (say, a directory of unpacked target packages); programs on the build
# machine.
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
