// Decryption's keystream in lanes. There each keystream block's seed area is a chunk of
// cyphertext already in hand, so the digests of a group of chunks are independent and run in
// the lanes of one word type: only the first four words differ from lane to lane; the key's
// words and the padding are the same in every lane, made into lane words once per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bytes/le32.hpp"
#include "cipher/keystream.hpp"
#include "md5/md5.hpp"
#include "md5/md5_lanes.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define ZEVADAVO5_X86 1
#endif

namespace zevadavo5 {
namespace {

// W holds the lanes; X is a word shared by every lane, for the blocks after the first.
template <typename W, typename X>
struct keystream_lanes {
    W first[MD5_BLOCK_WORDS];
    X rest[KEYSTREAM_MAX_BLOCKS - 1][MD5_BLOCK_WORDS];
    int count;
};

template <typename W, typename X>
[[gnu::always_inline]] inline void keystream_lanes_start(keystream_lanes<W, X>& lanes,
                                                         const keystream& key) {
    for (std::size_t k = SEED_AREA_WORDS; k < MD5_BLOCK_WORDS; ++k)
        lanes.first[k] = W{} + key.blocks[0][k];
    for (int b = 1; b < key.count; ++b)
        for (std::size_t k = 0; k < MD5_BLOCK_WORDS; ++k)
            lanes.rest[b - 1][k] = X{} + key.blocks[b][k];
    lanes.count = key.count;
}

template <typename W>
struct vector_lanes : std::false_type {};
template <typename V>
struct vector_lanes<lane_pair<V>> : std::bool_constant<(sizeof(V) > sizeof(std::uint32_t))> {};

#ifdef ZEVADAVO5_X86
// Vectors (x86: little-endian) move a lane's 16 bytes at once: rows of four words are turned
// into columns, within each 128-bit half, and back by the same shuffles.
template <typename V>
[[gnu::always_inline]] inline void lanes_transpose(V* v) {
    if constexpr (LANE_COUNT<V> == 4) {
        const V t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
        const V t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
        const V t3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
        v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        v[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        v[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else {
        const V t0 = __builtin_shufflevector(v[0], v[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const V t1 = __builtin_shufflevector(v[0], v[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const V t2 = __builtin_shufflevector(v[2], v[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const V t3 = __builtin_shufflevector(v[2], v[3], 2, 10, 3, 11, 6, 14, 7, 15);
        v[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        v[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        v[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        v[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Vector row r holds lane r, and lane r + 4 in its upper half when it has one.
template <typename V>
[[gnu::always_inline]] inline void lanes_to_rows(V* rows, const u32x4* lane) {
    for (int r = 0; r < 4; ++r) {
        if constexpr (LANE_COUNT<V> == 4) {
            rows[r] = lane[r];
        } else {
            rows[r] = __builtin_shufflevector(lane[r], lane[r + 4], 0, 1, 2, 3, 4, 5, 6, 7);
        }
    }
}

template <typename V>
[[gnu::always_inline]] inline void lanes_from_rows(const V* rows, u32x4* lane) {
    for (int r = 0; r < 4; ++r) {
        if constexpr (LANE_COUNT<V> == 4) {
            lane[r] = rows[r];
        } else {
            lane[r] = __builtin_shufflevector(rows[r], rows[r], 0, 1, 2, 3);
            lane[r + 4] = __builtin_shufflevector(rows[r], rows[r], 4, 5, 6, 7);
        }
    }
}

template <typename V>
[[gnu::always_inline]] inline void lanes_heads_by_rows(lane_pair<V>* first,
                                                       const std::uint32_t* seed_area,
                                                       const unsigned char* heads, std::size_t n) {
    constexpr std::size_t per_part = LANE_COUNT<V>;
    u32x4 lane[2 * per_part] = {};
    std::memcpy(&lane[0], seed_area, CIPHER_BLOCK_BYTES);
    for (std::size_t i = 1; i < n; ++i)
        std::memcpy(&lane[i], heads + CIPHER_BLOCK_BYTES * (i - 1), CIPHER_BLOCK_BYTES);
    V low[SEED_AREA_WORDS];
    V high[SEED_AREA_WORDS];
    lanes_to_rows(low, lane);
    lanes_to_rows(high, lane + per_part);
    lanes_transpose(low);
    lanes_transpose(high);
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) first[k] = {low[k], high[k]};
}

template <typename V>
[[gnu::always_inline]] inline void lanes_combine_by_rows(const lane_pair<V>* state,
                                                         const unsigned char* in,
                                                         unsigned char* out, std::size_t whole,
                                                         std::size_t n, unsigned char* pad) {
    constexpr std::size_t per_part = LANE_COUNT<V>;
    u32x4 lane[2 * per_part];
    V low[SEED_AREA_WORDS];
    V high[SEED_AREA_WORDS];
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) {
        low[k] = state[k].low;
        high[k] = state[k].high;
    }
    lanes_transpose(low);
    lanes_transpose(high);
    lanes_from_rows(low, lane);
    lanes_from_rows(high, lane + per_part);
    for (std::size_t i = 0; i < whole; ++i) {
        u32x4 text;
        std::memcpy(&text, in + CIPHER_BLOCK_BYTES * i, CIPHER_BLOCK_BYTES);
        text ^= lane[i];
        std::memcpy(out + CIPHER_BLOCK_BYTES * i, &text, CIPHER_BLOCK_BYTES);
    }
    if (whole < n) std::memcpy(pad, &lane[n - 1], CIPHER_BLOCK_BYTES);
}
#endif

// Lane i's seed area is row i: lane 0's the seed area given, lane i's the 16 bytes at
// heads + 16 (i - 1); rows from n on are not read. Words go through an array of lane words.
template <typename W>
[[gnu::always_inline]] inline void lanes_heads(W* first, const std::uint32_t* seed_area,
                                               const unsigned char* heads, std::size_t n) {
#ifdef ZEVADAVO5_X86
    if constexpr (vector_lanes<W>::value) return lanes_heads_by_rows(first, seed_area, heads, n);
#endif
    std::uint32_t columns[SEED_AREA_WORDS][LANE_COUNT<W>] = {};
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) columns[k][0] = seed_area[k];
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k)
            columns[k][i] = load_le32(heads + CIPHER_BLOCK_BYTES * (i - 1) + 4 * k);
    std::memcpy(first, columns, sizeof columns);
}

// Chunks 0 .. whole - 1 of in combined with lanes 0 .. whole - 1 of the keystream into out,
// and lane n - 1 stored to pad when it is a partial chunk's.
template <typename W>
[[gnu::always_inline]] inline void lanes_combine(const W* state, const unsigned char* in,
                                                 unsigned char* out, std::size_t whole,
                                                 std::size_t n, unsigned char* pad) {
#ifdef ZEVADAVO5_X86
    if constexpr (vector_lanes<W>::value)
        return lanes_combine_by_rows(state, in, out, whole, n, pad);
#endif
    std::uint32_t columns[SEED_AREA_WORDS][LANE_COUNT<W>];
    std::memcpy(columns, state, sizeof columns);
    for (std::size_t i = 0; i < whole; ++i)
        for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) {
            const std::size_t at = CIPHER_BLOCK_BYTES * i + 4 * k;
            store_le32(out + at, load_le32(in + at) ^ columns[k][i]);
        }
    if (whole < n)
        for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k)
            store_le32(pad + 4 * k, columns[k][n - 1]);
}

// Decrypts in[0 .. length) but for a last partial chunk, whose keystream block goes to pad.
// seed_area is the first chunk's on entry, the last whole chunk of cyphertext on return. Each
// group's cyphertext is read before its output is written, so in and out may be the same area.
template <typename W, typename X>
[[gnu::always_inline]] inline void decrypt_lanes_run(const keystream& key, std::uint32_t* seed_area,
                                                     const unsigned char* in, std::size_t length,
                                                     unsigned char* out, unsigned char* pad) {
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    const std::size_t whole = length / CIPHER_BLOCK_BYTES;
    const std::size_t blocks = (length + CIPHER_BLOCK_BYTES - 1) / CIPHER_BLOCK_BYTES;
    // A local copy: stores through out could alias the caller's, and every group reads it.
    std::uint32_t seed[SEED_AREA_WORDS];
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) seed[k] = seed_area[k];
    keystream_lanes<W, X> lanes;
    if (blocks > 1) keystream_lanes_start(lanes, key);
    for (std::size_t j = 0; j < blocks; j += lane_count) {
        const std::size_t n = blocks - j < lane_count ? blocks - j : lane_count;
        const std::size_t done = j + n < whole ? j + n : whole;
        const unsigned char* group_in = in + CIPHER_BLOCK_BYTES * j;
        if (n == 1) {
            // One digest alone: the chain of one word is the shortest.
            std::uint32_t words[SEED_AREA_WORDS];
            keystream_next(key, seed, words);
            if (done == j) {
                md5_store_state(words, pad);
                break;
            }
            for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) {
                seed[k] = load_le32(group_in + 4 * k);
                store_le32(out + CIPHER_BLOCK_BYTES * j + 4 * k, words[k] ^ seed[k]);
            }
            continue;
        }
        lanes_heads(lanes.first, seed, group_in, n);
        W state[MD5_STATE_WORDS];
        md5_start(state);
        md5_absorb_words(state, lanes.first);
        for (int b = 1; b < lanes.count; ++b) md5_absorb_words(state, lanes.rest[b - 1]);
        // The next group's seed area, read before out may overwrite it.
        if (done > j)
            for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k)
                seed[k] = load_le32(in + CIPHER_BLOCK_BYTES * (done - 1) + 4 * k);
        lanes_combine(state, group_in, out + CIPHER_BLOCK_BYTES * j, done - j, n, pad);
    }
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) seed_area[k] = seed[k];
}

// The paths, each compiled for its processor; two groups side by side hide a step's latency.
[[gnu::noinline]] inline void decrypt_lanes_portable(const keystream& key, std::uint32_t* seed_area,
                                                     const unsigned char* in, std::size_t length,
                                                     unsigned char* out, unsigned char* pad) {
    decrypt_lanes_run<lane_pair<std::uint32_t>, std::uint32_t>(key, seed_area, in, length, out,
                                                               pad);
}

#ifdef ZEVADAVO5_X86
[[gnu::target("sse2"), gnu::noinline]] inline void decrypt_lanes_sse2(
    const keystream& key, std::uint32_t* seed_area, const unsigned char* in, std::size_t length,
    unsigned char* out, unsigned char* pad) {
    decrypt_lanes_run<lane_pair<u32x4>, u32x4>(key, seed_area, in, length, out, pad);
}

[[gnu::target("avx2"), gnu::noinline]] inline void decrypt_lanes_avx2(
    const keystream& key, std::uint32_t* seed_area, const unsigned char* in, std::size_t length,
    unsigned char* out, unsigned char* pad) {
    decrypt_lanes_run<lane_pair<u32x8>, u32x8>(key, seed_area, in, length, out, pad);
}
#endif

// The path for this call: the one the build pins, else the best the processor has, asked each
// time, as the module keeps nothing between calls.
inline void decrypt_lanes(const keystream& key, std::uint32_t* seed_area, const unsigned char* in,
                          std::size_t length, unsigned char* out, unsigned char* pad) {
#if defined(ZEVADAVO5_SIMD_SCALAR) || !defined(ZEVADAVO5_X86)
    decrypt_lanes_portable(key, seed_area, in, length, out, pad);
#elif defined(ZEVADAVO5_SIMD_SSE2)
    decrypt_lanes_sse2(key, seed_area, in, length, out, pad);
#elif defined(ZEVADAVO5_SIMD_AVX2)
    decrypt_lanes_avx2(key, seed_area, in, length, out, pad);
#else
    if (__builtin_cpu_supports("avx2")) {
        decrypt_lanes_avx2(key, seed_area, in, length, out, pad);
    } else if (__builtin_cpu_supports("sse2")) {
        decrypt_lanes_sse2(key, seed_area, in, length, out, pad);
    } else {
        decrypt_lanes_portable(key, seed_area, in, length, out, pad);
    }
#endif
}

}  // namespace
}  // namespace zevadavo5
