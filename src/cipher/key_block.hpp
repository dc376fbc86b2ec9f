// The key block, the cyphertext header and the clock seed, shared by md5.crypt and md5.decrypt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "md5/md5.hpp"
#include "module/lua_api.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t MAX_SEED_BYTES = 16;
constexpr std::size_t MAX_KEY_BYTES = 256;
constexpr std::size_t KEY_BLOCK_BYTES = MAX_SEED_BYTES + MAX_KEY_BYTES;
constexpr std::size_t CIPHER_BLOCK_BYTES = MD5_DIGEST_BYTES;
// A chunk of cyphertext fed back is exactly the seed area, never a key byte.
static_assert(CIPHER_BLOCK_BYTES == MAX_SEED_BYTES, "chunk and seed area must match");

constexpr std::size_t CLOCK_SEED_BYTES = 4;

// Without a third argument, the low 32 bits of the current time, least significant byte first.
inline void push_default_seed(lua_State* L) {
    if (lua_type(L, 3) != LUA_TNONE) return;
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    unsigned char seed[CLOCK_SEED_BYTES];
    md5_store_le32(seed, now);
    lua_pushlstring(L, reinterpret_cast<const char*>(seed), CLOCK_SEED_BYTES);
}

// Reads the key from argument 2 and lays out seed area then key; returns the used length.
inline std::size_t build_key_block(lua_State* L, const char* seed, std::size_t seed_length,
                                   unsigned char* key_block) {
    std::size_t key_length;
    const char* key = luaL_checklstring(L, 2, &key_length);
    if (key_length > MAX_KEY_BYTES)
        return luaL_error(L, "key too long (> %d)", static_cast<int>(MAX_KEY_BYTES));
    std::memset(key_block, 0, MAX_SEED_BYTES);
    std::memcpy(key_block, seed, seed_length);
    std::memcpy(key_block + MAX_SEED_BYTES, key, key_length);
    return MAX_SEED_BYTES + key_length;
}

// A header is its seed length byte, at most 16, and that many seed bytes.
inline bool header_accepted(const char* text, std::size_t length) {
    return length > 0 && static_cast<unsigned char>(text[0]) <= MAX_SEED_BYTES &&
           length >= std::size_t{static_cast<unsigned char>(text[0])} + 1;
}

}  // namespace
}  // namespace zevadavo5
