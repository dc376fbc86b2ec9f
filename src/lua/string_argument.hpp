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

#include <charconv>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "lua/lua_api.hpp"

namespace zevadavo5 {
namespace {

// Room for any number's form on every host (Lua's own buffers: 32 in 5.1, 44 in 5.3 and 5.4, 64
// in 5.5).
constexpr std::size_t NUMBER_FORM_BYTES = 64;

constexpr bool same_text(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || same_text(a + 1, b + 1));
}

#if LUA_VERSION_NUM < 505
// The float n as the host writes it (before 5.3's ".0"; Lua 5.5 has forms of its own), through
// the C library's printf as the host's own lua_number2str: a formatter of the C++ library's would
// make the modules need it at run time.
inline std::size_t float_form(lua_Number n, char* out) {
#ifdef LUA_JITLIBNAME
    // LuaJIT formats %.14g itself: no locale, and the same word for every NaN.
    if (n != n) return std::strlen(std::strcpy(out, "nan"));
    const int length = std::snprintf(out, NUMBER_FORM_BYTES, "%.14g", static_cast<double>(n));
    const char point = std::localeconv()->decimal_point[0];
    if (point != '.' && point != '\0')
        if (void* at = std::memchr(out, point, static_cast<std::size_t>(length)))
            *static_cast<char*>(at) = '.';
    return static_cast<std::size_t>(length);
#elif LUA_VERSION_NUM >= 503
    return static_cast<std::size_t>(lua_number2str(out, NUMBER_FORM_BYTES, n));
#else
    return static_cast<std::size_t>(lua_number2str(out, n));
#endif
}
#endif

// The number at `index` as the host's tostring writes it, into `out` (NUMBER_FORM_BYTES);
// returns its length. Allocates nothing and runs no Lua code.
inline std::size_t number_form(lua_State* L, int index, char* out) {
#if LUA_VERSION_NUM >= 503
    if (lua_isinteger(L, index)) {
        const lua_Integer i = lua_tointeger(L, index);
        if (std::is_same<lua_Integer, long long>::value && same_text(LUA_INTEGER_FMT, "%lld")) {
            char* end = std::to_chars(out, out + NUMBER_FORM_BYTES - 1, i).ptr;
            *end = '\0';
            return static_cast<std::size_t>(end - out);
        }
        return static_cast<std::size_t>(lua_integer2str(out, NUMBER_FORM_BYTES, i));
    }
    const lua_Number n = lua_tonumber(L, index);
#if LUA_VERSION_NUM >= 505
    // Lua 5.5 writes more digits where the first form does not read back as the same number.
    int length = l_sprintf(out, NUMBER_FORM_BYTES, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(n));
    if (lua_str2number(out, nullptr) != n)
        length =
            l_sprintf(out, NUMBER_FORM_BYTES, LUA_NUMBER_FMT_N, static_cast<LUAI_UACNUMBER>(n));
#else
    int length = static_cast<int>(float_form(n, out));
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

// Pushes the string form of the number at `index`; raises the error of replaced arguments if Lua
// code run by the allocation left another value where the string was pushed. (Lua 5.1, 5.2 and
// LuaJIT collect before they push a string, 5.3 and later after.) Kept out of line, with its
// buffer, so that the callers' common path, a string, sets up no frame for it.
[[gnu::noinline]] inline void push_number_form(lua_State* L, int index) {
    char form[NUMBER_FORM_BYTES];
    const std::size_t length = number_form(L, index, form);
    lua_pushlstring(L, form, length);
#if LUA_VERSION_NUM >= 503
    std::size_t pushed = 0;
    const char* bytes = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &pushed) : nullptr;
    if (bytes == nullptr || pushed != length || std::memcmp(bytes, form, length) != 0)
        replaced_error(L);
#endif
}

// The string argument at `arg`, or a number made its string in place, as lua_tolstring would
// make it; Lua's error for any other value. (lua_tolstring converts nothing here.)
// No type: the argument's is not read yet.
constexpr int TYPE_UNREAD = LUA_TNONE - 1;

// `type` is the argument's, where a caller that needed it too has read it.
inline const char* check_string(lua_State* L, int arg, std::size_t* length,
                                int type = TYPE_UNREAD) {
    if (type == TYPE_UNREAD) type = lua_type(L, arg);
    if (type == LUA_TNUMBER) {
        push_number_form(L, arg);
        lua_replace(L, arg);
    }
    const char* s = lua_tolstring(L, arg, length);
    if (s == nullptr) type_error(L, arg, "string");
    return s;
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
