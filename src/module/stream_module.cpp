// The zevadavo5.stream module: digest, HMAC, encryptor and decryptor objects that take their
// input in pieces of any size and give, joined, what md5.sum, RFC 2104's HMAC-MD5, md5.crypt and
// md5.decrypt give over the whole; many digests at once in lanes; hex, the comparison of digests
// in constant time and the version. Each object's whole state lives in its userdata: nothing to
// release, no __gc.
//
// Any allocation may run Lua code (a finalizer; a hook at the lua_pcall of a large result), which
// may call a method on the same object. A method holds no pointer into Lua's memory (an object, a
// string) across an allocation without finding it again; a cipher's method works on a copy of its
// object, and the copy becomes the object only if no Lua code run during the call changed it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    bool within_limits() const { return true; }
};

struct hmac_object {
    static constexpr char TYPE[] = "zevadavo5.hmac";
    md5_hmac hmac;

    md5_context& input() { return hmac.inner; }
    void result(unsigned char* mac) const { md5_hmac_finish(hmac, mac); }
    void reset() { md5_hmac_reset(hmac); }
    bool within_limits() const { return true; }
};

// The fields of a started stream that bound its memory accesses.
bool stream_within_limits(const cipher_stream& stream) {
    return stream.chunk_bytes < CIPHER_BLOCK_BYTES && stream.source.count >= 1 &&
           stream.source.count <= KEYSTREAM_MAX_BLOCKS;
}

// The header is owed until the first update gives it.
enum class encryptor_phase : unsigned char { header_owed, header_given, finished };

struct encryptor_object {
    static constexpr char TYPE[] = "zevadavo5.encryptor";
    cipher_stream stream;
    unsigned char header[MAX_HEADER_BYTES];
    std::size_t header_length;
    encryptor_phase phase;
    std::uint64_t changes;  // each call that changes the object counts

    bool within_limits() const {
        return header_length >= 1 && header_length <= MAX_HEADER_BYTES &&
               phase <= encryptor_phase::finished && stream_within_limits(stream);
    }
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
    std::uint64_t changes;  // each call that changes the object counts

    bool within_limits() const {
        const bool header_open = phase == decryptor_phase::header && header_have > 0;
        return key_length <= MAX_KEY_BYTES && header_have <= MAX_HEADER_BYTES &&
               phase <= decryptor_phase::finished &&
               (!header_open || (header[0] <= MAX_SEED_BYTES && header_have < 1u + header[0])) &&
               (phase != decryptor_phase::body || stream_within_limits(stream));
    }
};

// The piece of an update: its string argument, or the range of it that the next two name.
const unsigned char* check_piece(lua_State* L, std::size_t* length) {
    return check_range(L, 2, length);
}

// The object at 1 once more, after Lua code may have run during the call: the same one, changed
// by nothing since the call read it, else the call raises `in_use` and has no effect.
template <class T>
T* unchanged_object(lua_State* L, const T* object, std::uint64_t changes, const char* in_use) {
    if (!same_object(L, 1, object) || object->changes != changes) luaL_error(L, "%s", in_use);
    return const_cast<T*>(object);
}

// The piece of an update, its object at 1 checked first and found again when the piece was a
// number, whose string form was made.
template <class T>
T* check_object_and_piece(lua_State* L, T* (*check)(lua_State*), const unsigned char** piece,
                          std::size_t* length) {
    T* object = check(L);
    const bool converted = lua_type(L, 2) != LUA_TSTRING;
    *piece = check_piece(L, length);
    return converted ? check(L) : object;
}

// The digest and the HMAC

// The data a constructor takes at once, as an update takes it, from `arg` on: none when it and
// its range are absent or nil.
const unsigned char* check_initial_piece(lua_State* L, int arg, std::size_t* length) {
    *length = 0;
    if (lua_isnoneornil(L, arg) && lua_isnoneornil(L, arg + 1) && lua_isnoneornil(L, arg + 2))
        return reinterpret_cast<const unsigned char*>("");
    return check_range(L, arg, length);
}

int digest_new(lua_State* L) {
    std::size_t length;
    const unsigned char* piece = check_initial_piece(L, 1, &length);
    digest_object d{};
    d.reset();
    md5_context_absorb(d.input(), piece, length);
    *new_object<digest_object>(L) = d;
    return 1;
}

// Keys of any length; a key longer than a block is hashed first.
int hmac_new(lua_State* L) {
    std::size_t key_length;
    const char* key = luaL_checklstring(L, 1, &key_length);
    std::size_t length;
    const unsigned char* piece = check_initial_piece(L, 2, &length);
    if (!same_string(L, 1, key, key_length)) return replaced_error(L);
    hmac_object h{};
    md5_hmac_start(h.hmac, reinterpret_cast<const unsigned char*>(key), key_length);
    md5_context_absorb(h.input(), piece, length);
    *new_object<hmac_object>(L) = h;
    return 1;
}

template <class T>
T* check_self(lua_State* L) {
    return check_object<T>(L, 1);
}

template <class T>
int hash_update(lua_State* L) {
    const unsigned char* piece;
    std::size_t length;
    T* h = check_object_and_piece<T>(L, check_self<T>, &piece, &length);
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
    check_object<T>(L, 1);
    T* copy = new_object<T>(L);
    *copy = *check_object<T>(L, 1);
    return 1;
}

template <class T>
int hash_reset(lua_State* L) {
    check_object<T>(L, 1)->reset();
    lua_settop(L, 1);
    return 1;
}

// Many at once. The memory for the work is taken first. Then each element is checked and its
// string's address read, which allocates nothing unless a number needs its string form (kept at
// the same index of the table of forms). A conversion may run Lua code (a finalizer), which may
// change the arrays, or with the debug library replace the function's own values: so after each
// conversion the tables and the work area are checked to be still in their places, and the
// elements are all read again, a number taking the form made for it, until a reading has
// converted nothing. No string can then be freed under the lanes.

// Where a call over many keeps its values: the arrays, its arguments 1 to `arrays`; the table of
// string forms at `forms`, and the work area, a userdata, just above it.
struct many_places {
    int arrays;
    int forms;
    void* work;
};

void check_places(lua_State* L, const many_places& at) {
    for (int i = 1; i <= at.arrays; ++i)
        if (!lua_istable(L, i)) replaced_error(L);
    if (!lua_istable(L, at.forms) || lua_touserdata(L, at.forms + 1) != at.work) replaced_error(L);
}

[[noreturn]] int element_error(lua_State* L, int arg, std::size_t i, const char* type) {
    luaL_argerror(L, arg,
                  lua_pushfstring(L, "%s expected at index %d, got %s", type, static_cast<int>(i),
                                  error_type_name(L, -1)));
    std::abort();
}

// Element i of the table at `arg` as a string: a string itself; a number through its form, made
// (and *converted set) when there is none yet.
const unsigned char* string_element(lua_State* L, int arg, std::size_t i, const many_places& at,
                                    std::size_t* length, bool* converted) {
    lua_rawgeti(L, arg, static_cast<int>(i));
    if (lua_type(L, -1) == LUA_TNUMBER) {
        lua_rawgeti(L, at.forms, static_cast<int>(i));
        if (lua_type(L, -1) == LUA_TSTRING) {
            lua_remove(L, -2);
        } else {
            lua_pop(L, 1);
            lua_tolstring(L, -1, nullptr);
            check_places(L, at);
            lua_pushvalue(L, -1);
            lua_rawseti(L, at.forms, static_cast<int>(i));
            *converted = true;
        }
    } else if (lua_type(L, -1) != LUA_TSTRING) {
        element_error(L, arg, i, "string");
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

// The table of forms is the array of digests made.
int sums(lua_State* L) {
    constexpr std::size_t per_message = sizeof(md5_message) + MD5_DIGEST_BYTES;
    const std::size_t n = check_array(L, 1, per_message);
    const digest_form form = check_digest_form(L, 2);
    lua_settop(L, 1);
    lua_createtable(L, static_cast<int>(n), 0);
    const many_places at{1, 2, lua_newuserdata(L, n * per_message)};
    auto* messages = static_cast<md5_message*>(at.work);
    auto* digests = reinterpret_cast<unsigned char*>(messages + n);
    for (bool converted = true; converted;) {
        converted = false;
        check_places(L, at);
        for (std::size_t i = 1; i <= n; ++i)
            messages[i - 1].bytes =
                string_element(L, 1, i, at, &messages[i - 1].length, &converted);
    }
    md5_sums(lane_path_chosen(n), messages, n, digests);
    // The digests' strings, a batch at a time: each batch copied out of the work area first (Lua
    // 5.1 may collect before it copies a new string's bytes), and the area and the table checked
    // once its strings are made, before they are stored (which runs no Lua code). A batch fits in
    // the stack that Lua gives every C function (LUA_MINSTACK, 20 values), so that none grows.
    constexpr std::size_t BATCH = 16;
    static_assert(BATCH + 3 <= LUA_MINSTACK, "a batch and the call's own values");
    for (std::size_t done = 0; done < n;) {
        const std::size_t count = std::min(BATCH, n - done);
        unsigned char batch[BATCH * MD5_DIGEST_BYTES];
        std::memcpy(batch, digests + MD5_DIGEST_BYTES * done, MD5_DIGEST_BYTES * count);
        for (std::size_t j = 0; j < count; ++j) push_digest(L, batch + MD5_DIGEST_BYTES * j, form);
        if (!lua_istable(L, at.forms) || lua_touserdata(L, at.forms + 1) != at.work)
            replaced_error(L);
        for (std::size_t j = count; j-- > 0;)
            lua_rawseti(L, at.forms, static_cast<int>(done + j + 1));
        done += count;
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
    const many_places at{2, 3, lua_newuserdata(L, n * per_update)};
    auto* pieces = static_cast<md5_context_piece*>(at.work);
    auto* jobs = reinterpret_cast<md5_blocks_job*>(pieces + n);
    auto* sorted = reinterpret_cast<md5_context**>(jobs + n);
    for (bool converted = true; converted;) {
        converted = false;
        check_places(L, at);
        for (std::size_t i = 1; i <= n; ++i) {
            md5_context_piece& piece = pieces[i - 1];
            piece.context = sorted[i - 1] = digest_element(L, i);
            piece.bytes = string_element(L, 2, i, at, &piece.length, &converted);
        }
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

// The ciphers. An update works on a copy of its object, found again once the piece's number form
// is made, and stores it back only once its result is made, so that a call that fails for want of
// memory leaves the object as it was; and only if Lua code run during the call (a finalizer at an
// allocation, a hook) left the object unchanged: otherwise that code's call stands and this one
// raises "encryptor is in use" (or "decryptor is in use") and has no effect.

constexpr char ENCRYPTOR_IN_USE[] = "encryptor is in use";
constexpr char DECRYPTOR_IN_USE[] = "decryptor is in use";

// The seed is checked before the key, as md5.crypt checks them; a random seed is drawn only for
// an accepted key. The object is made whole before its userdata is allocated.
int encryptor_new(lua_State* L) {
    unsigned char random[RANDOM_SEED_BYTES];
    const bool given = !lua_isnoneornil(L, 2);
    std::size_t seed_length = RANDOM_SEED_BYTES;
    const char* seed = given ? check_seed(L, 2, &seed_length) : reinterpret_cast<char*>(random);
    std::size_t key_length;
    const char* key = check_key(L, 1, &key_length);
    if (given && !same_string(L, 2, seed, seed_length)) return replaced_error(L);
    if (!given) {
        char reason[SEED_REASON_BYTES];
        const char* failure = random_seed(random, reason);
        if (failure != nullptr) return luaL_error(L, "cannot get a random seed: %s", failure);
    }
    unsigned char key_block[KEY_BLOCK_BYTES];
    const std::size_t key_block_length =
        lay_out_key_block(seed, seed_length, key, key_length, key_block);
    encryptor_object e{};
    cipher_start(e.stream, key_block, key_block_length);
    e.header_length = write_header(e.header, seed, seed_length);
    *new_object<encryptor_object>(L) = e;
    return 1;
}

encryptor_object* open_encryptor(lua_State* L) {
    encryptor_object* e = check_object<encryptor_object>(L, 1);
    if (e->phase == encryptor_phase::finished) luaL_error(L, "encryptor is finished");
    return e;
}

// Pushes the first `header` bytes of next's header, then the piece (a range of the string
// argument 2) run through next's stream, as one string; only then is next, one change further,
// stored as the object, if the object is unchanged since next was copied from it.
template <class T>
int push_cipher_result(lua_State* L, const T* object, T& next, std::size_t header,
                       const unsigned char* piece, std::size_t length, feedback fed_back,
                       const char* in_use) {
    const bool large = header + length > SMALL_RESULT_BYTES;
    const char* text = large ? lua_tostring(L, 2) : nullptr;
    const std::size_t text_size = large ? raw_length(L, 2) : 0;
    result_area result;
    unsigned char* out = result_open(L, result, header + length);
    if (result_may_have_run_code(result) && !same_string(L, 2, text, text_size)) {
        result_discard(L, result);
        return replaced_error(L);
    }
    std::memcpy(out, next.header, header);
    cipher_run(next.stream, piece, length, out + header, fed_back);
    result_push(L, result);
    T* now = unchanged_object(L, object, next.changes, in_use);
    ++next.changes;
    *now = next;
    return 1;
}

int encryptor_update(lua_State* L) {
    const unsigned char* piece;
    std::size_t length;
    const encryptor_object* e = check_object_and_piece(L, open_encryptor, &piece, &length);
    encryptor_object next = *e;
    next.phase = encryptor_phase::header_given;
    const std::size_t header = e->phase == encryptor_phase::header_owed ? e->header_length : 0;
    return push_cipher_result(L, e, next, header, piece, length, feedback::output,
                              ENCRYPTOR_IN_USE);
}

// What is owed is copied out of the object before its string is made.
int encryptor_finish(lua_State* L) {
    encryptor_object* e = open_encryptor(L);
    const std::uint64_t changes = e->changes;
    unsigned char owed[MAX_HEADER_BYTES];
    const std::size_t owed_length = e->phase == encryptor_phase::header_owed ? e->header_length : 0;
    std::memcpy(owed, e->header, owed_length);
    lua_pushlstring(L, reinterpret_cast<const char*>(owed), owed_length);
    e = unchanged_object(L, e, changes, ENCRYPTOR_IN_USE);
    e->phase = encryptor_phase::finished;
    ++e->changes;
    return 1;
}

int decryptor_new(lua_State* L) {
    std::size_t key_length;
    const char* key = check_key(L, 1, &key_length);
    decryptor_object p{};
    std::memcpy(p.key, key, key_length);
    p.key_length = key_length;
    *new_object<decryptor_object>(L) = p;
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

// Makes the decryptor invalid and raises the error value on top, unless Lua code run since the
// call read the object (`changes`) has changed it.
int raise_invalid(lua_State* L, const decryptor_object* p, std::uint64_t changes) {
    decryptor_object* now = unchanged_object(L, p, changes, DECRYPTOR_IN_USE);
    now->phase = decryptor_phase::invalid;
    ++now->changes;
    return lua_error(L);
}

// An invalid first byte is reported as md5.decrypt reports it, on the argument that brought it;
// the decryptor stays invalid. The error is made before the object changes.
int decryptor_update(lua_State* L) {
    const unsigned char* piece;
    std::size_t length;
    const decryptor_object* p = check_object_and_piece(L, open_decryptor, &piece, &length);
    decryptor_object next = *p;
    const std::size_t taken = take_header(next, piece, length);
    if (next.phase == decryptor_phase::invalid) {
        push_arg_error(L, 2, INVALID_CYPHERTEXT);
        return raise_invalid(L, p, next.changes);
    }
    return push_cipher_result(L, p, next, 0, piece + taken, length - taken, feedback::input,
                              DECRYPTOR_IN_USE);
}

// A header that never completed is an invalid cyphertext, as an empty or a short one is to
// md5.decrypt.
int decryptor_finish(lua_State* L) {
    decryptor_object* p = open_decryptor(L);
    const std::uint64_t changes = p->changes;
    if (p->phase == decryptor_phase::header) {
        push_error(L, INVALID_CYPHERTEXT);
        return raise_invalid(L, p, changes);
    }
    lua_pushliteral(L, "");
    p = unchanged_object(L, p, changes, DECRYPTOR_IN_USE);
    p->phase = decryptor_phase::finished;
    ++p->changes;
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
