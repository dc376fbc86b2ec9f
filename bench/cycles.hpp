// Clock calibration without hardware counters: a dependency chain of adds retires one add a cycle.
#pragma once

#include <cstdint>

namespace bench {

constexpr std::uint64_t CALIBRATION_ADDS = 1 << 16;

inline void dependent_adds() {
    // Words of the register's width: 32 bits on i386.
    unsigned long x = 0;
    unsigned long rounds = CALIBRATION_ADDS / 8;
    asm volatile(
        "1:\n\t"
        "add $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\t"
        "add $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\t"
        "dec %[n]\n\t"
        "jnz 1b"
        : [x] "+r"(x), [n] "+r"(rounds)
        :
        : "cc");
}

}  // namespace bench
