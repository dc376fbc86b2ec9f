// Bytes as lowercase hex digits, two a byte, the high nibble first.
#pragma once

#include <cstddef>
#include <cstring>

namespace zevadavo5 {
namespace {

// The two digits of every byte value, in order: one load and one store a byte.
struct hex_pairs {
    char digits[2 * 256];
    constexpr hex_pairs() : digits() {
        constexpr char nibble[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            digits[2 * b] = nibble[b >> 4];
            digits[2 * b + 1] = nibble[b & 15];
        }
    }
};
constexpr hex_pairs HEX_PAIRS;

// Writes the 2 * n digits of the n bytes at `bytes` to `out`.
inline void hex_encode(const unsigned char* bytes, std::size_t n, char* out) {
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(out + 2 * i, HEX_PAIRS.digits + 2 * bytes[i], 2);
}

}  // namespace
}  // namespace zevadavo5
