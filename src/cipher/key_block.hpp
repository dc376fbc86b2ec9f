// The key block, shared by encryption and decryption: the seed area, then the key.
#pragma once

#include <cstddef>
#include <cstring>

#include "md5/md5.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t MAX_SEED_BYTES = 16;
constexpr std::size_t MAX_KEY_BYTES = 256;
constexpr std::size_t KEY_BLOCK_BYTES = MAX_SEED_BYTES + MAX_KEY_BYTES;
constexpr std::size_t CIPHER_CHUNK_BYTES = MD5_DIGEST_BYTES;
// A chunk of cyphertext fed back is exactly the seed area, never a key byte.
static_assert(CIPHER_CHUNK_BYTES == MAX_SEED_BYTES, "chunk and seed area must match");

// The seed zero-filled to the seed area, then the key; returns the key block's length. Both lengths
// are within their limits.
inline std::size_t lay_out_key_block(const char* seed, std::size_t seed_length, const char* key,
                                     std::size_t key_length, unsigned char* key_block) {
    std::memset(key_block, 0, MAX_SEED_BYTES);
    std::memcpy(key_block, seed, seed_length);
    std::memcpy(key_block + MAX_SEED_BYTES, key, key_length);
    return MAX_SEED_BYTES + key_length;
}

}  // namespace
}  // namespace zevadavo5
