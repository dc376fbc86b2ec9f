// The keystream: MD5 of the key block, with the key block laid out as MD5 blocks once per call.
// From chunk to chunk only the seed area changes, so padding and bit count are written once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/key_block.hpp"
#include "md5/md5.hpp"

namespace zevadavo5 {
namespace {

// The blocks of the longest key block: its bytes, the marker and the bit count.
constexpr int KEYSTREAM_MAX_BLOCKS = static_cast<int>((KEY_BLOCK_BYTES + 8) / MD5_BLOCK_BYTES) + 1;
constexpr std::size_t SEED_AREA_WORDS = CIPHER_CHUNK_BYTES / 4;
static_assert(SEED_AREA_WORDS == 4, "the seed area is the first four words of the first block");

struct keystream {
    std::uint32_t blocks[KEYSTREAM_MAX_BLOCKS][MD5_BLOCK_WORDS];
    int count;
};

inline void keystream_start(keystream& source, const unsigned char* key_block,
                            std::size_t key_block_length) {
    const std::size_t whole = key_block_length / MD5_BLOCK_BYTES;
    for (std::size_t b = 0; b < whole; ++b)
        md5_load_block(source.blocks[b], key_block + MD5_BLOCK_BYTES * b);
    source.count = static_cast<int>(whole) +
                   md5_final_blocks(source.blocks + whole, key_block + whole * MD5_BLOCK_BYTES,
                                    key_block_length % MD5_BLOCK_BYTES, key_block_length);
}

// The digest of the key block with the given seed area, as its four state words. The seed area
// comes in registers, the chunk just made, so that no store and reload lies between one digest
// and the next; the rest of the first block is copied beside it.
[[gnu::always_inline]] inline void keystream_next(const keystream& source,
                                                  const std::uint32_t* seed_area,
                                                  std::uint32_t* words) {
    std::uint32_t first[MD5_BLOCK_WORDS];
    for (std::size_t i = 0; i < SEED_AREA_WORDS; ++i) first[i] = seed_area[i];
    for (std::size_t i = SEED_AREA_WORDS; i < MD5_BLOCK_WORDS; ++i) first[i] = source.blocks[0][i];
    md5_start(words);
    md5_absorb_words(words, first);
    for (int b = 1; b < source.count; ++b) md5_absorb_words(words, source.blocks[b]);
}

}  // namespace
}  // namespace zevadavo5
