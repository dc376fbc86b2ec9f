// What the test hosts share: a Lua state that loads the built module through require, and
// calls of its functions under lua_pcall.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::exit(1);
}

// Opens the standard libraries and requires "zevadavo5" through the given package.cpath.
inline void open_module(lua_State* L, const char* cpath) {
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_pushstring(L, cpath);
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "zevadavo5");
    if (lua_pcall(L, 1, 0, 0) != 0) fail(std::string("require: ") + lua_tostring(L, -1));
}

// n bytes of a fixed pseudo-random sequence: no period that a buffer area could line up with,
// so that no two pieces of a result are the same string.
inline std::string pattern(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 24);
    }
    return s;
}

inline std::string to_string(lua_State* L, int index) {
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    return bytes ? std::string(bytes, length) : std::string();
}

// An argument of a call: a string, a number, or absent once the list ends.
struct value {
    enum kind { string, number } kind;
    std::string bytes;
    double x;
    static value of(std::string s) { return {string, std::move(s), 0}; }
    static value num(double x) { return {number, {}, x}; }
};

inline void push(lua_State* L, const value& v) {
    if (v.kind == value::number)
        lua_pushnumber(L, v.x);
    else
        lua_pushlstring(L, v.bytes.data(), v.bytes.size());
}

// Pushes md5[name] and then the arguments; returns how many arguments were pushed.
template <class Args>
int push_call(lua_State* L, const char* name, const Args& args) {
    lua_getglobal(L, "md5");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    for (const value& v : args) push(L, v);
    return static_cast<int>(args.size());
}

}  // namespace host
