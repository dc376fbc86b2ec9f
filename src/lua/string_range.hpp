// A string argument and an optional range of it, i and j as string.sub takes them: negative
// counts from the end, both clamped to the string; 1 and -1 when absent. The bytes are read where
// they lie: no substring is made.
#pragma once

#include <cstddef>

#include "lua/lua_api.hpp"
#include "lua/string_argument.hpp"

namespace zevadavo5 {
namespace {

// The bytes of s:sub(i, j), s at `arg`, i and j after it; *length their count. `type` is s's,
// where the caller has read it.
inline const unsigned char* check_range(lua_State* L, int arg, std::size_t* length,
                                        int type = TYPE_UNREAD) {
    std::size_t size;
    const char* s = check_string(L, arg, &size, type);
    // Most calls give no range: the stack's top tells, in one call.
    const int top = lua_gettop(L);
    const lua_Integer i = top > arg ? luaL_optinteger(L, arg + 1, 1) : 1;
    const lua_Integer j = top > arg + 1 ? luaL_optinteger(L, arg + 2, -1) : -1;
    const auto n = static_cast<lua_Integer>(size);
    const lua_Integer first = i > 0 ? i : i == 0 || i < -n ? 1 : n + i + 1;
    const lua_Integer last = j > n ? n : j >= 0 ? j : j < -n ? 0 : n + j + 1;
    *length = first <= last ? static_cast<std::size_t>(last - first + 1) : 0;
    return reinterpret_cast<const unsigned char*>(s) + (first <= last ? first - 1 : 0);
}

}  // namespace
}  // namespace zevadavo5
