// The zevadavo5.stream module: digest, encryptor and decryptor objects that take their input in
// pieces of any size and give, joined, what md5.sum, md5.crypt and md5.decrypt give over the
// whole. Each object's whole state lives in its userdata: nothing to release, no __gc.
#include <cstddef>
#include <cstring>

#include "cipher/cipher_stream.hpp"
#include "cipher/cyphertext_header.hpp"
#include "cipher/key_block.hpp"
#include "cipher/random_seed.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "module/cipher_arguments.hpp"

namespace zevadavo5 {
namespace {

struct digest_object {
    static constexpr char TYPE[] = "zevadavo5.digest";
    md5_context context;
};

struct encryptor_object {
    static constexpr char TYPE[] = "zevadavo5.encryptor";
    cipher_stream stream;
    unsigned char header[MAX_HEADER_BYTES];
    std::size_t header_length;
    bool header_given;
    bool finished;
};

enum class decryptor_phase : unsigned char { header, body, invalid, finished };

struct decryptor_object {
    static constexpr char TYPE[] = "zevadavo5.decryptor";
    cipher_stream stream;  // started once the header is complete
    unsigned char key[MAX_KEY_BYTES];
    std::size_t key_length;
    unsigned char header[MAX_HEADER_BYTES];
    std::size_t header_have;
    decryptor_phase phase;
};

const unsigned char* check_piece(lua_State* L, std::size_t* length) {
    return reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 2, length));
}

// The digest

int digest_new(lua_State* L) {
    md5_context_start(new_object<digest_object>(L)->context);
    return 1;
}

int digest_update(lua_State* L) {
    digest_object* d = check_object<digest_object>(L, 1);
    std::size_t length;
    const unsigned char* piece = check_piece(L, &length);
    md5_context_absorb(d->context, piece, length);
    lua_settop(L, 1);
    return 1;
}

int digest_digest(lua_State* L) {
    unsigned char digest[MD5_DIGEST_BYTES];
    md5_context_finish(check_object<digest_object>(L, 1)->context, digest);
    lua_pushlstring(L, reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
    return 1;
}

int digest_hexdigest(lua_State* L) {
    unsigned char digest[MD5_DIGEST_BYTES];
    md5_context_finish(check_object<digest_object>(L, 1)->context, digest);
    constexpr char digits[] = "0123456789abcdef";
    char hex[2 * MD5_DIGEST_BYTES];
    for (std::size_t i = 0; i < MD5_DIGEST_BYTES; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    lua_pushlstring(L, hex, sizeof hex);
    return 1;
}

int digest_copy(lua_State* L) {
    const digest_object* d = check_object<digest_object>(L, 1);
    *new_object<digest_object>(L) = *d;
    return 1;
}

int digest_reset(lua_State* L) {
    md5_context_start(check_object<digest_object>(L, 1)->context);
    lua_settop(L, 1);
    return 1;
}

// The ciphers. An update works on a copy of its object and stores it back only once its result
// is made, so that a call that fails for want of memory leaves the object as it was.

// The seed is checked before the key, as md5.crypt checks them; a random seed is drawn only for
// an accepted key.
int encryptor_new(lua_State* L) {
    unsigned char random[RANDOM_SEED_BYTES];
    const bool given = !lua_isnoneornil(L, 2);
    std::size_t seed_length = RANDOM_SEED_BYTES;
    const char* seed = given ? check_seed(L, 2, &seed_length) : reinterpret_cast<char*>(random);
    std::size_t key_length;
    const char* key = check_key(L, 1, &key_length);
    if (!given) {
        char reason[SEED_REASON_BYTES];
        const char* failure = random_seed(random, reason);
        if (failure != nullptr) return luaL_error(L, "cannot get a random seed: %s", failure);
    }
    unsigned char key_block[KEY_BLOCK_BYTES];
    const std::size_t used = lay_out_key_block(seed, seed_length, key, key_length, key_block);
    encryptor_object* e = new_object<encryptor_object>(L);
    cipher_start(e->stream, key_block, used);
    e->header_length = write_header(e->header, seed, seed_length);
    return 1;
}

encryptor_object* open_encryptor(lua_State* L) {
    encryptor_object* e = check_object<encryptor_object>(L, 1);
    if (e->finished) luaL_error(L, "encryptor is finished");
    return e;
}

// Pushes the first `header` bytes of next's header, then the piece run through next's stream, as
// one string; only then is next stored as the object.
template <class T>
int push_cipher_result(lua_State* L, T* object, T& next, std::size_t header,
                       const unsigned char* piece, std::size_t length, feedback fed_back) {
    result_area result;
    unsigned char* out = result_open(L, result, header + length);
    std::memcpy(out, next.header, header);
    cipher_run(next.stream, piece, length, out + header, fed_back);
    result_push(L, result);
    *object = next;
    return 1;
}

int encryptor_update(lua_State* L) {
    encryptor_object* e = open_encryptor(L);
    std::size_t length;
    const unsigned char* piece = check_piece(L, &length);
    encryptor_object next = *e;
    next.header_given = true;
    const std::size_t header = e->header_given ? 0 : e->header_length;
    return push_cipher_result(L, e, next, header, piece, length, feedback::output);
}

int encryptor_finish(lua_State* L) {
    encryptor_object* e = open_encryptor(L);
    const std::size_t owed = e->header_given ? 0 : e->header_length;
    lua_pushlstring(L, reinterpret_cast<const char*>(e->header), owed);
    e->finished = true;
    return 1;
}

int decryptor_new(lua_State* L) {
    std::size_t key_length;
    const char* key = check_key(L, 1, &key_length);
    decryptor_object* p = new_object<decryptor_object>(L);
    std::memcpy(p->key, key, key_length);
    p->key_length = key_length;
    return 1;
}

decryptor_object* open_decryptor(lua_State* L) {
    decryptor_object* p = check_object<decryptor_object>(L, 1);
    if (p->phase == decryptor_phase::finished) luaL_error(L, "decryptor is finished");
    if (p->phase == decryptor_phase::invalid) luaL_error(L, "%s", INVALID_CYPHERTEXT);
    return p;
}

// Takes header bytes from the front of the piece, no more than the header lacks, and starts the
// stream once the header is complete; returns how many bytes it took. A header that cannot be
// valid makes the phase invalid.
std::size_t take_header(decryptor_object& p, const unsigned char* piece, std::size_t length) {
    std::size_t taken = 0;
    while (p.phase == decryptor_phase::header && taken < length) {
        std::size_t n = header_missing(p.header, p.header_have);
        if (n > length - taken) n = length - taken;
        std::memcpy(p.header + p.header_have, piece + taken, n);
        p.header_have += n;
        taken += n;
        const header_state state = header_of(p.header, p.header_have);
        if (state == header_state::invalid) {
            p.phase = decryptor_phase::invalid;
        } else if (state == header_state::complete) {
            unsigned char key_block[KEY_BLOCK_BYTES];
            const std::size_t used =
                lay_out_key_block(reinterpret_cast<const char*>(p.header + 1), p.header[0],
                                  reinterpret_cast<const char*>(p.key), p.key_length, key_block);
            cipher_start(p.stream, key_block, used);
            p.phase = decryptor_phase::body;
        }
    }
    return taken;
}

// An invalid first byte is reported as md5.decrypt reports it, on the argument that brought it;
// the decryptor stays invalid. The error is made before the object changes.
int decryptor_update(lua_State* L) {
    decryptor_object* p = open_decryptor(L);
    std::size_t length;
    const unsigned char* piece = check_piece(L, &length);
    decryptor_object next = *p;
    const std::size_t taken = take_header(next, piece, length);
    if (next.phase == decryptor_phase::invalid) {
        push_arg_error(L, 2, INVALID_CYPHERTEXT);
        p->phase = decryptor_phase::invalid;
        return lua_error(L);
    }
    return push_cipher_result(L, p, next, 0, piece + taken, length - taken, feedback::input);
}

// A header that never completed is an invalid cyphertext, as an empty or a short one is to
// md5.decrypt.
int decryptor_finish(lua_State* L) {
    decryptor_object* p = open_decryptor(L);
    if (p->phase == decryptor_phase::header) {
        push_error(L, INVALID_CYPHERTEXT);
        p->phase = decryptor_phase::invalid;
        return lua_error(L);
    }
    lua_pushliteral(L, "");
    p->phase = decryptor_phase::finished;
    return 1;
}

constexpr luaL_Reg digest_methods[] = {
    {"update", digest_update}, {"digest", digest_digest}, {"hexdigest", digest_hexdigest},
    {"copy", digest_copy},     {"reset", digest_reset},   {nullptr, nullptr},
};
constexpr luaL_Reg encryptor_methods[] = {
    {"update", encryptor_update}, {"finish", encryptor_finish}, {nullptr, nullptr}};
constexpr luaL_Reg decryptor_methods[] = {
    {"update", decryptor_update}, {"finish", decryptor_finish}, {nullptr, nullptr}};
// Each constructor, closed over the metatable of its type.
constexpr luaL_Reg digest_constructor[] = {{"digest", digest_new}, {nullptr, nullptr}};
constexpr luaL_Reg encryptor_constructor[] = {{"encryptor", encryptor_new}, {nullptr, nullptr}};
constexpr luaL_Reg decryptor_constructor[] = {{"decryptor", decryptor_new}, {nullptr, nullptr}};

}  // namespace
}  // namespace zevadavo5

extern "C" __attribute__((visibility("default"))) int luaopen_zevadavo5_stream(lua_State* L) {
    using namespace zevadavo5;
    lua_newtable(L);
    push_object_metatable<digest_object>(L, digest_methods);
    set_functions(L, digest_constructor, 1);
    push_object_metatable<encryptor_object>(L, encryptor_methods);
    set_functions(L, encryptor_constructor, 1);
    push_object_metatable<decryptor_object>(L, decryptor_methods);
    set_functions(L, decryptor_constructor, 1);
    return 1;
}
