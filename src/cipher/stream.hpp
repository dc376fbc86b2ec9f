// The cipher streams: MD5 of the key block as keystream, with cyphertext fed back into it.
#pragma once

#include <cstddef>
#include <cstring>

#include "cipher/key_block.hpp"
#include "md5/md5.hpp"
#include "module/lua_api.hpp"

namespace zevadavo5 {
namespace {

enum class feedback { output, input };

// Leaves the output, as long as the input, on top of the stack.
inline void run_stream(lua_State* L, const char* input, std::size_t length,
                       unsigned char* key_block, std::size_t used, feedback fed_back) {
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    while (length > 0) {
        unsigned char chunk[MD5_DIGEST_BYTES];
        md5_digest(key_block, used, chunk);
        const std::size_t n = length < CIPHER_BLOCK_BYTES ? length : CIPHER_BLOCK_BYTES;
        for (std::size_t j = 0; j < n; ++j) chunk[j] ^= static_cast<unsigned char>(input[j]);
        luaL_addlstring(&buffer, reinterpret_cast<const char*>(chunk), n);
        std::memcpy(
            key_block,
            fed_back == feedback::output ? chunk : reinterpret_cast<const unsigned char*>(input),
            n);
        input += n;
        length -= n;
    }
    luaL_pushresult(&buffer);
}

inline void encrypt_stream(lua_State* L, const char* message, std::size_t length,
                           unsigned char* key_block, std::size_t used) {
    run_stream(L, message, length, key_block, used, feedback::output);
}

inline void decrypt_stream(lua_State* L, const char* body, std::size_t length,
                           unsigned char* key_block, std::size_t used) {
    run_stream(L, body, length, key_block, used, feedback::input);
}

}  // namespace
}  // namespace zevadavo5
