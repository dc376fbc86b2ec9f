// Reading a key or a seed from Lua: a string or a number, within its limit.
#pragma once

#include <cstddef>

#include "cipher/key_block.hpp"
#include "lua/lua_api.hpp"
#include "lua/string_argument.hpp"

namespace zevadavo5 {
namespace {

inline const char* check_key(lua_State* L, int arg, std::size_t* length) {
    const char* key = check_string(L, arg, length);
    if (*length > MAX_KEY_BYTES)
        luaL_error(L, "key too long (> %d)", static_cast<int>(MAX_KEY_BYTES));
    return key;
}

inline const char* check_seed(lua_State* L, int arg, std::size_t* length) {
    const char* seed = check_string(L, arg, length);
    if (*length > MAX_SEED_BYTES)
        luaL_error(L, "seed too long (> %d)", static_cast<int>(MAX_SEED_BYTES));
    return seed;
}

}  // namespace
}  // namespace zevadavo5
