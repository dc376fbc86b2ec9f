// What both fuzzers share: libcrypto's MD5 as the oracle, and a failure that libFuzzer reports.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

constexpr std::size_t DIGEST_BYTES = 16;

inline std::string oracle_md5(const void* message, std::size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(message, length, digest, &size, EVP_md5(), nullptr) || size != DIGEST_BYTES)
        std::abort();
    return std::string(reinterpret_cast<const char*>(digest), size);
}

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// abort() is what libFuzzer catches, saving the input as a crash.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
