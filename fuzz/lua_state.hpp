// What the Lua fuzzers share: each input run by a harness of its own in a new Lua state, so that
// an input found replays on its own.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

namespace fuzz {

template <class Harness, class Reader>
int run_in_new_state(const std::uint8_t* data, std::size_t size) {
    lua_State* L = luaL_newstate();
    if (!L) fail("no Lua state");
    {
        Harness h(L);
        Reader in(data, size);
        h.run(in);
    }
    lua_close(L);
    return 0;
}

}  // namespace fuzz
