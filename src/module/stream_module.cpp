// The zevadavo5.stream module: digest, HMAC, encryptor and decryptor objects that take their
// input in pieces of any size and give, joined, what md5.sum, RFC 2104's HMAC-MD5, md5.crypt and
// md5.decrypt give over the whole; many digests at once in lanes; hex, the comparison of digests
// in constant time and the version. Each object's whole state lives in its userdata: nothing to
// release, no __gc.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "cipher/cipher_stream.hpp"
#include "cipher/cyphertext_header.hpp"
#include "cipher/key_block.hpp"
#include "cipher/random_seed.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "lua/string_range.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_hmac.hpp"
#include "md5/md5_many.hpp"
#include "module/cipher_arguments.hpp"
#include "module/compare_digest.hpp"
#include "module/hex_functions.hpp"
#include "module/module_export.hpp"

#ifndef ZEVADAVO5_VERSION
#error "ZEVADAVO5_VERSION, the project's version, is defined by the build (CMakeLists.txt)"
#endif

namespace zevadavo5 {
namespace {

// The two hashes, each with its input's context, its result and its start.
struct digest_object {
    static constexpr char TYPE[] = "zevadavo5.digest";
    md5_context context;

    md5_context& input() { return context; }
    void result(unsigned char* digest) const { md5_context_finish(context, digest); }
    void reset() { md5_context_start(context); }
};

struct hmac_object {
    static constexpr char TYPE[] = "zevadavo5.hmac";
    md5_hmac hmac;

    md5_context& input() { return hmac.inner; }
    void result(unsigned char* mac) const { md5_hmac_finish(hmac, mac); }
    void reset() { md5_hmac_reset(hmac); }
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

// The piece of an update: its string argument, or the range of it that the next two name.
const unsigned char* check_piece(lua_State* L, std::size_t* length) {
    return check_range(L, 2, length);
}

// The data a constructor takes at once, as an update takes it, from `arg` on: none when it and
// its range are absent or nil.
const unsigned char* check_initial_piece(lua_State* L, int arg, std::size_t* length) {
    *length = 0;
    if (lua_isnoneornil(L, arg) && lua_isnoneornil(L, arg + 1) && lua_isnoneornil(L, arg + 2))
        return reinterpret_cast<const unsigned char*>("");
    return check_range(L, arg, length);
}

// The digest and the HMAC

int digest_new(lua_State* L) {
    std::size_t length;
    const unsigned char* piece = check_initial_piece(L, 1, &length);
    digest_object* d = new_object<digest_object>(L);
    d->reset();
    md5_context_absorb(d->input(), piece, length);
    return 1;
}

// Keys of any length; a key longer than a block is hashed first.
int hmac_new(lua_State* L) {
    std::size_t key_length;
    const char* key = luaL_checklstring(L, 1, &key_length);
    std::size_t length;
    const unsigned char* piece = check_initial_piece(L, 2, &length);
    hmac_object* h = new_object<hmac_object>(L);
    md5_hmac_start(h->hmac, reinterpret_cast<const unsigned char*>(key), key_length);
    md5_context_absorb(h->input(), piece, length);
    return 1;
}

template <class T>
int hash_update(lua_State* L) {
    T* h = check_object<T>(L, 1);
    std::size_t length;
    const unsigned char* piece = check_piece(L, &length);
    md5_context_absorb(h->input(), piece, length);
    lua_settop(L, 1);
    return 1;
}

// The result of all given so far; the object goes on from where it was.
template <class T>
int hash_digest(lua_State* L) {
    unsigned char digest[MD5_DIGEST_BYTES];
    check_object<T>(L, 1)->result(digest);
    lua_pushlstring(L, reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
    return 1;
}

template <class T>
int hash_hexdigest(lua_State* L) {
    unsigned char digest[MD5_DIGEST_BYTES];
    check_object<T>(L, 1)->result(digest);
    push_digest(L, digest, digest_form::hex);
    return 1;
}

template <class T>
int hash_copy(lua_State* L) {
    const T* h = check_object<T>(L, 1);
    *new_object<T>(L) = *h;
    return 1;
}

template <class T>
int hash_reset(lua_State* L) {
    check_object<T>(L, 1)->reset();
    lua_settop(L, 1);
    return 1;
}

// Many at once. The memory for the work is taken first; then each element is checked and its
// string's address read, which allocates nothing unless a number needs its string form (kept at
// the same index of the table at `forms`). Only then, as a collection (or a finalizer it runs)
// may have changed the array, are the addresses read once more, with nothing allocated, so that
// no string can be freed under the lanes.

int element_error(lua_State* L, int arg, std::size_t i, const char* type) {
    return luaL_argerror(L, arg,
                         lua_pushfstring(L, "%s expected at index %d, got %s", type,
                                         static_cast<int>(i), error_type_name(L, -1)));
}

// Element i of the table at `arg` as a string; *converted set when it was a number.
const unsigned char* string_element(lua_State* L, int arg, std::size_t i, int forms,
                                    std::size_t* length, bool* converted) {
    lua_rawgeti(L, arg, static_cast<int>(i));
    if (lua_type(L, -1) == LUA_TNUMBER) {
        lua_tolstring(L, -1, nullptr);
        lua_pushvalue(L, -1);
        lua_rawseti(L, forms, static_cast<int>(i));
        *converted = true;
    } else if (lua_type(L, -1) != LUA_TSTRING) {
        element_error(L, arg, i, "string");
    }
    const char* bytes = lua_tolstring(L, -1, length);
    lua_pop(L, 1);
    return reinterpret_cast<const unsigned char*>(bytes);
}

// Element i read again: its string form at `forms`, else the string itself.
const unsigned char* string_element_again(lua_State* L, int arg, std::size_t i, int forms,
                                          std::size_t* length) {
    lua_rawgeti(L, forms, static_cast<int>(i));
    if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        lua_rawgeti(L, arg, static_cast<int>(i));
        if (lua_type(L, -1) != LUA_TSTRING) element_error(L, arg, i, "string");
    }
    const char* bytes = lua_tolstring(L, -1, length);
    lua_pop(L, 1);
    return reinterpret_cast<const unsigned char*>(bytes);
}

// An array's length, with room for `per_element` bytes of work for each element.
std::size_t check_array(lua_State* L, int arg, std::size_t per_element) {
    luaL_checktype(L, arg, LUA_TTABLE);
    const std::size_t n = raw_length(L, arg);
    if (n > static_cast<std::size_t>(INT32_MAX) / per_element)
        luaL_argerror(L, arg, "too many elements");
    return n;
}

int sums(lua_State* L) {
    constexpr std::size_t per_message = sizeof(md5_message) + MD5_DIGEST_BYTES;
    const std::size_t n = check_array(L, 1, per_message);
    const digest_form form = check_digest_form(L, 2);
    lua_settop(L, 1);
    lua_createtable(L, static_cast<int>(n), 0);
    auto* messages = static_cast<md5_message*>(lua_newuserdata(L, n * per_message));
    auto* digests = reinterpret_cast<unsigned char*>(messages + n);
    bool converted = false;
    for (std::size_t i = 1; i <= n; ++i)
        messages[i - 1].bytes = string_element(L, 1, i, 2, &messages[i - 1].length, &converted);
    for (std::size_t i = 1; converted && i <= n; ++i)
        messages[i - 1].bytes = string_element_again(L, 1, i, 2, &messages[i - 1].length);
    md5_sums(lane_path_chosen(n), messages, n, digests);
    for (std::size_t i = 1; i <= n; ++i) {
        push_digest(L, digests + MD5_DIGEST_BYTES * (i - 1), form);
        lua_rawseti(L, 2, static_cast<int>(i));
    }
    lua_settop(L, 2);
    return 1;
}

md5_context* digest_element(lua_State* L, std::size_t i) {
    lua_rawgeti(L, 1, static_cast<int>(i));
    digest_object* d = to_object<digest_object>(L, -1);
    if (d == nullptr) element_error(L, 1, i, digest_object::TYPE);
    lua_pop(L, 1);
    return &d->context;
}

// The updates in lanes when no digest comes twice; otherwise one after another, in order.
int update_each(lua_State* L) {
    constexpr std::size_t per_update =
        sizeof(md5_context_piece) + sizeof(md5_blocks_job) + sizeof(md5_context*);
    const std::size_t n = check_array(L, 1, per_update);
    const std::size_t pieces_count = check_array(L, 2, per_update);
    if (pieces_count != n)
        luaL_argerror(L, 2,
                      lua_pushfstring(L, "%d %s for %d %s", static_cast<int>(pieces_count),
                                      pieces_count == 1 ? "piece" : "pieces", static_cast<int>(n),
                                      n == 1 ? "digest" : "digests"));
    lua_settop(L, 2);
    lua_newtable(L);
    auto* pieces = static_cast<md5_context_piece*>(lua_newuserdata(L, n * per_update));
    auto* jobs = reinterpret_cast<md5_blocks_job*>(pieces + n);
    auto* sorted = reinterpret_cast<md5_context**>(jobs + n);
    bool converted = false;
    for (std::size_t i = 1; i <= n; ++i) {
        md5_context_piece& piece = pieces[i - 1];
        piece.context = sorted[i - 1] = digest_element(L, i);
        piece.bytes = string_element(L, 2, i, 3, &piece.length, &converted);
    }
    for (std::size_t i = 1; converted && i <= n; ++i) {
        md5_context_piece& piece = pieces[i - 1];
        piece.context = sorted[i - 1] = digest_element(L, i);
        piece.bytes = string_element_again(L, 2, i, 3, &piece.length);
    }
    std::sort(sorted, sorted + n, std::less<md5_context*>());
    if (std::adjacent_find(sorted, sorted + n) == sorted + n) {
        md5_absorb_pieces(lane_path_chosen(n), pieces, n, jobs);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            md5_context_absorb(*pieces[i].context, pieces[i].bytes, pieces[i].length);
    }
    return 0;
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
    const std::size_t key_block_length =
        lay_out_key_block(seed, seed_length, key, key_length, key_block);
    encryptor_object* e = new_object<encryptor_object>(L);
    cipher_start(e->stream, key_block, key_block_length);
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
            const std::size_t key_block_length =
                lay_out_key_block(reinterpret_cast<const char*>(p.header + 1), p.header[0],
                                  reinterpret_cast<const char*>(p.key), p.key_length, key_block);
            cipher_start(p.stream, key_block, key_block_length);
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

template <class T>
constexpr luaL_Reg hash_methods[] = {
    {"update", hash_update<T>}, {"digest", hash_digest<T>}, {"hexdigest", hash_hexdigest<T>},
    {"copy", hash_copy<T>},     {"reset", hash_reset<T>},   {nullptr, nullptr},
};
constexpr luaL_Reg encryptor_methods[] = {
    {"update", encryptor_update}, {"finish", encryptor_finish}, {nullptr, nullptr}};
constexpr luaL_Reg decryptor_methods[] = {
    {"update", decryptor_update}, {"finish", decryptor_finish}, {nullptr, nullptr}};
constexpr luaL_Reg functions[] = {{"sums", sums},
                                  {"update_each", update_each},
                                  {"hex", hex},
                                  {"compare_digest", compare_digest},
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
    if (const char* path = lane_path_pinned_absent()) return luaL_error(L, LANE_PATH_ABSENT, path);
    lua_newtable(L);
    set_functions(L, functions);
    lua_pushliteral(L, "zevadavo5 " ZEVADAVO5_VERSION);
    lua_setfield(L, -2, "_VERSION");
    push_object_metatable<digest_object>(L, hash_methods<digest_object>);
    set_functions(L, digest_constructor, 1);
    push_object_metatable<hmac_object>(L, hash_methods<hmac_object>);
    set_functions(L, hmac_constructor, 1);
    push_object_metatable<encryptor_object>(L, encryptor_methods);
    set_functions(L, encryptor_constructor, 1);
    push_object_metatable<decryptor_object>(L, decryptor_methods);
    set_functions(L, decryptor_constructor, 1);
    return 1;
}
