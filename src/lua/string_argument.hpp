// String arguments that may be given as numbers. Lua's lua_tolstring makes a number's string in
// its slot and may then run a collection step, whose finalizers can replace that slot through the
// debug library before it reads the string back (a crash, or the bytes of whatever took the
// slot). Here the form is written first into a buffer of the caller's frame, exactly as the host's
// tostring writes it; the one allocation, the string's, may run Lua code, so the string pushed is
// checked to hold those bytes before it takes the argument's place.
#pragma once

extern "C" {
#include <lualib.h>
}

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua/lua_api.hpp"

namespace zevadavo5 {
namespace {

// Room for any number's form on every host (Lua's own buffers: 32 in 5.1, 44 in 5.3 and 5.4, 64
// in 5.5).
constexpr std::size_t NUMBER_FORM_BYTES = 64;

#if LUA_VERSION_NUM < 503
// The form of n as a host without integers (5.1, 5.2, LuaJIT) writes it.
inline std::size_t float_form(lua_Number n, char* out) {
#ifdef LUA_JITLIBNAME
    // LuaJIT formats %.14g itself: no locale, and the same words for every infinity and NaN.
    if (n != n) return std::strlen(std::strcpy(out, "nan"));
    int length = std::snprintf(out, NUMBER_FORM_BYTES, "%.14g", static_cast<double>(n));
    const char point = std::localeconv()->decimal_point[0];
    if (point != '.')
        if (char* at = std::strchr(out, point)) *at = '.';
    return static_cast<std::size_t>(length);
#else
    return static_cast<std::size_t>(lua_number2str(out, n));
#endif
}
#endif

// The number at `index` as the host's tostring writes it, into `out` (NUMBER_FORM_BYTES);
// returns its length. Allocates nothing and runs no Lua code.
inline std::size_t number_form(lua_State* L, int index, char* out) {
#if LUA_VERSION_NUM >= 503
    if (lua_isinteger(L, index))
        return static_cast<std::size_t>(
            lua_integer2str(out, NUMBER_FORM_BYTES, lua_tointeger(L, index)));
    const lua_Number n = lua_tonumber(L, index);
#if LUA_VERSION_NUM >= 505
    // Lua 5.5 writes more digits where the first form does not read back as the same number.
    int length = l_sprintf(out, NUMBER_FORM_BYTES, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(n));
    if (lua_str2number(out, nullptr) != n)
        length =
            l_sprintf(out, NUMBER_FORM_BYTES, LUA_NUMBER_FMT_N, static_cast<LUAI_UACNUMBER>(n));
#else
    int length = lua_number2str(out, NUMBER_FORM_BYTES, n);
#endif
    // A float that looks like an integer gets ".0", as Lua 5.3 and later write it.
    if (out[std::strspn(out, "-0123456789")] == '\0') {
        out[length++] = lua_getlocaledecpoint();
        out[length++] = '0';
        out[length] = '\0';
    }
    return static_cast<std::size_t>(length);
#else
    return float_form(lua_tonumber(L, index), out);
#endif
}

// Makes the number at `index` (a stack index) its string form in place, as lua_tolstring would;
// raises the error of replaced arguments if Lua code run by the allocation left another value
// where the string was pushed.
inline void number_to_string(lua_State* L, int index) {
    if (index < 0) index += lua_gettop(L) + 1;
    char form[NUMBER_FORM_BYTES];
    const std::size_t length = number_form(L, index, form);
    lua_pushlstring(L, form, length);
    // Lua 5.4 and 5.5 run the collection step after the push.
    if (lua_type(L, -1) != LUA_TSTRING || raw_length(L, -1) != length ||
        std::memcmp(lua_tostring(L, -1), form, length) != 0)
        replaced_error(L);
    lua_replace(L, index);
}

// The string argument at `arg`, or a number made its string in place; Lua's error for any other
// value.
inline const char* check_string(lua_State* L, int arg, std::size_t* length) {
    if (lua_type(L, arg) == LUA_TNUMBER) number_to_string(L, arg);
    return luaL_checklstring(L, arg, length);
}

// The index in `options` (a list ending in nullptr) of the string argument at `arg`, compared
// with its length, so that an embedded zero makes another option; Lua's error when none is it.
inline int check_option(lua_State* L, int arg, const char* const options[]) {
    std::size_t length;
    const char* name = check_string(L, arg, &length);
    for (int i = 0; options[i] != nullptr; ++i)
        if (std::strlen(options[i]) == length && std::memcmp(options[i], name, length) == 0)
            return i;
    return luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", name));
}

}  // namespace
}  // namespace zevadavo5
