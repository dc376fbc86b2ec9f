// The zevadavo5.stream module: digest, HMAC, encryptor and decryptor objects that take their
// input in pieces of any size and give, joined, what md5.sum, RFC 2104's HMAC-MD5, md5.crypt and
// md5.decrypt give over the whole; many digests and HMACs at once in lanes; random bytes; hex,
// the comparison of digests in constant time and the version. Each object's whole state lives in
// its userdata: nothing to release, no __gc. This file registers them and opens the module; each
// kind has its header, included here, so that the module stays one translation unit with one
// export.
//
// Any allocation may run Lua code (a finalizer; a hook at the lua_pcall of a large result), which
// may call a method on the same object. A method holds no pointer into Lua's memory (an object, a
// string) across an allocation without finding it again; a cipher's method works on a copy of its
// object, and the copy becomes the object only if no Lua code run during the call changed it.
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "md5/lane_paths.hpp"
#include "module/compare_digest.hpp"
#include "module/decryptor_object.hpp"
#include "module/encryptor_object.hpp"
#include "module/file_functions.hpp"
#include "module/hash_objects.hpp"
#include "module/hex_functions.hpp"
#include "module/many_messages.hpp"
#include "module/random_bytes.hpp"
#include "platform/export.hpp"

#ifndef ZEVADAVO5_VERSION
#error "ZEVADAVO5_VERSION, the project's version, is defined by the build (CMakeLists.txt)"
#endif

namespace zevadavo5 {
namespace {

template <class T>
constexpr luaL_Reg hash_methods[] = {
    {"update", hash_update<T>}, {"digest", hash_digest<T>}, {"hexdigest", hash_hexdigest<T>},
    {"copy", hash_copy<T>},     {"reset", hash_reset<T>},   {"update_file", hash_update_file<T>},
    {nullptr, nullptr},
};
constexpr luaL_Reg encryptor_methods[] = {
    {"update", encryptor_update}, {"finish", encryptor_finish}, {nullptr, nullptr}};
constexpr luaL_Reg decryptor_methods[] = {
    {"update", decryptor_update}, {"finish", decryptor_finish}, {nullptr, nullptr}};
constexpr luaL_Reg functions[] = {{"sums", sums},
                                  {"hmac_sums", hmac_sums},
                                  {"update_each", update_each},
                                  {"random_bytes", random_bytes},
                                  {"hex", hex},
                                  {"compare_digest", compare_digest},
                                  {"file_sums", file_sums},
                                  {nullptr, nullptr}};
// Each constructor, closed over the metatable of its type.
constexpr luaL_Reg digest_constructor[] = {{"digest", digest_new}, {nullptr, nullptr}};
constexpr luaL_Reg hmac_constructor[] = {{"hmac", hmac_new}, {nullptr, nullptr}};
constexpr luaL_Reg encryptor_constructor[] = {{"encryptor", encryptor_new}, {nullptr, nullptr}};
constexpr luaL_Reg decryptor_constructor[] = {{"decryptor", decryptor_new}, {nullptr, nullptr}};

}  // namespace
}  // namespace zevadavo5

ZEVADAVO5_EXPORT int luaopen_zevadavo5_stream(lua_State* L) {
    using namespace zevadavo5;
    check_version(L);
    if (const char* path = lane_path_pinned_absent()) return luaL_error(L, LANE_PATH_ABSENT, path);
    lua_newtable(L);
    set_functions(L, functions);
    lua_pushliteral(L, "zevadavo5 " ZEVADAVO5_VERSION);
    lua_setfield(L, -2, "_VERSION");
    push_object_metatable<digest_object>(L, hash_methods<digest_object>);
    set_hash_fields<digest_object>(L);
    set_functions(L, digest_constructor, 1);
    push_object_metatable<hmac_object>(L, hash_methods<hmac_object>);
    set_hash_fields<hmac_object>(L);
    set_functions(L, hmac_constructor, 1);
    push_object_metatable<encryptor_object>(L, encryptor_methods);
    set_functions(L, encryptor_constructor, 1);
    push_object_metatable<decryptor_object>(L, decryptor_methods);
    set_functions(L, decryptor_constructor, 1);
    return 1;
}
