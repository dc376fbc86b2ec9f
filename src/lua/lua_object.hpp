// Objects as userdata that a script cannot forge. Each object is a tag of its type, written by its
// constructor, then its state; a method takes as its object only a full userdata of exactly that
// size that begins with that tag, whatever its metatable says, so that neither
// debug.setmetatable nor a changed registry hands it another type's bytes. The functions that
// make objects of a type hold its metatable as their first upvalue, made when the module opens,
// so that no change to the registry reaches them; a metatable upvalue that the debug library has
// replaced by a non-table is refused with an error.
//
// A type T is a trivially copyable struct of its state with `static constexpr char TYPE[]`, its
// name, and `within_limits()`, whether the fields that bound its memory accesses are within their
// limits (as only C code could make them otherwise, with the tag); its objects start zero-filled
// and are dropped as bytes: nothing to release, no __gc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "lua/lua_api.hpp"

namespace zevadavo5 {
namespace {

// FNV-1a of the type's name: a different tag for every type.
constexpr std::uint64_t object_tag(const char* name) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (; *name != '\0'; ++name) {
        hash ^= static_cast<unsigned char>(*name);
        hash *= 0x100000001b3u;
    }
    return hash;
}

template <class T>
struct tagged_object {
    std::uint64_t tag;
    T state;
};

// A new object of type T, zero-filled, on top of the stack. Called only by a function that holds
// T's metatable as its first upvalue, read after the allocation (whose finalizers may have
// replaced it) and refused unless it is a table. Lua 5.3 to 5.5 collect after they push the new
// userdata (5.1, 5.2 and LuaJIT before), and a finalizer may then put another value in its slot
// (an older object, a table): the slot must still hold the block just made before anything is
// written. Lua aligns a userdata for doubles and pointers.
template <class T>
T* new_object(lua_State* L) {
    static_assert(std::is_trivially_copyable<T>::value, "objects are copied and dropped as bytes");
    static_assert(alignof(tagged_object<T>) <= alignof(double), "more than Lua's alignment");
    static_assert(sizeof(tagged_object<T>) % 2 == 0, "an even size: a call's work area is odd");
    void* block = lua_newuserdata(L, sizeof(tagged_object<T>));
#if LUA_VERSION_NUM >= 503
    // The same address: no other full userdata has it, and only C code could make a light one.
    if (lua_touserdata(L, -1) != block) replaced_error(L);
#endif
    auto* object = new (block) tagged_object<T>{object_tag(T::TYPE), T{}};
    lua_pushvalue(L, lua_upvalueindex(1));
    if (!lua_istable(L, -1)) luaL_error(L, "bad metatable for %s", T::TYPE);
    lua_setmetatable(L, -2);
    return &object->state;
}

// The state of the object at `index`, or nullptr when the value there is not one of type T.
template <class T>
T* to_object(lua_State* L, int index) {
    auto* object = static_cast<tagged_object<T>*>(lua_touserdata(L, index));
    if (lua_type(L, index) != LUA_TUSERDATA || raw_length(L, index) != sizeof *object ||
        object->tag != object_tag(T::TYPE) || !object->state.within_limits())
        return nullptr;
    return &object->state;
}

// Whether the value at `index` is still the object whose state this is, checked once and since
// found at that index: the same userdata, so still alive and of its type.
template <class T>
bool same_object(lua_State* L, int index, const T* state) {
    const void* object = reinterpret_cast<const char*>(state) - offsetof(tagged_object<T>, state);
    return lua_touserdata(L, index) == object;
}

// The state of the object at `arg`, or Lua's error for an argument of the wrong type.
template <class T>
T* check_object(lua_State* L, int arg) {
    T* state = to_object<T>(L, arg);
    if (state == nullptr) type_error(L, arg, T::TYPE);
    return state;
}

template <class T>
int object_tostring(lua_State* L) {
    check_object<T>(L, 1);
    lua_pushfstring(L, "%s: %p", T::TYPE, lua_touserdata(L, 1));
    return 1;
}

// Whether the value on top is a metatable that this module made for these methods: one whose
// __index holds the first of them. Read raw, so that no metamethod runs.
inline bool own_metatable(lua_State* L, const luaL_Reg* methods) {
    if (!lua_istable(L, -1)) return false;
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    bool own = false;
    if (lua_istable(L, -1)) {
        lua_pushstring(L, methods->name);
        lua_rawget(L, -2);
        own = lua_tocfunction(L, -1) == methods->func;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return own;
}

// Pushes T's metatable, with the methods (each holding the metatable as its upvalue) as its
// __index and its __tostring. It is the metatable registered under T's name when that is one this
// module made for T, so that a module opened again refreshes the metatable of the objects it made
// before; else a new one is registered in place of whatever is there (another type's metatable
// left as it is, for the objects that have it).
template <class T>
void push_object_metatable(lua_State* L, const luaL_Reg* methods) {
    lua_pushstring(L, T::TYPE);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!own_metatable(L, methods)) {
        lua_pop(L, 1);
        lua_newtable(L);
#if LUA_VERSION_NUM >= 503
        // As luaL_newmetatable names it, for the type errors.
        lua_pushstring(L, T::TYPE);
        lua_setfield(L, -2, "__name");
#endif
        lua_pushstring(L, T::TYPE);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushliteral(L, "__index");
    lua_newtable(L);
    lua_pushvalue(L, -3);
    set_functions(L, methods, 1);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__tostring");
    lua_pushcfunction(L, object_tostring<T>);
    lua_rawset(L, -3);
}

}  // namespace
}  // namespace zevadavo5
