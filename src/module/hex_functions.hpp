// Digests and strings as lowercase hex: the encoding in which stream.sums and an object's methods
// give their digests, and stream.hex of any string.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/hex.hpp"
#include "lua/lua_api.hpp"
#include "lua/string_argument.hpp"
#include "md5/md5.hpp"

namespace zevadavo5 {
namespace {

enum class digest_encoding : unsigned char { raw, hex };

// The encoding that the optional argument at `arg` names: absent or nil for the raw bytes,
// "hex".
inline digest_encoding check_digest_encoding(lua_State* L, int arg) {
    static constexpr const char* const encodings[] = {"hex", nullptr};
    if (lua_isnoneornil(L, arg)) return digest_encoding::raw;
    check_option(L, arg, encodings);
    return digest_encoding::hex;
}

// Pushes the 16 bytes of a digest in that encoding.
inline void push_digest(lua_State* L, const unsigned char* digest, digest_encoding encoding) {
    if (encoding == digest_encoding::raw) {
        lua_pushlstring(L, reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
        return;
    }
    char digits[2 * MD5_DIGEST_BYTES];
    hex_encode(digest, MD5_DIGEST_BYTES, digits);
    lua_pushlstring(L, digits, sizeof digits);
}

// stream.hex(s): the two digits of each byte of s.
inline int hex(lua_State* L) {
    std::size_t length;
    const char* s = check_string(L, 1, &length);
    if (length > SIZE_MAX / 2) return luaL_error(L, "resulting string too large");
    result_area result;
    unsigned char* out = result_open(L, result, 2 * length, {{1, s, length}});
    hex_encode(reinterpret_cast<const unsigned char*>(s), length, reinterpret_cast<char*>(out));
    result_push(L, result);
    return 1;
}

}  // namespace
}  // namespace zevadavo5
