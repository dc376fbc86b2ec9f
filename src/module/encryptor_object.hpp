// The encryptor: md5.crypt over input given in pieces, the cyphertext's header given with the
// first update's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/cipher_stream.hpp"
#include "cipher/cyphertext_header.hpp"
#include "cipher/key_block.hpp"
#include "cipher/random_seed.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "module/cipher_arguments.hpp"
#include "module/cipher_object.hpp"
#include "module/update_piece.hpp"

namespace zevadavo5 {
namespace {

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

constexpr char ENCRYPTOR_IN_USE[] = "encryptor is in use";

// The seed is checked before the key, as md5.crypt checks them; a random seed is drawn only for
// an accepted key. The object is made whole before its userdata is allocated.
inline int encryptor_new(lua_State* L) {
    unsigned char random[RANDOM_SEED_BYTES];
    const bool given = !lua_isnoneornil(L, 2);
    std::size_t seed_length = RANDOM_SEED_BYTES;
    const char* seed = given ? check_seed(L, 2, &seed_length) : reinterpret_cast<char*>(random);
    std::size_t key_length;
    const char* key = check_key(L, 1, &key_length);
    if (given && !same_string(L, 2, seed, seed_length)) return replaced_error(L);
    if (!given) {
        char reason[RANDOM_REASON_BYTES];
        const char* failure = random_seed(random, reason);
        if (failure != nullptr) return luaL_error(L, RANDOM_FAILURE, failure);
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

inline encryptor_object* open_encryptor(lua_State* L) {
    encryptor_object* e = check_object<encryptor_object>(L, 1);
    if (e->phase == encryptor_phase::finished) luaL_error(L, "encryptor is finished");
    return e;
}

inline int encryptor_update(lua_State* L) {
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
inline int encryptor_finish(lua_State* L) {
    const encryptor_object* e = open_encryptor(L);
    const std::uint64_t changes = e->changes;
    unsigned char owed[MAX_HEADER_BYTES];
    const std::size_t owed_length = e->phase == encryptor_phase::header_owed ? e->header_length : 0;
    std::memcpy(owed, e->header, owed_length);
    lua_pushlstring(L, reinterpret_cast<const char*>(owed), owed_length);
    return finish_cipher(L, e, changes, ENCRYPTOR_IN_USE);
}

}  // namespace
}  // namespace zevadavo5
