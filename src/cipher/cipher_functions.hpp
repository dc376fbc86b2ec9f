// md5.crypt and md5.decrypt.
#pragma once

#include <cstddef>
#include <cstring>

#include "cipher/key_block.hpp"
#include "cipher/stream.hpp"
#include "module/lua_api.hpp"

namespace zevadavo5 {
namespace {

// The seed is checked before the key is read, so a bad seed is the error reported. Header and
// body go into one buffer: joining two strings afterwards would hold the body twice.
int libmd5_crypt(lua_State* L) {
    std::size_t message_length;
    const char* message = luaL_checklstring(L, 1, &message_length);
    push_default_seed(L);
    std::size_t seed_length;
    const char* seed = luaL_checklstring(L, 3, &seed_length);
    if (seed_length > MAX_SEED_BYTES)
        return luaL_error(L, "seed too long (> %d)", static_cast<int>(MAX_SEED_BYTES));
    // The header is made in the array that then becomes the key block.
    unsigned char key_block[KEY_BLOCK_BYTES];
    key_block[0] = static_cast<unsigned char>(seed_length);
    std::memcpy(key_block + 1, seed, seed_length);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    luaL_addlstring(&buffer, reinterpret_cast<const char*>(key_block), seed_length + 1);
    const std::size_t used = build_key_block(L, seed, seed_length, key_block);
    encrypt_stream(&buffer, message, message_length, key_block, used);
    luaL_pushresult(&buffer);
    return 1;
}

int libmd5_decrypt(lua_State* L) {
    std::size_t length;
    const char* text = luaL_checklstring(L, 1, &length);
    if (!header_accepted(text, length)) return luaL_argerror(L, 1, "invalid cyphered string");
    const std::size_t seed_length = static_cast<unsigned char>(text[0]);
    unsigned char key_block[KEY_BLOCK_BYTES];
    const std::size_t used = build_key_block(L, text + 1, seed_length, key_block);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    decrypt_stream(&buffer, text + 1 + seed_length, length - 1 - seed_length, key_block, used);
    luaL_pushresult(&buffer);
    return 1;
}

}  // namespace
}  // namespace zevadavo5
