// Lua 5.2 to 5.4 have no luaL_register. This gives the open function the same registration as
// Lua 5.1's: reuse package.loaded[name], else the global of that name, else a new table stored in
// both; set the functions in it; leave it on top of the stack.
#pragma once

#if LUA_VERSION_NUM >= 502

namespace {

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

}  // namespace

#endif
