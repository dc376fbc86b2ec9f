// The keystream: MD5 of the key block, with the key block laid out as MD5 blocks once per call.
// From chunk to chunk only the seed area changes, so padding and bit count are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/key_block.hpp"
#include "md5/md5.hpp"

namespace zevadavo5 {
namespace {

// Enough padded blocks for the longest key block: its bytes, the marker and the bit count.
constexpr int KEYSTREAM_MAX_BLOCKS = static_cast<int>(KEY_BLOCK_BYTES + 8) / MD5_BLOCK_BYTES + 1;

struct keystream {
    std::uint32_t blocks[KEYSTREAM_MAX_BLOCKS][16];
    int count;
};

inline void keystream_start(keystream& stream, const unsigned char* key_block, std::size_t used) {
    stream.count = 0;
    md5_for_each_block(key_block, used, [&](const std::uint32_t* block) {
        std::memcpy(stream.blocks[stream.count++], block, sizeof stream.blocks[0]);
    });
}

// The digest of the key block with the given seed area, as its four words. The seed area comes
// in registers, the chunk just made, so that no store and reload lies between one digest and
// the next; the rest of the first block is copied beside it.
[[gnu::always_inline]] inline void keystream_next(const keystream& stream,
                                                  const std::uint32_t* seed_area,
                                                  std::uint32_t* words) {
    static_assert(CIPHER_BLOCK_BYTES == 16, "the seed area is the first four words");
    std::uint32_t first[16];
    for (int i = 0; i < 4; ++i) first[i] = seed_area[i];
    for (int i = 4; i < 16; ++i) first[i] = stream.blocks[0][i];
    md5_init_state(words);
    md5_add_block(first, words);
    for (int b = 1; b < stream.count; ++b) md5_add_block(stream.blocks[b], words);
}

}  // namespace
}  // namespace zevadavo5
