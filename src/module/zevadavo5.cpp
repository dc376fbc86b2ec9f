// The Lua module: the md5 table, its four functions, and the open function. An argument's bytes
// read before an allocation (the number form of a later argument, a large result's area) are
// checked to be still there after it, as Lua code that the allocation ran may have replaced the
// argument through the debug library.
#include <cstddef>

#include "bytes/byte_vector.hpp"
#include "cipher/cipher_stream.hpp"
#include "cipher/clock_seed.hpp"
#include "cipher/cyphertext_header.hpp"
#include "cipher/key_block.hpp"
#include "lua/lua_api.hpp"
#include "lua/string_argument.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "module/cipher_arguments.hpp"
#include "platform/export.hpp"

namespace zevadavo5 {
namespace {

int libmd5_sum(lua_State* L) {
    std::size_t length;
    const char* message = check_string(L, 1, &length);
    unsigned char digest[MD5_DIGEST_BYTES];
    md5_digest(reinterpret_cast<const unsigned char*>(message), length, digest);
    lua_pushlstring(L, reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
    return 1;
}

// A vector at a time: the compiler would not vectorise a plain byte loop at -O2, as out may
// overlap a or b for all it knows.
void exclusive_or(unsigned char* out, const char* a, const char* b, std::size_t length) {
    std::size_t i = 0;
    for (; i + sizeof(byte_vector) <= length; i += sizeof(byte_vector)) {
        byte_vector x, y;
        load_byte_vector(x, a + i);
        load_byte_vector(y, b + i);
        x ^= y;
        store_byte_vector(out + i, x);
    }
    for (; i < length; ++i) out[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

int libmd5_exor(lua_State* L) {
    std::size_t length_a;
    std::size_t length_b;
    const char* a = check_string(L, 1, &length_a);
    const char* b = check_string(L, 2, &length_b);
    if (length_a != length_b) return luaL_argerror(L, 2, "lengths must be equal");
    if (!same_string(L, 1, a, length_a)) return replaced_error(L);
    result_area result;
    unsigned char* out = result_open(L, result, length_a, {{1, a, length_a}, {2, b, length_b}});
    exclusive_or(out, a, b, length_a);
    result_push(L, result);
    return 1;
}

void push_default_seed(lua_State* L) {
    unsigned char seed[CLOCK_SEED_BYTES];
    clock_seed(seed);
    lua_pushlstring(L, reinterpret_cast<const char*>(seed), CLOCK_SEED_BYTES);
}

// The seed is checked before the key is read, so a bad seed is the error reported. Without a
// third argument the clock seed takes the next free position: 3 after a key, else 2, and then
// argument 3 is still missing.
int libmd5_crypt(lua_State* L) {
    std::size_t message_length;
    const char* message = check_string(L, 1, &message_length);
    if (lua_type(L, 3) == LUA_TNONE) push_default_seed(L);
    std::size_t seed_length;
    const char* seed = check_seed(L, 3, &seed_length);
    std::size_t key_length;
    const char* key = check_key(L, 2, &key_length);
    if (!same_string(L, 1, message, message_length) || !same_string(L, 3, seed, seed_length))
        return replaced_error(L);
    unsigned char key_block[KEY_BLOCK_BYTES];
    const std::size_t key_block_length =
        lay_out_key_block(seed, seed_length, key, key_length, key_block);
    result_area result;
    unsigned char* out =
        result_open(L, result, 1 + seed_length + message_length, {{1, message, message_length}});
    // The seed as the key block holds it.
    const std::size_t header =
        write_header(out, reinterpret_cast<const char*>(key_block), seed_length);
    encrypt_stream(message, message_length, key_block, key_block_length, out + header);
    result_push(L, result);
    return 1;
}

int libmd5_decrypt(lua_State* L) {
    std::size_t length;
    const char* text = check_string(L, 1, &length);
    if (header_of(text, length) != header_state::complete)
        return luaL_argerror(L, 1, INVALID_CYPHERTEXT);
    const std::size_t seed_length = static_cast<unsigned char>(text[0]);
    std::size_t key_length;
    const char* key = check_key(L, 2, &key_length);
    if (!same_string(L, 1, text, length)) return replaced_error(L);
    unsigned char key_block[KEY_BLOCK_BYTES];
    const std::size_t key_block_length =
        lay_out_key_block(text + 1, seed_length, key, key_length, key_block);
    const std::size_t body_length = length - 1 - seed_length;
    result_area result;
    unsigned char* out = result_open(L, result, body_length, {{1, text, length}});
    decrypt_stream(text + 1 + seed_length, body_length, key_block, key_block_length, out);
    result_push(L, result);
    return 1;
}

constexpr luaL_Reg libmd5_functions[] = {
    {"sum", libmd5_sum},         {"exor", libmd5_exor}, {"crypt", libmd5_crypt},
    {"decrypt", libmd5_decrypt}, {nullptr, nullptr},
};

}  // namespace
}  // namespace zevadavo5

ZEVADAVO5_EXPORT int luaopen_zevadavo5(lua_State* L) {
    zevadavo5::check_version(L);
    if (const char* path = zevadavo5::lane_path_pinned_absent())
        return luaL_error(L, zevadavo5::LANE_PATH_ABSENT, path);
    zevadavo5::register_functions(L, "md5", zevadavo5::libmd5_functions);
    return 1;
}
