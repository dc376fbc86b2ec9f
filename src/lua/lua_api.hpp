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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// Results up to this size (a page of the C stack) are made in the caller's frame and copied into
// the string, so that they allocate nothing but the string.
constexpr std::size_t SMALL_RESULT_BYTES = 4096;

// The most that a LuaJIT state keeps between calls for its larger results: one area, of at most
// this size. LuaJIT's allocator maps every block above 128 KiB afresh and unmaps it when it is
// given back, so that an area taken and given back on each call costs a mapping and a page fault
// for each of its pages; a kept area is written warm. The cap bounds what an idle state holds (a
// server keeps a state for each worker) and covers the pieces a program passes in a loop; a
// larger result pays for its own area, besides the copy into its string and the string's own
// mapping, which it pays anyway. The other hosts keep none: glibc's heap gives the next call warm
// memory anyway, and an area kept below the result strings leaves them on the heap's top, given
// back to the system at each collection (md5.exor of 1 MiB 2.6 times slower under Lua 5.1).
constexpr std::size_t KEPT_RESULT_BYTES = std::size_t{4} << 20;

// Whether the host is LuaJIT, which loads the modules built for Lua 5.1: Lua 5.1 answers -1 to a
// collector option it lacks, LuaJIT knows LUA_GCISRUNNING (9) and answers whether it runs.
inline bool host_is_luajit(lua_State* L) {
#if LUA_VERSION_NUM == 501
    return lua_gc(L, 9, 0) != -1;
#else
    (void)L;
    return false;
#endif
}

// The string that the maker may make now, set just before its call and cleared by it, and where
// that call comes from: the C function of the call that makes it, on this thread, whose frame
// holds the record at `slot` and the call's own token (the address of its result_area) above it.
struct result_arming {
    bool armed;
    const unsigned char* bytes;
    std::size_t size;
    lua_State* thread;
    lua_CFunction caller;
    int slot;
    const void* token;
};

// A state's record of its larger results, a full userdata in the registry (at the address of
// RESULT_STORE_KEY, one for each module, as each has its own), made by the first such result:
// the area kept between calls, and the string that the maker may make now. Its __gc gives the
// kept area back when the state closes (or when a script drops the record).
struct result_store {
    std::uint64_t tag;    // RESULT_STORE_TAG, which only this code writes
    unsigned char* kept;  // from the state's allocator, or null
    std::size_t kept_size;
    std::size_t keeps_up_to;  // KEPT_RESULT_BYTES under LuaJIT, else 0
    bool closed;              // its __gc has run: keeps nothing more
    result_arming now;
};

constexpr std::uint64_t RESULT_STORE_TAG = 0x7a65766172657375u;
constexpr char RESULT_STORE_KEY = 0;

inline void* result_store_key() {
    return const_cast<char*>(&RESULT_STORE_KEY);
}

// The record at `index`, or nullptr when the value there is not one: a full userdata of its
// size (a light userdata has no length) with its tag.
inline result_store* to_result_store(lua_State* L, int index) {
    auto* store = static_cast<result_store*>(lua_touserdata(L, index));
    if (store == nullptr || raw_length(L, index) != sizeof *store || store->tag != RESULT_STORE_TAG)
        return nullptr;
    return store;
}

// The state's record, as the registry holds it now, or nullptr. Allocates nothing.
inline result_store* find_result_store(lua_State* L) {
    lua_pushlightuserdata(L, result_store_key());
    lua_rawget(L, LUA_REGISTRYINDEX);
    result_store* store = to_result_store(L, -1);
    lua_pop(L, 1);
    return store;
}

inline int result_store_gc(lua_State* L) {
    result_store* store = to_result_store(L, 1);
    if (store == nullptr) return 0;
    if (store->kept != nullptr) {
        void* data;
        const lua_Alloc allocate = lua_getallocf(L, &data);
        allocate(data, store->kept, store->kept_size, 0);
    }
    store->kept = nullptr;
    store->closed = true;
    return 0;
}

// Pushes the state's record, made and stored in the registry if there is none. Each allocation
// may run Lua code that replaces the slot (Lua 5.4 and 5.5 collect after the new userdata is
// pushed): the new record is found again before it is written or used.
inline void push_result_store(lua_State* L) {
    lua_pushlightuserdata(L, result_store_key());
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (to_result_store(L, -1) != nullptr) return;
    lua_pop(L, 1);
    void* made = lua_newuserdata(L, sizeof(result_store));
    if (lua_touserdata(L, -1) != made || raw_length(L, -1) != sizeof(result_store))
        replaced_error(L);
    auto* store = static_cast<result_store*>(made);
    *store =
        result_store{RESULT_STORE_TAG, nullptr, 0, host_is_luajit(L) ? KEPT_RESULT_BYTES : 0, false,
                     result_arming{}};
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, result_store_gc);
    lua_setfield(L, -2, "__gc");
    if (to_result_store(L, -2) != store) replaced_error(L);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, result_store_key());
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The string maker, run under lua_pcall by result_push alone, with the state's record as its
// argument. It makes the string that the record holds, only when a call of this module armed the
// record for it, on this thread, and the maker is called from that call's own frame: its C
// function, holding the record at the slot that the arming names and the call's token (the
// address of its result_area) above it. It disarms the record before anything else; anything
// else is refused with an argument error, and nothing read:
// - a maker or a record that Lua code took (a finalizer that runs as the string is made, with
//   debug.getinfo and debug.getlocal) and calls later, from its own frame, finds the record
//   disarmed or the frame not the call's, and from a coroutine another L;
// - Lua code run between the arming and the maker (Lua 5.2 collects as it enters a C function)
//   may make a large result of its own: that call arms the record in turn and, once its string is
//   made, puts the outer arming back; a nested call that cannot (lua_pcall failed before its maker
//   and Lua code run by the failure took the record off its frame: Lua 5.3 and later collect as
//   they make the message of a C stack overflow) leaves an arming that no frame holding that
//   record can match but that call's, which is gone: a record being finalized (a script's __gc
//   set to the maker) is in no frame.
// The calls of a state nest strictly (no coroutine yields across a C call), so that the record
// holds the arming of the innermost call being made. The bytes are the call's own area until
// lua_pcall returns, read through the pointer read on entry: the record may even be collected
// meanwhile.
inline int push_area_string(lua_State* L) {
    result_store* store = to_result_store(L, 1);
    lua_Debug caller;
    if (store == nullptr || !store->now.armed || store->now.thread != L ||
        lua_getstack(L, 1, &caller) == 0)
        return luaL_argerror(L, 1, "no result being made");
    const result_arming arming = store->now;
    lua_getinfo(L, "f", &caller);
    bool own = lua_tocfunction(L, -1) == arming.caller;
    own = own && lua_getlocal(L, &caller, arming.slot) != nullptr && lua_rawequal(L, -1, 1);
    own = own && lua_getlocal(L, &caller, arming.slot + 1) != nullptr;
    own = own && lua_type(L, -1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == arming.token;
    if (!own) return luaL_argerror(L, 1, "no result being made");
    lua_settop(L, 1);
    store->now.armed = false;
    lua_pushlstring(L, reinterpret_cast<const char*>(arming.bytes), arming.size);
    return 1;
}

// A result string of a size known in advance, written in place: result_open hands out its
// bytes, result_push makes them the string on top of the stack. Nothing may be pushed between
// the two, and nothing allocated: once the area is taken nothing may raise an error until
// result_push (or result_discard). A larger result is written into the area that the state's
// record keeps, or one from the state's own allocator, which the record then keeps (under LuaJIT,
// up to KEPT_RESULT_BYTES) or gives back; a call that finds the area in use (a nested call) takes
// one of its own, given back when its string is made. A userdata (or Lua 5.2's luaL_Buffer, which
// is one) would stay until the next collection, and the allocator would meanwhile give the next
// calls fresh pages. Every path gives the area back, errors included.
//
// The area is taken out of the record while it is written and read, so that no Lua code can
// give it away: the record itself may be dropped and collected meanwhile, and is found again in
// the registry, by its tag, to keep the area.
//
// Any allocation may run Lua code (a finalizer that a collection step calls), and with the debug
// library that code can replace the caller's arguments and have their strings collected:
// result_open reads again, after it takes a large result's area, the string arguments that the
// caller read before (each its index, its bytes and its size), and its own record, token and
// maker on the stack, and raises "arguments replaced during the call" for any replaced.
struct result_area {
    unsigned char* bytes;
    std::size_t size;
    std::size_t capacity;  // of a larger result's area; 0 when the bytes are the small area's
    result_store* store;   // the record at `slot`, the token and the maker above it
    int slot;
    unsigned char small[SMALL_RESULT_BYTES];
};

// A string argument at `index` that the caller read as `size` bytes at `bytes`.
struct read_argument {
    int index;
    const void* bytes;
    std::size_t size;
};

// Gives a larger result's area to a record to keep (the call's own, if Lua code left it on the
// stack, else the registry's), or back to the allocator.
inline void result_give_back(lua_State* L, result_area& result, result_store* store) {
    if (store == nullptr) store = find_result_store(L);
    if (store != nullptr && !store->closed && store->kept == nullptr &&
        result.capacity <= store->keeps_up_to) {
        store->kept = result.bytes;
        store->kept_size = result.capacity;
        return;
    }
    void* data;
    const lua_Alloc allocate = lua_getallocf(L, &data);
    allocate(data, result.bytes, result.capacity, 0);
}

// The area of a larger result, with the record, the call's token and the maker above the
// arguments on the stack: the record's kept area when it is large enough, else one from the
// allocator.
inline void result_take_area(lua_State* L, result_area& result) {
    // Room for the maker's call, so that the call itself grows no stack: Lua 5.3 and 5.4 run a
    // collection step (and with it finalizers) as they grow it for a C function.
    luaL_checkstack(L, LUA_MINSTACK + 6, nullptr);
    push_result_store(L);
    result.slot = lua_gettop(L);
    lua_pushlightuserdata(L, &result);
    // Before the area: the function is a new closure in Lua 5.1 and LuaJIT, whose allocation may
    // fail.
    lua_pushcfunction(L, push_area_string);
    void* data;
    const lua_Alloc allocate = lua_getallocf(L, &data);
    for (int attempt = 0;; ++attempt) {
        // Found again each time, with the token and the maker: the pushes above and the
        // collection below run Lua code.
        result_store* store = to_result_store(L, result.slot);
        if (lua_touserdata(L, result.slot + 1) != &result ||
            lua_tocfunction(L, result.slot + 2) != push_area_string)
            store = nullptr;
        result.store = store;
        if (store != nullptr && store->kept != nullptr) {
            if (store->kept_size >= result.size) {
                result.bytes = store->kept;
                result.capacity = store->kept_size;
                store->kept = nullptr;
                return;
            }
            allocate(data, store->kept, store->kept_size, 0);
            store->kept = nullptr;
        }
        result.capacity = result.size;
        result.bytes = static_cast<unsigned char*>(allocate(data, nullptr, 0, result.size));
        if (result.bytes != nullptr) return;
        if (attempt == 1) {
            lua_pushliteral(L, "not enough memory");
            lua_error(L);
        }
        // As Lua does for its own memory: a full collection, and once more.
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
}

// Gives the area back for a result that is not to be made: the call raises an error instead.
inline void result_discard(lua_State* L, result_area& result) {
    if (result.capacity == 0) return;
    result_give_back(L, result, nullptr);
    lua_pop(L, 3);
}

// The area of a larger result, and the string arguments that the caller read before read again
// after it (see result_area).
inline unsigned char* result_open_large(lua_State* L, result_area& result,
                                        std::initializer_list<read_argument> arguments) {
    result_take_area(L, result);
    bool same = result.store != nullptr;
    for (const read_argument& a : arguments)
        same = same && same_string(L, a.index, a.bytes, a.size);
    if (!same) {
        result_discard(L, result);
        replaced_error(L);
    }
    return result.bytes;
}

// The area for a result of `size` bytes; for a larger one, with the string arguments that the
// caller read before, to be read again after it. The small results' way apart, so that it is
// inlined where they are made.
inline unsigned char* result_open(lua_State* L, result_area& result, std::size_t size,
                                  std::initializer_list<read_argument> arguments = {}) {
    result.size = size;
    result.capacity = 0;
    if (size <= SMALL_RESULT_BYTES) return result.bytes = result.small;
    return result_open_large(L, result, arguments);
}

// The string is made under lua_pcall, so that the area is given back whatever that raises (no
// memory, or an error of a finalizer that a collection step runs); then the same error value is
// raised again (as a runtime error: the API has no way to raise a memory error). A call hook
// would run as the maker is called: the hook is off for the call, and back on after it unless Lua
// code run by the call set another.
inline void result_push_large(lua_State* L, result_area& result) {
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L);
    const int count = lua_gethookcount(L);
    if (hook != nullptr) lua_sethook(L, nullptr, 0, 0);
    lua_Debug self;
    lua_getstack(L, 0, &self);
    lua_getinfo(L, "f", &self);
    const lua_CFunction caller = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    // An outer call's arming, when this call runs between it and the outer maker.
    const result_arming outer = result.store->now;
    result.store->now =
        result_arming{true, result.bytes, result.size, L, caller, result.slot, &result};
    lua_pushvalue(L, result.slot);
    const int status = lua_pcall(L, 1, 1, 0);
    if (hook != nullptr && lua_gethook(L) == nullptr) lua_sethook(L, hook, mask, count);
    // Disarmed also where the maker did not run (lua_pcall failed before it), if still there.
    result_store* still = to_result_store(L, result.slot) == result.store ? result.store : nullptr;
    if (still != nullptr) still->now = outer;
    lua_replace(L, result.slot);
    lua_settop(L, result.slot);
    result_give_back(L, result, still);
    if (status != 0) lua_error(L);
}

inline void result_push(lua_State* L, result_area& result) {
    if (result.capacity == 0) {
        lua_pushlstring(L, reinterpret_cast<const char*>(result.small), result.size);
        return;
    }
    result_push_large(L, result);
}

}  // namespace
}  // namespace zevadavo5
