// RFC 2104 HMAC-MD5 taken in pieces: the inner digest an md5_context that starts after the key's
// inner block, and the states after each of the key's blocks, so that a reset and each digest
// cost no work on the key. Plain bytes, as the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "md5/md5.hpp"
#include "md5/md5_context.hpp"

namespace zevadavo5 {
namespace {

struct md5_hmac {
    md5_context inner;
    std::uint32_t inner_start[MD5_STATE_WORDS];  // after the key's inner block
    std::uint32_t outer_start[MD5_STATE_WORDS];  // after the key's outer block
};

// The state after the one block of the key (hashed first when longer than a block, zeros after
// it) XORed with `pad` in every byte.
inline void md5_hmac_key_state(const unsigned char* key, std::size_t key_length, unsigned char pad,
                               std::uint32_t* state) {
    unsigned char block[MD5_BLOCK_BYTES];
    for (std::size_t k = 0; k < MD5_BLOCK_BYTES; ++k)
        block[k] = static_cast<unsigned char>((k < key_length ? key[k] : 0) ^ pad);
    md5_start(state);
    md5_absorb(state, block, 1);
}

// Back to the state right after the key.
inline void md5_hmac_reset(md5_hmac& hmac) {
    md5_context_start_from(hmac.inner, hmac.inner_start, 1);
}

inline void md5_hmac_start(md5_hmac& hmac, const unsigned char* key, std::size_t key_length) {
    unsigned char hashed[MD5_DIGEST_BYTES];
    if (key_length > MD5_BLOCK_BYTES) {
        md5_digest(key, key_length, hashed);
        key = hashed;
        key_length = MD5_DIGEST_BYTES;
    }
    md5_hmac_key_state(key, key_length, 0x36, hmac.inner_start);
    md5_hmac_key_state(key, key_length, 0x5c, hmac.outer_start);
    md5_hmac_reset(hmac);
}

// The HMAC of all given so far; the object goes on from where it was.
inline void md5_hmac_finish(const md5_hmac& hmac, unsigned char* mac) {
    unsigned char inner[MD5_DIGEST_BYTES];
    md5_context_finish(hmac.inner, inner);
    std::uint32_t state[MD5_STATE_WORDS];
    std::memcpy(state, hmac.outer_start, sizeof state);
    md5_finish(state, inner, MD5_DIGEST_BYTES, MD5_BLOCK_BYTES + MD5_DIGEST_BYTES, mac);
}

}  // namespace
}  // namespace zevadavo5
