// What the module needs of the Lua API where the hosts differ: room in a luaL_Buffer, and, for
// Lua 5.2 to 5.4, which have no luaL_register, one that registers as Lua 5.1's does.
#pragma once

#include <cstddef>

namespace {

// Room for N bytes at the buffer's write position, to be filled and then taken with
// luaL_addsize. Lua 5.1 has no luaL_prepbuffsize; its luaL_prepbuffer hands the area over and
// starts it afresh, as luaL_addchar does when the area is full.
template <std::size_t N>
inline char* buffer_room(luaL_Buffer* buffer) {
    static_assert(N <= LUAL_BUFFERSIZE, "the room must fit in the buffer's area");
#if LUA_VERSION_NUM >= 502
    return luaL_prepbuffsize(buffer, N);
#else
    if (static_cast<std::size_t>(buffer->buffer + LUAL_BUFFERSIZE - buffer->p) < N)
        luaL_prepbuffer(buffer);
    return buffer->p;
#endif
}

#if LUA_VERSION_NUM >= 502

// Reuses package.loaded[name], else the global of that name, else a new table stored in both;
// sets the functions in it; leaves it on top of the stack.
void luaL_register(lua_State* L, const char* name, const luaL_Reg* functions) {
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
    luaL_setfuncs(L, functions, 0);
}

#endif

}  // namespace
