// The Lua API as the module uses it on every host: the headers, a registration that behaves as
// Lua 5.1's luaL_register everywhere, Lua's own errors, and results written once into an area of
// their size.
#pragma once

// The host's library exports C names, also when Lua itself was compiled as C++.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zevadavo5 {
namespace {

// Raises Lua's own error ("version mismatch: ...") where the host is not the Lua whose headers
// built the module, before anything else touches its state. Lua 5.1 and LuaJIT cannot check.
inline void check_version(lua_State* L) {
#if LUA_VERSION_NUM >= 502
    luaL_checkversion(L);
#else
    static_cast<void>(L);
#endif
}

// Sets the functions in the table below the top `upvalues` values, each closed over those
// values, and pops them.
inline void set_functions(lua_State* L, const luaL_Reg* functions, int upvalues = 0) {
#if LUA_VERSION_NUM >= 502
    luaL_setfuncs(L, functions, upvalues);
#else
    // What luaL_setfuncs does, which Lua 5.1 lacks.
    for (; functions->name != nullptr; ++functions) {
        for (int i = 0; i < upvalues; ++i) lua_pushvalue(L, -upvalues);
        lua_pushcclosure(L, functions->func, upvalues);
        lua_setfield(L, -(upvalues + 2), functions->name);
    }
    lua_pop(L, upvalues);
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

// A table's length without its metamethods, or a userdata's size in bytes.
inline std::size_t raw_length(lua_State* L, int index) {
#if LUA_VERSION_NUM >= 502
    return static_cast<std::size_t>(lua_rawlen(L, index));
#else
    return lua_objlen(L, index);
#endif
}

// The type of the value at `index` as the host's own errors name it after "got": Lua 5.3 and
// later by its metatable's __name (pushed, on the way to an error) and a light userdata so.
inline const char* error_type_name(lua_State* L, int index) {
#if LUA_VERSION_NUM >= 503
    index = lua_absindex(L, index);
    if (luaL_getmetafield(L, index, "__name") == LUA_TSTRING) return lua_tostring(L, -1);
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA) return "light userdata";
#endif
    return luaL_typename(L, index);
}

// Raises Lua's own error for an argument that is not of the named type: "bad argument #N to
// 'NAME' (TYPE expected, got ...)". Lua 5.2 and 5.3 keep theirs to themselves, so it is written
// here as they write it. Lua's errors never return (a longjmp or a C++ exception), but its
// headers do not say so: this one says so, and the abort that is never reached keeps the compiler
// from seeing a path that goes on after it.
[[noreturn]] inline int type_error(lua_State* L, int arg, const char* type) {
#if LUA_VERSION_NUM >= 504
    luaL_typeerror(L, arg, type);
#elif LUA_VERSION_NUM >= 502
    luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got %s", type, error_type_name(L, arg)));
#else
    luaL_typerror(L, arg, type);
#endif
    std::abort();
}

// The error values that luaL_error(L, "%s", text) and luaL_argerror(L, arg, text) would raise,
// pushed instead: a function that must change its state as it fails makes its error first, then
// changes the state, then raises the value with lua_error. Making the value can itself fail for
// want of memory, and must then leave the state as it was.
inline void push_error(lua_State* L, const char* text) {
    luaL_where(L, 1);
    lua_pushstring(L, text);
    lua_concat(L, 2);
}

// The function's name as luaL_argerror finds it, from the calling code, with a method's self not
// counted; "?" where the call names none (from C, through pcall, a tail call), where Lua 5.2 and
// later would also look among the globals or the loaded modules, which hold no object's method.
inline void push_arg_error(lua_State* L, int arg, const char* text) {
    lua_Debug ar;
    lua_getstack(L, 0, &ar);
    lua_getinfo(L, "n", &ar);
    const char* name = ar.name != nullptr ? ar.name : "?";
    luaL_where(L, 1);
    if (std::strcmp(ar.namewhat, "method") == 0 && --arg == 0)
        lua_pushfstring(L, "calling '%s' on bad self (%s)", name, text);
    else
        lua_pushfstring(L, "bad argument #%d to '%s' (%s)", arg, name, text);
    lua_concat(L, 2);
}

// Results up to this size (a page of the C stack) are made in the caller's frame and copied into
// the string, so that they allocate nothing but the string.
constexpr std::size_t SMALL_RESULT_BYTES = 4096;

// A result string of a size known in advance, written in place: result_open hands out its
// bytes, result_push makes them the string on top of the stack. Nothing may be pushed between
// the two, and nothing allocated: once the area is taken nothing may raise an error until
// result_push (or result_discard). A larger result is written into an area from the state's own
// allocator, given back as soon as its string is made, so that the next call finds the same
// memory warm. A userdata (or Lua 5.2's luaL_Buffer, which is one) would stay until the next
// collection, and the allocator would meanwhile give the next calls fresh pages; Lua 5.3 and 5.4
// give their buffers back at once as this does, so every host takes the one way. Every path gives
// the area back, errors included.
//
// Any allocation may run Lua code (a finalizer that a collection step calls), and with the debug
// library that code can replace the caller's arguments and have their strings collected: a caller
// that read an argument's bytes before result_open reads them again after it when the result is
// large (result_may_have_run_code), and checks them with same_string.
struct result_area {
    unsigned char* bytes;
    std::size_t size;
    lua_Alloc allocate;  // null when the bytes are the small area's
    void* allocator_data;
    unsigned char small[SMALL_RESULT_BYTES];
};

// Run under lua_pcall by result_push alone: the string of the area that the light userdata
// argument describes. Hooks are off for that call, so that no hook can replace the argument
// before it is read here.
inline int push_area_string(lua_State* L) {
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA) return type_error(L, 1, "light userdata");
    const result_area* result = static_cast<const result_area*>(lua_touserdata(L, 1));
    lua_pushlstring(L, reinterpret_cast<const char*>(result->bytes), result->size);
    return 1;
}

// The area from the allocator, with the string maker below it on the stack; nullptr when the
// allocator has none.
inline unsigned char* result_take_area(lua_State* L, result_area& result) {
    // Before the area: the function is a new closure in Lua 5.1 and LuaJIT, whose allocation may
    // fail.
    lua_pushcfunction(L, push_area_string);
    result.allocate = lua_getallocf(L, &result.allocator_data);
    result.bytes = static_cast<unsigned char*>(
        result.allocate(result.allocator_data, nullptr, 0, result.size));
    if (result.bytes == nullptr) lua_pop(L, 1);
    return result.bytes;
}

inline unsigned char* result_open(lua_State* L, result_area& result, std::size_t size) {
    result.size = size;
    result.allocate = nullptr;
    if (size <= SMALL_RESULT_BYTES) return result.bytes = result.small;
    // Room for the maker's call, so that the call itself grows no stack: Lua 5.3 and 5.4 run a
    // collection step (and with it finalizers) as they grow it for a C function.
    luaL_checkstack(L, LUA_MINSTACK + 2, nullptr);
    if (result_take_area(L, result) == nullptr) {
        // As Lua does for its own memory: a full collection, and once more.
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (result_take_area(L, result) == nullptr) {
            lua_pushliteral(L, "not enough memory");
            lua_error(L);
        }
    }
    return result.bytes;
}

// Whether Lua code may have run in result_open: a large result's area.
inline bool result_may_have_run_code(const result_area& result) {
    return result.allocate != nullptr;
}

// Gives the area back for a result that is not to be made: the call raises an error instead.
inline void result_discard(lua_State* L, result_area& result) {
    if (result.allocate == nullptr) return;
    result.allocate(result.allocator_data, result.bytes, result.size, 0);
    lua_pop(L, 1);
}

// The string is made under lua_pcall, so that the area is given back whatever that raises (no
// memory, or an error of a finalizer that a collection step runs); then the same error value is
// raised again (as a runtime error: the API has no way to raise a memory error). A call hook
// would run as the maker is called, before it reads its argument, and could replace that
// (debug.setlocal): the hook is off for the call, and back on after it unless Lua code run by the
// call set another.
inline void result_push(lua_State* L, result_area& result) {
    if (result.allocate == nullptr) {
        lua_pushlstring(L, reinterpret_cast<const char*>(result.small), result.size);
        return;
    }
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L);
    const int count = lua_gethookcount(L);
    if (hook != nullptr) lua_sethook(L, nullptr, 0, 0);
    lua_pushlightuserdata(L, &result);
    const int status = lua_pcall(L, 1, 1, 0);
    if (hook != nullptr && lua_gethook(L) == nullptr) lua_sethook(L, hook, mask, count);
    result.allocate(result.allocator_data, result.bytes, result.size, 0);
    if (status != 0) lua_error(L);
}

// The error of a call whose arguments Lua code run during it replaced (through the debug
// library), as they were to be read again.
[[noreturn]] inline int replaced_error(lua_State* L) {
    luaL_error(L, "arguments replaced during the call");
    std::abort();
}

// Whether the value at `index` is still the string of `size` bytes at `bytes`, read before Lua
// code may have run. Allocates nothing and raises nothing.
inline bool same_string(lua_State* L, int index, const void* bytes, std::size_t size) {
    return lua_type(L, index) == LUA_TSTRING && lua_tostring(L, index) == bytes &&
           raw_length(L, index) == size;
}

}  // namespace
}  // namespace zevadavo5
