// Decryption's keystream in lanes. There each keystream chunk's seed area is a chunk of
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
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_lanes.hpp"

namespace zevadavo5 {
namespace {

// W holds the lanes; X is a word shared by every lane, for the blocks after the first.
template <typename W, typename X>
struct keystream_lane_words {
    W first[MD5_BLOCK_WORDS];
    X rest[KEYSTREAM_MAX_BLOCKS - 1][MD5_BLOCK_WORDS];
    int count;
};

template <typename W, typename X>
[[gnu::always_inline]] inline void keystream_lane_words_start(keystream_lane_words<W, X>& blocks,
                                                              const keystream& source) {
    for (std::size_t k = SEED_AREA_WORDS; k < MD5_BLOCK_WORDS; ++k)
        blocks.first[k] = W{} + source.blocks[0][k];
    for (int b = 1; b < source.count; ++b)
        for (std::size_t k = 0; k < MD5_BLOCK_WORDS; ++k)
            blocks.rest[b - 1][k] = X{} + source.blocks[b][k];
    blocks.count = source.count;
}

// The rows of a group: lane L's 16 bytes (its seed area going in, its keystream chunk coming out)
// are at 16 L, lane after lane, as chunks lie in the text, so that a row of a vector is the 16
// bytes of each of LANES_PER_ROW lanes that follow each other; each part of the word type (a
// vector) holds four rows.
template <typename V>
constexpr std::size_t LANES_PER_ROW = sizeof(V) / CIPHER_CHUNK_BYTES;

template <typename V>
constexpr std::size_t row_lane(std::size_t part, std::size_t row) {
    return part * LANE_COUNT<V> + LANES_PER_ROW<V> * row;
}

// Lane p of a row whose first lane is the seed area and whose others follow it in the text: the
// seed's words, then the next row's shifted up by them.
template <std::size_t N>
struct lanes_after_seed {
    static constexpr int index(std::size_t p) { return static_cast<int>(p < 4 ? p : N + p - 4); }
};

// Row 0 of part 0: lane 0's seed area given apart, lanes 1 .. LANES_PER_ROW - 1 from `next`.
template <typename V>
[[gnu::always_inline]] inline void lanes_row_with_seed(V& row, const unsigned char* seed_area,
                                                       const unsigned char* next) {
    V seed{};
    std::memcpy(&seed, seed_area, CIPHER_CHUNK_BYTES);
    if constexpr (LANES_PER_ROW<V> == 1) {
        row = seed;
    } else {
        V after;
        lanes_load_row(after, next);
        lanes_permute<lanes_after_seed<LANE_COUNT<V>>>(row, seed, after);
    }
}

// The group's seed areas as lane words, part P's and those of the parts after it, loaded from
// `bytes` (lane L's at bytes + 16 L), but lane 0's from seed_area when it is given apart.
template <std::size_t P, typename W>
[[gnu::always_inline]] inline void lanes_load_rows(W* first, const unsigned char* seed_area,
                                                   const unsigned char* bytes) {
    using V = lane_vector<W>;
    V rows[SEED_AREA_WORDS];
    const bool seed_apart = P == 0 && seed_area != nullptr;
    for (std::size_t r = seed_apart ? 1 : 0; r < SEED_AREA_WORDS; ++r)
        lanes_load_row(rows[r], bytes + CIPHER_CHUNK_BYTES * row_lane<V>(P, r));
    if (seed_apart) lanes_row_with_seed(rows[0], seed_area, bytes + CIPHER_CHUNK_BYTES);
    lanes_transpose(rows);
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) lane_part<P>(first[k]) = rows[k];
    if constexpr (P + 1 < lane_parts<W>::count) lanes_load_rows<P + 1>(first, seed_area, bytes);
}

// The group's keystream chunks, rows back from lane words, combined with `in` into `out`, each
// lane's 16 bytes at 16 L of both; part P and those after it.
template <std::size_t P, typename W>
[[gnu::always_inline]] inline void lanes_combine_rows(const W* state, const unsigned char* in,
                                                      unsigned char* out) {
    using V = lane_vector<W>;
    V rows[SEED_AREA_WORDS];
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) rows[k] = lane_part<P>(state[k]);
    lanes_transpose(rows);
    for (std::size_t r = 0; r < SEED_AREA_WORDS; ++r) {
        const std::size_t offset = CIPHER_CHUNK_BYTES * row_lane<V>(P, r);
        V text;
        lanes_load_row(text, in + offset);
        text ^= rows[r];
        std::memcpy(out + offset, &text, sizeof text);
    }
    if constexpr (P + 1 < lane_parts<W>::count) lanes_combine_rows<P + 1>(state, in, out);
}

// A whole group straight from the text and back; a short one through a copy of the group's size.
template <typename W>
[[gnu::always_inline]] inline void lanes_seed_areas_by_rows(W* first,
                                                            const unsigned char* seed_area,
                                                            const unsigned char* chunks,
                                                            std::size_t n) {
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    if (n == lane_count) return lanes_load_rows<0>(first, seed_area, chunks - CIPHER_CHUNK_BYTES);
    unsigned char group[CIPHER_CHUNK_BYTES * lane_count] = {};
    std::memcpy(group, seed_area, CIPHER_CHUNK_BYTES);
    std::memcpy(group + CIPHER_CHUNK_BYTES, chunks, CIPHER_CHUNK_BYTES * (n - 1));
    lanes_load_rows<0>(first, nullptr, group);
}

template <typename W>
[[gnu::always_inline]] inline void lanes_combine_by_rows(const W* state, const unsigned char* in,
                                                         unsigned char* out, std::size_t n) {
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    if (n == lane_count) return lanes_combine_rows<0>(state, in, out);
    unsigned char group[CIPHER_CHUNK_BYTES * lane_count] = {};
    std::memcpy(group, in, CIPHER_CHUNK_BYTES * n);
    lanes_combine_rows<0>(state, group, group);
    std::memcpy(out, group, CIPHER_CHUNK_BYTES * n);
}

// The seed areas of a group of n lanes, for lanes_load_words: lane 0's the seed area given, lane
// i's the chunk at chunks + 16 (i - 1).
struct keystream_seed_areas {
    const unsigned char* seed_area;
    const unsigned char* chunks;
    std::size_t filled;

    const unsigned char* lane_bytes(std::size_t i) const {
        return i == 0 ? seed_area : chunks + CIPHER_CHUNK_BYTES * (i - 1);
    }

    template <typename W>
    [[gnu::always_inline]] void load_rows(W* first) const {
        lanes_seed_areas_by_rows(first, seed_area, chunks, filled);
    }
};

// Chunks 0 .. n - 1 of in combined with lanes 0 .. n - 1 of the keystream into out.
template <typename W>
[[gnu::always_inline]] inline void lanes_combine(const W* state, const unsigned char* in,
                                                 unsigned char* out, std::size_t n) {
    if constexpr (vector_lanes<W>::value) {
        lanes_combine_by_rows(state, in, out, n);
    } else {
        std::uint32_t columns[SEED_AREA_WORDS][LANE_COUNT<W>];
        std::memcpy(columns, state, sizeof columns);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) {
                const std::size_t offset = CIPHER_CHUNK_BYTES * i + 4 * k;
                store_le32(out + offset, load_le32(in + offset) ^ columns[k][i]);
            }
    }
}

// With a plain word beside the groups (the scalar path), it is the last lane: the groups through
// their own loading and combining, the word apart. Through columns of all three lanes instead,
// decryption with a 16-byte key took 9 % longer there.
template <std::size_t Count, typename G>
[[gnu::always_inline]] inline void lanes_load_words(lanes_with_word<G>* first,
                                                    const keystream_seed_areas& areas) {
    constexpr std::size_t group_lanes = LANE_COUNT<G>;
    G groups[Count];
    keystream_seed_areas in_groups = areas;
    if (in_groups.filled > group_lanes) in_groups.filled = group_lanes;
    lanes_load_words<Count>(groups, in_groups);
    for (std::size_t k = 0; k < Count; ++k) {
        first[k].groups = groups[k];
        first[k].word =
            areas.filled > group_lanes ? load_le32(areas.lane_bytes(group_lanes) + 4 * k) : 0;
    }
}

template <typename G>
[[gnu::always_inline]] inline void lanes_combine(const lanes_with_word<G>* state,
                                                 const unsigned char* in, unsigned char* out,
                                                 std::size_t n) {
    constexpr std::size_t group_lanes = LANE_COUNT<G>;
    G groups[SEED_AREA_WORDS];
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) groups[k] = state[k].groups;
    lanes_combine(groups, in, out, n < group_lanes ? n : group_lanes);
    if (n > group_lanes)
        for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) {
            const std::size_t offset = CIPHER_CHUNK_BYTES * group_lanes + 4 * k;
            store_le32(out + offset, load_le32(in + offset) ^ state[k].word);
        }
}

// Decrypts whole chunks of in into out, a group of them at a time, while at least two are left;
// returns how many it decrypted. seed_area is the first chunk's on entry and the last decrypted
// chunk's cyphertext on return. Each group's cyphertext is read before its output is written, so
// in and out may be the same area.
template <typename W, typename X, typename Form>
[[gnu::always_inline]] inline std::size_t decrypt_lanes_run(const keystream& source,
                                                            std::uint32_t* seed_area,
                                                            const unsigned char* in,
                                                            std::size_t chunks,
                                                            unsigned char* out) {
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    if (chunks < 2) return 0;
    // A local copy, as bytes: stores through out could alias the caller's, and every group reads
    // it.
    unsigned char seed[CIPHER_CHUNK_BYTES];
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) store_le32(seed + 4 * k, seed_area[k]);
    keystream_lane_words<W, X> blocks;
    keystream_lane_words_start(blocks, source);
    std::size_t j = 0;
    while (chunks - j >= 2) {
        const std::size_t n = chunks - j < lane_count ? chunks - j : lane_count;
        const unsigned char* group_in = in + CIPHER_CHUNK_BYTES * j;
        lanes_load_words<SEED_AREA_WORDS>(blocks.first, keystream_seed_areas{seed, group_in, n});
        W state[MD5_STATE_WORDS];
        md5_start(state);
        md5_absorb_words<Form>(state, blocks.first);
        for (int b = 1; b < blocks.count; ++b) md5_absorb_words<Form>(state, blocks.rest[b - 1]);
        // The next group's seed area, read before out may overwrite it.
        std::memcpy(seed, group_in + CIPHER_CHUNK_BYTES * (n - 1), CIPHER_CHUNK_BYTES);
        lanes_combine(state, group_in, out + CIPHER_CHUNK_BYTES * j, n);
        j += n;
    }
    for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) seed_area[k] = load_le32(seed + 4 * k);
    return j;
}

struct decrypt_lanes_kernel {
    template <typename W, typename X, typename Form>
    [[gnu::always_inline]] static std::size_t run(const keystream& source, std::uint32_t* seed_area,
                                                  const unsigned char* in, std::size_t chunks,
                                                  unsigned char* out) {
        return decrypt_lanes_run<W, X, Form>(source, seed_area, in, chunks, out);
    }
};

// decrypt_lanes_run on the path given.
inline std::size_t decrypt_lanes(lane_path path, const keystream& source, std::uint32_t* seed_area,
                                 const unsigned char* in, std::size_t chunks, unsigned char* out) {
    return lane_path_run<decrypt_lanes_kernel>(path, source, seed_area, in, chunks, out);
}

}  // namespace
}  // namespace zevadavo5
