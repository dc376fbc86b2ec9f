// An MD5 block: its size, and its 16 words loaded from bytes, least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/le32.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t MD5_BLOCK_BYTES = 64;
constexpr std::size_t MD5_BLOCK_WORDS = 16;

inline void md5_load_block(std::uint32_t* words, const unsigned char* bytes) {
    for (std::size_t k = 0; k < MD5_BLOCK_WORDS; ++k) words[k] = load_le32(bytes + 4 * k);
}

}  // namespace
}  // namespace zevadavo5
