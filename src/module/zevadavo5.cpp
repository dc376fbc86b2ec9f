// The Lua module: the md5 table, md5.sum and md5.exor, and the open function.
#include <cstddef>

#include "cipher/cipher_functions.hpp"
#include "md5/md5.hpp"
#include "module/lua_api.hpp"

namespace zevadavo5 {
namespace {

int libmd5_sum(lua_State* L) {
    std::size_t length;
    const char* message = luaL_checklstring(L, 1, &length);
    unsigned char digest[MD5_DIGEST_BYTES];
    md5_digest(reinterpret_cast<const unsigned char*>(message), length, digest);
    lua_pushlstring(L, reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
    return 1;
}

// Bytes combined at a time, straight into the buffer's area: a loop the compiler vectorises.
constexpr std::size_t EXOR_CHUNK_BYTES = 64;

int libmd5_exor(lua_State* L) {
    std::size_t length_a;
    std::size_t length_b;
    const char* a = luaL_checklstring(L, 1, &length_a);
    const char* b = luaL_checklstring(L, 2, &length_b);
    if (length_a != length_b) return luaL_argerror(L, 2, "lengths must be equal");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (std::size_t left = length_a; left > 0;) {
        const std::size_t n = left < EXOR_CHUNK_BYTES ? left : EXOR_CHUNK_BYTES;
        char* out = buffer_room<EXOR_CHUNK_BYTES>(&buffer);
        for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<char>(a[j] ^ b[j]);
        luaL_addsize(&buffer, n);
        a += n;
        b += n;
        left -= n;
    }
    luaL_pushresult(&buffer);
    return 1;
}

constexpr luaL_Reg libmd5_functions[] = {
    {"sum", libmd5_sum},         {"exor", libmd5_exor}, {"crypt", libmd5_crypt},
    {"decrypt", libmd5_decrypt}, {nullptr, nullptr},
};

}  // namespace
}  // namespace zevadavo5

extern "C" __attribute__((visibility("default"))) int luaopen_zevadavo5(lua_State* L) {
    luaL_register(L, "md5", zevadavo5::libmd5_functions);
    return 1;
}
