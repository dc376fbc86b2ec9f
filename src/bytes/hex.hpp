// Bytes as lowercase hex digits, two a byte, the high nibble first: 16 bytes at a time in a
// vector, its nibbles turned into digits side by side, then interleaved.
#pragma once

#include <cstddef>

#include "bytes/byte_vector.hpp"
#include "bytes/vector_shuffle.hpp"

namespace zevadavo5 {
namespace {

// Each nibble, 0 to 15, turned into its digit.
[[gnu::always_inline]] inline void hex_digits(byte_vector& nibbles) {
    nibbles = nibbles + '0' + ((nibbles > 9) & ('a' - '0' - 10));
}

// Writes the 2 * n digits of the n bytes at `bytes` to `out`.
inline void hex_encode(const unsigned char* bytes, std::size_t n, char* out) {
    const unsigned char* end = bytes + n;
    for (; end - bytes >= 16; bytes += 16, out += 32) {
        byte_vector v;
        load_byte_vector(v, bytes);
        byte_vector high = v >> 4;
        byte_vector low = v & 15;
        hex_digits(high);
        hex_digits(low);
        byte_vector pair;
        vector_shuffle<0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23>(pair, high, low);
        store_byte_vector(out, pair);
        vector_shuffle<8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31>(pair, high,
                                                                                     low);
        store_byte_vector(out + 16, pair);
    }
    constexpr char digits[] = "0123456789abcdef";
    for (; bytes < end; ++bytes, out += 2) {
        out[0] = digits[*bytes >> 4];
        out[1] = digits[*bytes & 15];
    }
}

}  // namespace
}  // namespace zevadavo5
