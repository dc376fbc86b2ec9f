// The blocks that end a message: its last bytes, fewer than a block, the 0x80 marker, zeros and
// the 64-bit count of message bits, low word first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le32.hpp"
#include "md5/md5_block.hpp"

namespace zevadavo5 {
namespace {

// Tail bytes that still leave room in their block for the marker and the 8-byte bit count.
constexpr std::size_t MD5_TAIL_LIMIT = 55;
constexpr int MD5_MAX_FINAL_BLOCKS = 2;

// Writes the final one or two blocks, as bytes, of a message of `length` bytes whose last
// `tail_length` bytes (fewer than a block) lie at `tail`; returns how many. Whole words are moved
// as words and the last partial one is put together with the marker in a register, so that each
// word that the compression loads comes from one store: no store-forwarding stall.
inline int md5_final_bytes(unsigned char* bytes, const unsigned char* tail, std::size_t tail_length,
                           std::uint64_t length) {
    const int count = tail_length <= MD5_TAIL_LIMIT ? 1 : 2;
    std::memset(bytes, 0, MD5_BLOCK_BYTES * count);
    const std::size_t whole = tail_length & ~std::size_t{3};
    for (std::size_t k = 0; k < whole; k += 4) std::memcpy(bytes + k, tail + k, 4);
    std::uint32_t last = std::uint32_t{0x80} << 8 * (tail_length & 3);
    for (std::size_t k = tail_length; k-- > whole;)
        last |= std::uint32_t{tail[k]} << 8 * (k - whole);
    store_le32(bytes + whole, last);
    const std::uint64_t bits = length << 3;
    unsigned char* count_bytes = bytes + MD5_BLOCK_BYTES * count - 8;
    store_le32(count_bytes, static_cast<std::uint32_t>(bits));
    store_le32(count_bytes + 4, static_cast<std::uint32_t>(bits >> 32));
    return count;
}

// The same blocks as words, laid out in the blocks' own storage and assembled in place.
inline int md5_final_blocks(std::uint32_t (*blocks)[MD5_BLOCK_WORDS], const unsigned char* tail,
                            std::size_t tail_length, std::uint64_t length) {
    auto* bytes = reinterpret_cast<unsigned char*>(blocks);
    const int count = md5_final_bytes(bytes, tail, tail_length, length);
    for (int b = 0; b < count; ++b) md5_load_block(blocks[b], bytes + MD5_BLOCK_BYTES * b);
    return count;
}

}  // namespace
}  // namespace zevadavo5
