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

int libmd5_exor(lua_State* L) {
    std::size_t length_a;
    std::size_t length_b;
    const char* a = luaL_checklstring(L, 1, &length_a);
    const char* b = luaL_checklstring(L, 2, &length_b);
    if (length_a != length_b) return luaL_argerror(L, 2, "lengths must be equal");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (std::size_t left = length_a; left > 0; --left) luaL_addchar(&buffer, *a++ ^ *b++);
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
