// The seed that an encryptor takes when it is given none: 16 bytes from the operating system's
// random source.
#pragma once

#include <cstddef>

#include "cipher/key_block.hpp"
#include "platform/system_random.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t RANDOM_SEED_BYTES = MAX_SEED_BYTES;

// Fills seed with RANDOM_SEED_BYTES bytes, as random_fill.
inline const char* random_seed(unsigned char* seed, char (&reason)[RANDOM_REASON_BYTES]) {
    return random_fill(seed, RANDOM_SEED_BYTES, reason);
}

}  // namespace
}  // namespace zevadavo5
