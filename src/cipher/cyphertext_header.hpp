// The cyphertext header: the seed length byte, at most MAX_SEED_BYTES, then that many seed bytes.
// Its rule serves a cyphertext whole and one that arrives in pieces.
#pragma once

#include <cstddef>
#include <cstring>

#include "cipher/key_block.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t MAX_HEADER_BYTES = 1 + MAX_SEED_BYTES;
constexpr char INVALID_CYPHERTEXT[] = "invalid cyphered string";

// The seed length byte, then the seed; returns the header's length.
inline std::size_t write_header(unsigned char* out, const char* seed, std::size_t seed_length) {
    out[0] = static_cast<unsigned char>(seed_length);
    std::memcpy(out + 1, seed, seed_length);
    return 1 + seed_length;
}

enum class header_state { incomplete, complete, invalid };

// The header of a cyphertext that begins with these `length` bytes: invalid as soon as its first
// byte is above MAX_SEED_BYTES, complete once the seed bytes it announces are in.
inline header_state header_of(const unsigned char* text, std::size_t length) {
    if (length == 0) return header_state::incomplete;
    if (text[0] > MAX_SEED_BYTES) return header_state::invalid;
    return length >= 1 + std::size_t{text[0]} ? header_state::complete : header_state::incomplete;
}

inline header_state header_of(const char* text, std::size_t length) {
    return header_of(reinterpret_cast<const unsigned char*>(text), length);
}

// How many more bytes an incomplete header of which `have` bytes are in still needs: its first
// byte, then the seed bytes that it announces.
inline std::size_t header_missing(const unsigned char* header, std::size_t have) {
    return have == 0 ? 1 : 1 + std::size_t{header[0]} - have;
}

}  // namespace
}  // namespace zevadavo5
