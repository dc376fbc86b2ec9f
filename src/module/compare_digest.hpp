// stream.compare_digest: the comparison with which a script checks a digest or an HMAC it was
// given against the one it computes, in a time that tells nothing of where the two differ.
#pragma once

#include <cstddef>

#include "bytes/constant_time_equal.hpp"
#include "lua/lua_api.hpp"
#include "lua/string_argument.hpp"

namespace zevadavo5 {
namespace {

// True when a and b are equal; strings of different lengths are not, and their time depends on
// the lengths alone.
inline int compare_digest(lua_State* L) {
    std::size_t length_a;
    std::size_t length_b;
    const char* a = check_string(L, 1, &length_a);
    const char* b = check_string(L, 2, &length_b);
    if (!same_string(L, 1, a, length_a)) return replaced_error(L);
    lua_pushboolean(L,
                    length_a == length_b &&
                        constant_time_equal(reinterpret_cast<const unsigned char*>(a),
                                            reinterpret_cast<const unsigned char*>(b), length_a));
    return 1;
}

}  // namespace
}  // namespace zevadavo5
