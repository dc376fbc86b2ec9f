// The Lua API as the host provides it. The host's library exports C names, also when Lua
// itself was compiled as C++.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "module/lua_compat.hpp"
