// stream.random_bytes(n): n bytes from the operating system's random source, the one that gives
// an encryptor its seed, for keys and tokens.
#pragma once

#include <cstddef>

#include "lua/lua_api.hpp"
#include "platform/system_random.hpp"

namespace zevadavo5 {
namespace {

// The most bytes a call gives: keys and tokens are far shorter, and a larger result is a loop of
// calls away.
constexpr lua_Number RANDOM_BYTES_MOST = 1 << 20;

// n is read as a number and held to be a whole one in range on every host (Lua 5.1's
// luaL_checkinteger would truncate 2.5 where 5.3's refuses it).
inline int random_bytes(lua_State* L) {
    const lua_Number n = luaL_checknumber(L, 1);
    if (!(n >= 0 && n <= RANDOM_BYTES_MOST)) luaL_argerror(L, 1, "must be from 0 to 1048576");
    if (n != static_cast<lua_Number>(static_cast<std::size_t>(n)))
        luaL_argerror(L, 1, "number has no integer representation");
    const auto size = static_cast<std::size_t>(n);
    result_area result;
    unsigned char* bytes = result_open(L, result, size);
    char reason[RANDOM_REASON_BYTES];
    const char* failure = random_fill(bytes, size, reason);
    if (failure != nullptr) {
        result_discard(L, result);
        return luaL_error(L, RANDOM_FAILURE, failure);
    }
    result_push(L, result);
    return 1;
}

}  // namespace
}  // namespace zevadavo5
