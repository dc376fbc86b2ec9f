// What the Lua fuzzers share: the modules opened through package.preload and require, and each
// input read front to back as calls by a harness of its own in a new Lua state, so that an input
// found replays on its own.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "fuzz_check.hpp"

namespace fuzz {

// A call's one value: its result, or its error message.
struct outcome {
    bool ok;
    std::string text;
};

inline void push_string(lua_State* L, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
}

struct module {
    const char* name;
    lua_CFunction open;
};

// Each module's source is compiled into the fuzzer and instrumented; it is put in package.preload
// and loaded by require, as a script loads it. Pushes the modules' tables in turn.
inline void require_preloaded(lua_State* L, std::initializer_list<module> modules) {
    lua_pushcfunction(L, luaopen_package);
    lua_call(L, 0, 0);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const module& m : modules) {
        lua_pushcfunction(L, m.open);
        lua_setfield(L, -2, m.name);
    }
    lua_pop(L, 2);
    for (const module& m : modules) {
        lua_getglobal(L, "require");
        lua_pushstring(L, m.name);
        if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1))
            fail(std::string("require \"") + m.name + "\" failed");
    }
}

// The input as calls, at most max_calls of them, each named by its first byte:
// Harness::call(byte, reader) reads the rest.
template <class Harness>
int run_in_new_state(const std::uint8_t* data, std::size_t size, int max_calls) {
    lua_State* L = luaL_newstate();
    if (!L) fail("no Lua state");
    {
        Harness h(L);
        reader in(data, size);
        for (int call = 0; call < max_calls && !in.done(); ++call) h.call(in.byte(), in);
    }
    lua_close(L);
    return 0;
}

}  // namespace fuzz
