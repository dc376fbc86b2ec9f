// The Lua API as the module uses it on every host: the headers, a registration that behaves as
// Lua 5.1's luaL_register everywhere, and results written once into an area of their size.
#pragma once

// The host's library exports C names, also when Lua itself was compiled as C++.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>

namespace zevadavo5 {
namespace {

// Sets the functions in the table on top of the stack.
inline void set_functions(lua_State* L, const luaL_Reg* functions) {
#if LUA_VERSION_NUM >= 502
    luaL_setfuncs(L, functions, 0);
#else
    luaL_register(L, nullptr, functions);
#endif
}

// Reuses package.loaded[name], else the global of that name, else a new table stored in both;
// sets the functions in it; leaves it on top of the stack. Lua 5.2 to 5.4 have no luaL_register
// (only as a macro in some compatibility builds, over a function the library may lack).
inline void register_functions(lua_State* L, const char* name, const luaL_Reg* functions) {
#if LUA_VERSION_NUM >= 502
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, name);
        } else if (!lua_istable(L, -1)) {
            luaL_error(L, "name conflict for module '%s'", name);
        }
        lua_remove(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);
    set_functions(L, functions);
#else
    luaL_register(L, name, functions);
#endif
}

// Results up to this size are made in the caller's frame and copied into the string, so that
// short calls allocate nothing but their result.
constexpr std::size_t SMALL_RESULT_BYTES = 256;

// A result string of a size known in advance, written in place: result_open hands out its
// bytes, result_push makes them the string on top of the stack. Nothing may be pushed between
// the two. Lua 5.2 and later size a luaL_Buffer for it; Lua 5.1 and LuaJIT have no sized buffer,
// so a larger result is written into a userdata, Lua's own memory, which is garbage once the
// string is made. Either way, an error on any path leaves nothing to release.
struct result_area {
#if LUA_VERSION_NUM >= 502
    luaL_Buffer buffer;
#else
    char small[SMALL_RESULT_BYTES];
#endif
    std::size_t size;
};

inline unsigned char* result_open(lua_State* L, result_area& result, std::size_t size) {
    result.size = size;
#if LUA_VERSION_NUM >= 502
    return reinterpret_cast<unsigned char*>(luaL_buffinitsize(L, &result.buffer, size));
#else
    if (size <= SMALL_RESULT_BYTES) return reinterpret_cast<unsigned char*>(result.small);
    return static_cast<unsigned char*>(lua_newuserdata(L, size));
#endif
}

inline void result_push([[maybe_unused]] lua_State* L, result_area& result) {
#if LUA_VERSION_NUM >= 502
    luaL_pushresultsize(&result.buffer, result.size);
#else
    if (result.size <= SMALL_RESULT_BYTES) {
        lua_pushlstring(L, result.small, result.size);
    } else {
        lua_pushlstring(L, static_cast<const char*>(lua_touserdata(L, -1)), result.size);
        lua_remove(L, -2);
    }
#endif
}

}  // namespace
}  // namespace zevadavo5
