// Block preparation for the MD5 engine: state setup, padding, word assembly and byte output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zevadavo5 {
namespace {

constexpr std::size_t MD5_DIGEST_BYTES = 16;
constexpr int MD5_BLOCK_BYTES = 64;
// Message bytes that still leave room for the marker and the 8-byte bit count.
constexpr int MD5_TAIL_LIMIT = 55;

// What the block just prepared is; fed back into the next preparation to place the marker.
enum md5_block_status : int {
    MD5_BLOCK_FULL = 0,
    MD5_BLOCK_PADDED = 1,
    MD5_BLOCK_LAST = 2,
};

inline std::uint32_t md5_load_le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline void md5_store_le32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void md5_init_state(std::uint32_t* state) {
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
}

inline void md5_load_block(std::uint32_t* block, const unsigned char* bytes) {
    for (int k = 0; k < 16; ++k) block[k] = md5_load_le32(bytes + 4 * k);
}

// Fills a zeroed tail with count bytes, 0 to 63, and the marker when it is wanted. Whole words
// are moved as words and the last partial word is put together in a register with the marker,
// so that every word that the compression loads comes from one store: no store forwarding
// stall between the message and the compression.
inline void md5_fill_tail(unsigned char* tail, const unsigned char* source, int count,
                          bool marker) {
    const int whole = count & ~3;
    for (int k = 0; k < whole; k += 4) std::memcpy(tail + k, source + k, 4);
    std::uint32_t last = marker ? std::uint32_t{0x80} << 8 * (count & 3) : 0;
    for (int k = count - 1; k >= whole; --k) last |= std::uint32_t{source[k]} << 8 * (k - whole);
    md5_store_le32(tail + whole, last);
}

// Full blocks are read where they lie; only a short tail is copied and padded.
inline md5_block_status md5_prepare_block(std::uint32_t* block, const unsigned char* source,
                                          int count, md5_block_status previous) {
    md5_block_status status = MD5_BLOCK_FULL;
    if (count < MD5_BLOCK_BYTES) {
        // The tail buffer is the block's own 64 bytes, and the words are then assembled in
        // place: the bytes go to memory once on their way from the message to the compression.
        unsigned char* tail = reinterpret_cast<unsigned char*>(block);
        std::memset(tail, 0, MD5_BLOCK_BYTES);
        md5_fill_tail(tail, source, count, previous == MD5_BLOCK_FULL);
        status = MD5_BLOCK_PADDED;
        md5_load_block(block, tail);
    } else {
        md5_load_block(block, source);
    }
    if (count <= MD5_TAIL_LIMIT) status = MD5_BLOCK_LAST;
    return status;
}

// The 64-bit count of message bits, low word first. A size_t length covers every string that
// a 64-bit host can hold; below 2^31 bytes word 15 is just bits 29 to 31 of the length.
inline void md5_write_bit_count(std::uint32_t* block, std::size_t length) {
    const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
    block[14] = static_cast<std::uint32_t>(bits);
    block[15] = static_cast<std::uint32_t>(bits >> 32);
}

inline void md5_store_state(const std::uint32_t* state, unsigned char* digest) {
    for (int i = 0; i < 4; ++i) md5_store_le32(digest + 4 * i, state[i]);
}

}  // namespace
}  // namespace zevadavo5
