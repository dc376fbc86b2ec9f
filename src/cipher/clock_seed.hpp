// The seed that md5.crypt takes when it is given none: the low 32 bits of the current time in
// seconds, least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "bytes/le32.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t CLOCK_SEED_BYTES = 4;

inline void clock_seed(unsigned char* seed) {
    store_le32(seed, static_cast<std::uint32_t>(std::time(nullptr)));
}

}  // namespace
}  // namespace zevadavo5
