// The decryptor: md5.decrypt over a cyphertext given in pieces, its header in as many as it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/cipher_stream.hpp"
#include "cipher/cyphertext_header.hpp"
#include "cipher/key_block.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "module/cipher_arguments.hpp"
#include "module/cipher_object.hpp"
#include "module/update_piece.hpp"

namespace zevadavo5 {
namespace {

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

constexpr char DECRYPTOR_IN_USE[] = "decryptor is in use";

inline int decryptor_new(lua_State* L) {
    std::size_t key_length;
    const char* key = check_key(L, 1, &key_length);
    decryptor_object p{};
    std::memcpy(p.key, key, key_length);
    p.key_length = key_length;
    *new_object<decryptor_object>(L) = p;
    return 1;
}

inline decryptor_object* open_decryptor(lua_State* L) {
    decryptor_object* p = check_object<decryptor_object>(L, 1);
    if (p->phase == decryptor_phase::finished) luaL_error(L, "decryptor is finished");
    if (p->phase == decryptor_phase::invalid) luaL_error(L, "%s", INVALID_CYPHERTEXT);
    return p;
}

// Takes header bytes from the front of the piece, no more than the header lacks, and starts the
// stream once the header is complete; returns how many bytes it took. A header that cannot be
// valid makes the phase invalid.
inline std::size_t take_header(decryptor_object& p, const unsigned char* piece,
                               std::size_t length) {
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
inline int raise_invalid(lua_State* L, const decryptor_object* p, std::uint64_t changes) {
    decryptor_object* now = unchanged_object(L, p, changes, DECRYPTOR_IN_USE);
    now->phase = decryptor_phase::invalid;
    ++now->changes;
    return lua_error(L);
}

// An invalid first byte is reported as md5.decrypt reports it, on the argument that brought it;
// the decryptor stays invalid. The error is made before the object changes.
inline int decryptor_update(lua_State* L) {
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
inline int decryptor_finish(lua_State* L) {
    const decryptor_object* p = open_decryptor(L);
    const std::uint64_t changes = p->changes;
    if (p->phase == decryptor_phase::header) {
        push_error(L, INVALID_CYPHERTEXT);
        return raise_invalid(L, p, changes);
    }
    lua_pushliteral(L, "");
    return finish_cipher(L, p, changes, DECRYPTOR_IN_USE);
}

}  // namespace
}  // namespace zevadavo5
