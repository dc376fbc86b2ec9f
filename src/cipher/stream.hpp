// The cipher streams: MD5 of the key block as keystream, with cyphertext fed back into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/key_block.hpp"
#include "cipher/keystream.hpp"
#include "module/lua_api.hpp"

namespace zevadavo5 {
namespace {

enum class feedback { output, input };

// Appends the output, as long as the input, to an open buffer. Each output chunk is written
// where it goes in the buffer's area. A full chunk is combined word by word, and its cyphertext
// stays in registers as the next seed area. Only the last chunk can be short, and nothing is fed
// back after it.
inline void run_stream(luaL_Buffer* buffer, const char* input, std::size_t length,
                       const unsigned char* key_block, std::size_t used, feedback fed_back) {
    if (length == 0) return;
    keystream stream;
    keystream_start(stream, key_block, used);
    const auto* in = reinterpret_cast<const unsigned char*>(input);
    std::uint32_t seed_area[4] = {stream.blocks[0][0], stream.blocks[0][1], stream.blocks[0][2],
                                  stream.blocks[0][3]};
    std::uint32_t words[4];
    for (; length >= CIPHER_BLOCK_BYTES; length -= CIPHER_BLOCK_BYTES) {
        auto* out = reinterpret_cast<unsigned char*>(buffer_room<CIPHER_BLOCK_BYTES>(buffer));
        keystream_next(stream, seed_area, words);
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t in_word = md5_load_le32(in + 4 * i);
            words[i] ^= in_word;
            md5_store_le32(out + 4 * i, words[i]);
            seed_area[i] = fed_back == feedback::output ? words[i] : in_word;
        }
        luaL_addsize(buffer, CIPHER_BLOCK_BYTES);
        in += CIPHER_BLOCK_BYTES;
    }
    if (length > 0) {
        auto* out = reinterpret_cast<unsigned char*>(buffer_room<CIPHER_BLOCK_BYTES>(buffer));
        keystream_next(stream, seed_area, words);
        md5_store_state(words, out);
        for (std::size_t j = 0; j < length; ++j) out[j] ^= in[j];
        luaL_addsize(buffer, length);
    }
}

inline void encrypt_stream(luaL_Buffer* buffer, const char* message, std::size_t length,
                           const unsigned char* key_block, std::size_t used) {
    run_stream(buffer, message, length, key_block, used, feedback::output);
}

inline void decrypt_stream(luaL_Buffer* buffer, const char* body, std::size_t length,
                           const unsigned char* key_block, std::size_t used) {
    run_stream(buffer, body, length, key_block, used, feedback::input);
}

}  // namespace
}  // namespace zevadavo5
