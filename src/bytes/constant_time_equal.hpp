// Equality of two byte strings of one length in a time that depends on the length alone: every
// byte is read and combined, whatever the bytes, and nothing branches on them until the end.
#pragma once

#include <cstddef>

#include "bytes/byte_vector.hpp"

namespace zevadavo5 {
namespace {

// True when the n bytes at a and at b are the same. The differences are gathered with OR and
// tested once, as a whole: no branch in the loops depends on the bytes.
inline bool constant_time_equal(const unsigned char* a, const unsigned char* b, std::size_t n) {
    byte_vector differences = {};
    std::size_t i = 0;
    for (; i + sizeof(byte_vector) <= n; i += sizeof(byte_vector)) {
        byte_vector x, y;
        load_byte_vector(x, a + i);
        load_byte_vector(y, b + i);
        differences |= x ^ y;
    }
    unsigned char difference = 0;
    for (; i < n; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    for (std::size_t k = 0; k < sizeof(byte_vector); ++k) difference |= differences[k];
    return difference == 0;
}

}  // namespace
}  // namespace zevadavo5
