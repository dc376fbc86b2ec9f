// The arguments of an object's update: the object at 1, then the piece, a string or a number, and
// the range of it that the next two name.
#pragma once

#include <cstddef>

#include "lua/lua_api.hpp"
#include "lua/string_range.hpp"

namespace zevadavo5 {
namespace {

// The object checked first, and found again when the piece was a number, whose string form was
// made (an allocation, which may have run Lua code).
template <class T>
T* check_object_and_piece(lua_State* L, T* (*check)(lua_State*), const unsigned char** piece,
                          std::size_t* length) {
    T* object = check(L);
    const bool converted = lua_type(L, 2) != LUA_TSTRING;
    *piece = check_range(L, 2, length);
    return converted ? check(L) : object;
}

}  // namespace
}  // namespace zevadavo5
