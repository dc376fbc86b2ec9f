// The digest and the HMAC: each object its input's context, its result and its start, and the
// methods that the two share.
#pragma once

#include <cstddef>

#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "lua/string_argument.hpp"
#include "lua/string_range.hpp"
#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_hmac.hpp"
#include "module/hex_functions.hpp"
#include "module/update_piece.hpp"

namespace zevadavo5 {
namespace {

struct digest_object {
    static constexpr char TYPE[] = "zevadavo5.digest";
    static constexpr char NAME[] = "md5";
    md5_context context;

    md5_context& input() { return context; }
    void result(unsigned char* digest) const { md5_context_finish(context, digest); }
    void reset() { md5_context_start(context); }
    bool within_limits() const { return true; }
};

struct hmac_object {
    static constexpr char TYPE[] = "zevadavo5.hmac";
    static constexpr char NAME[] = "hmac-md5";
    md5_hmac hmac;

    md5_context& input() { return hmac.inner; }
    void result(unsigned char* mac) const { md5_hmac_finish(hmac, mac); }
    void reset() { md5_hmac_reset(hmac); }
    bool within_limits() const { return true; }
};

// Sets in the methods of the metatable on top the fields that Python's hash objects have:
// digest_size, block_size and name.
template <class T>
void set_hash_fields(lua_State* L) {
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    lua_pushinteger(L, static_cast<lua_Integer>(MD5_DIGEST_BYTES));
    lua_setfield(L, -2, "digest_size");
    lua_pushinteger(L, static_cast<lua_Integer>(MD5_BLOCK_BYTES));
    lua_setfield(L, -2, "block_size");
    lua_pushstring(L, T::NAME);
    lua_setfield(L, -2, "name");
    lua_pop(L, 1);
}

// The data a constructor takes at once, as an update takes it, from `arg` on: none when it and
// its range are absent or nil.
inline const unsigned char* check_initial_piece(lua_State* L, int arg, std::size_t* length) {
    *length = 0;
    const int type = lua_type(L, arg);
    if (type <= LUA_TNIL && lua_isnoneornil(L, arg + 1) && lua_isnoneornil(L, arg + 2))
        return reinterpret_cast<const unsigned char*>("");
    return check_range(L, arg, length, type);
}

inline int digest_new(lua_State* L) {
    std::size_t length;
    const unsigned char* piece = check_initial_piece(L, 1, &length);
    digest_object d{};
    d.reset();
    md5_context_absorb(d.input(), piece, length);
    *new_object<digest_object>(L) = d;
    return 1;
}

// Keys of any length; a key longer than a block is hashed first.
inline int hmac_new(lua_State* L) {
    std::size_t key_length;
    const char* key = check_string(L, 1, &key_length);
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
    push_digest(L, digest, digest_encoding::hex);
    return 1;
}

template <class T>
int hash_copy(lua_State* L) {
    const T* original = check_object<T>(L, 1);
    T* copy = new_object<T>(L);
    // The copy takes the state that the object has after the allocation, the object itself.
    if (!same_object(L, 1, original)) return replaced_error(L);
    *copy = *original;
    return 1;
}

template <class T>
int hash_reset(lua_State* L) {
    check_object<T>(L, 1)->reset();
    lua_settop(L, 1);
    return 1;
}

}  // namespace
}  // namespace zevadavo5
