// What the C++ tests and the fuzzers check the module against: libcrypto's MD5, and the cipher
// in closed form over it.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "support/no_coverage.hpp"

namespace oracle {

constexpr std::size_t DIGEST_BYTES = 16;
constexpr std::size_t CHUNK_BYTES = 16;

// Fed in pieces, so that lengths beyond any int size are handled alike.
inline std::string md5(const void* message, std::size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || !EVP_DigestInit_ex(context, EVP_md5(), nullptr)) std::abort();
    constexpr std::size_t piece = std::size_t{1} << 30;
    const auto* bytes = static_cast<const unsigned char*>(message);
    for (std::size_t done = 0; done < length; done += piece)
        if (!EVP_DigestUpdate(context, bytes + done, std::min(piece, length - done))) std::abort();
    if (!EVP_DigestFinal_ex(context, digest, &size) || size != DIGEST_BYTES) std::abort();
    EVP_MD_CTX_free(context);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

inline std::string md5(const std::string& message) {
    return md5(message.data(), message.size());
}

NO_COVERAGE inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// a XOR the first a.size() bytes of b.
NO_COVERAGE inline std::string exclusive_or(std::string a, const std::string& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
    return a;
}

// A keystream chunk: the MD5 of the seed area, the given bytes (the seed, or the cyphertext chunk
// before) zero-filled to 16, followed by the key.
inline std::string keystream_chunk(std::string seed_area, const std::string& key) {
    seed_area.resize(CHUNK_BYTES, '\0');
    return md5(seed_area + key);
}

// The cipher body in closed form: chunk j combined with the keystream chunk of the seed for
// j = 0, else of cyphertext chunk j - 1.
NO_COVERAGE inline std::string cipher_body(const std::string& input, const std::string& key,
                                           const std::string& seed, bool encrypt) {
    std::string fed_back = seed;
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += CHUNK_BYTES) {
        const std::string in = input.substr(at, CHUNK_BYTES);
        const std::string chunk = exclusive_or(in, keystream_chunk(fed_back, key));
        fed_back = encrypt ? chunk : in;
        out += chunk;
    }
    return out;
}

}  // namespace oracle
