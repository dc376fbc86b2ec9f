// Word types for md5_compress that carry independent messages, one in each lane: vectors of the
// GCC and Clang extensions, and several words or vectors side by side, as independent chains that
// the processor interleaves to hide the latency of each step. A lane's words lie one after
// another in lane order, so a word type can be filled from and stored to an array of words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "md5/md5_compress.hpp"

namespace zevadavo5 {
namespace {

typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));

template <typename W>
constexpr std::size_t LANE_COUNT = sizeof(W) / sizeof(std::uint32_t);

// Vectors go by reference in these helpers, as in the compression: a vector passed or returned
// by value in a function compiled for another target changes the calling convention.

// out = the lanes of a and b picked by index, 0 .. n - 1 for a's, n .. 2n - 1 for b's. GCC
// before 12 has no __builtin_shufflevector; its __builtin_shuffle takes the indices as a vector.
template <int... I, typename V>
[[gnu::always_inline]] inline void lanes_shuffle(V& out, const V& a, const V& b) {
    static_assert(sizeof...(I) == LANE_COUNT<V>, "one index a lane");
#if defined(__clang__) || __GNUC__ >= 12
    out = __builtin_shufflevector(a, b, I...);
#else
    out = __builtin_shuffle(a, b, V{static_cast<std::uint32_t>(I)...});
#endif
}

// A vector of twice the lanes from two halves, and its halves back.
template <typename V, typename H>
[[gnu::always_inline]] inline void lanes_join(V& v, const H& low, const H& high) {
    static_assert(sizeof(V) == 2 * sizeof(H), "two halves");
    std::memcpy(&v, &low, sizeof low);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof low, &high, sizeof high);
}

// Two words or vectors side by side, each operator applied to both: two independent chains.
// Named members rather than an array, so that the compiler keeps them apart from the start.
template <typename E>
struct lane_pair {
    E low;
    E high;
};

#define ZEVADAVO5_LANE_PAIR_OPERATOR(op)                                            \
    template <typename E>                                                           \
    [[gnu::always_inline]] inline lane_pair<E> operator op(const lane_pair<E>& a,   \
                                                           const lane_pair<E>& b) { \
        return {a.low op b.low, a.high op b.high};                                  \
    }
ZEVADAVO5_LANE_PAIR_OPERATOR(+)
ZEVADAVO5_LANE_PAIR_OPERATOR(^)
ZEVADAVO5_LANE_PAIR_OPERATOR(&)
ZEVADAVO5_LANE_PAIR_OPERATOR(|)
#undef ZEVADAVO5_LANE_PAIR_OPERATOR

// A word or vector shared by both: a message word or constant the same in every lane.
template <typename E, typename S>
[[gnu::always_inline]] inline lane_pair<E> operator+(const lane_pair<E>& a, const S& b) {
    return {a.low + b, a.high + b};
}

template <typename E>
[[gnu::always_inline]] inline lane_pair<E>& operator+=(lane_pair<E>& a, const lane_pair<E>& b) {
    return a = a + b;
}

template <typename E>
[[gnu::always_inline]] inline lane_pair<E> operator~(const lane_pair<E>& a) {
    return {~a.low, ~a.high};
}

template <typename E>
[[gnu::always_inline]] inline lane_pair<E> operator<<(const lane_pair<E>& a, int s) {
    return {a.low << s, a.high << s};
}

template <typename E>
[[gnu::always_inline]] inline lane_pair<E> operator>>(const lane_pair<E>& a, int s) {
    return {a.low >> s, a.high >> s};
}

template <typename E>
[[gnu::always_inline]] inline lane_pair<E> md5_barrier(const lane_pair<E>& x) {
    lane_pair<E> a = x;
    md5_hide(a.low);
    md5_hide(a.high);
    return a;
}

template <typename W>
struct vector_lanes : std::false_type {};
template <typename V>
struct vector_lanes<lane_pair<V>> : std::bool_constant<(sizeof(V) > sizeof(std::uint32_t))> {};

// Vectors move a lane's 16 bytes at once, which holds their words in lane order only on a
// little-endian host: rows of four words are turned into columns, within each 128-bit half,
// and back by the same shuffles.
template <typename V>
[[gnu::always_inline]] inline void lanes_transpose(V* v) {
    static_assert(LANE_COUNT<V> > 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "vector lanes are little-endian");
    V t0, t1, t2, t3;
    if constexpr (LANE_COUNT<V> == 4) {
        lanes_shuffle<0, 4, 1, 5>(t0, v[0], v[1]);
        lanes_shuffle<2, 6, 3, 7>(t1, v[0], v[1]);
        lanes_shuffle<0, 4, 1, 5>(t2, v[2], v[3]);
        lanes_shuffle<2, 6, 3, 7>(t3, v[2], v[3]);
        lanes_shuffle<0, 1, 4, 5>(v[0], t0, t2);
        lanes_shuffle<2, 3, 6, 7>(v[1], t0, t2);
        lanes_shuffle<0, 1, 4, 5>(v[2], t1, t3);
        lanes_shuffle<2, 3, 6, 7>(v[3], t1, t3);
    } else {
        lanes_shuffle<0, 8, 1, 9, 4, 12, 5, 13>(t0, v[0], v[1]);
        lanes_shuffle<2, 10, 3, 11, 6, 14, 7, 15>(t1, v[0], v[1]);
        lanes_shuffle<0, 8, 1, 9, 4, 12, 5, 13>(t2, v[2], v[3]);
        lanes_shuffle<2, 10, 3, 11, 6, 14, 7, 15>(t3, v[2], v[3]);
        lanes_shuffle<0, 1, 8, 9, 4, 5, 12, 13>(v[0], t0, t2);
        lanes_shuffle<2, 3, 10, 11, 6, 7, 14, 15>(v[1], t0, t2);
        lanes_shuffle<0, 1, 8, 9, 4, 5, 12, 13>(v[2], t1, t3);
        lanes_shuffle<2, 3, 10, 11, 6, 7, 14, 15>(v[3], t1, t3);
    }
}

// Vector row r holds lane r, and lane r + 4 in its upper half when it has one.
template <typename V>
[[gnu::always_inline]] inline void lanes_to_rows(V* rows, const u32x4* lane) {
    for (int r = 0; r < 4; ++r) {
        if constexpr (LANE_COUNT<V> == 4) {
            rows[r] = lane[r];
        } else {
            lanes_join(rows[r], lane[r], lane[r + 4]);
        }
    }
}

template <typename V>
[[gnu::always_inline]] inline void lanes_from_rows(const V* rows, u32x4* lane) {
    for (int r = 0; r < 4; ++r) {
        if constexpr (LANE_COUNT<V> == 4) {
            lane[r] = rows[r];
        } else {
            lanes_split(rows[r], lane[r], lane[r + 4]);
        }
    }
}

// Four consecutive words of every lane, lane i's at lane[i], as four lane words, and back: the
// lanes of each half of the pair turned from rows into columns.
template <typename V>
[[gnu::always_inline]] inline void lanes_gather4(lane_pair<V>* words, const u32x4* lane) {
    V low[4];
    V high[4];
    lanes_to_rows(low, lane);
    lanes_to_rows(high, lane + LANE_COUNT<V>);
    lanes_transpose(low);
    lanes_transpose(high);
    for (std::size_t k = 0; k < 4; ++k) words[k] = {low[k], high[k]};
}

template <typename V>
[[gnu::always_inline]] inline void lanes_scatter4(const lane_pair<V>* words, u32x4* lane) {
    V low[4];
    V high[4];
    for (std::size_t k = 0; k < 4; ++k) {
        low[k] = words[k].low;
        high[k] = words[k].high;
    }
    lanes_transpose(low);
    lanes_transpose(high);
    lanes_from_rows(low, lane);
    lanes_from_rows(high, lane + LANE_COUNT<V>);
}

// A vector's worth of words from memory of any alignment, in one load: copied byte by byte, a
// wide vector could reach the processor as two narrow stores and one wide load, which waits.
template <typename V>
[[gnu::always_inline]] inline void lanes_load_row(V& row, const unsigned char* bytes) {
    typedef V unaligned __attribute__((aligned(1)));
    row = *reinterpret_cast<const unaligned*>(bytes);
}

// Rows of n words, row i lane i's, into n columns, column k word k of every lane, n the vector's
// lane count: for eight lanes, the four-lane transposition in each half of rows 0 to 3 and of rows
// 4 to 7, then their halves joined across.
template <typename V>
[[gnu::always_inline]] inline void lanes_square_transpose(V* rows) {
    if constexpr (LANE_COUNT<V> == 4) {
        lanes_transpose(rows);
    } else {
        static_assert(LANE_COUNT<V> == 8, "four or eight lanes");
        lanes_transpose(rows);
        lanes_transpose(rows + 4);
        V columns[8];
        for (int k = 0; k < 4; ++k) {
            lanes_shuffle<0, 1, 2, 3, 8, 9, 10, 11>(columns[k], rows[k], rows[k + 4]);
            lanes_shuffle<4, 5, 6, 7, 12, 13, 14, 15>(columns[k + 4], rows[k], rows[k + 4]);
        }
        for (int k = 0; k < 8; ++k) rows[k] = columns[k];
    }
}

// Lane i's words of an array of lane words, one word of each: written and read as the lane's own
// 32-bit words, in whichever byte order the host keeps them.
template <typename W>
inline void lane_words_set(W* words, std::size_t lane, const std::uint32_t* values, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        std::memcpy(reinterpret_cast<unsigned char*>(words + k) + 4 * lane, values + k, 4);
}

template <typename W>
inline void lane_words_get(const W* words, std::size_t lane, std::uint32_t* values, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        std::memcpy(values + k, reinterpret_cast<const unsigned char*>(words + k) + 4 * lane, 4);
}

// Groups of lanes and one chain of words beside them, as one more lane, each operator applied to
// both: more independent work for the processor to interleave with the groups' steps.
template <typename G>
struct lanes_with_chain {
    G groups;
    std::uint32_t chain;
};

template <typename G>
constexpr std::size_t LANE_COUNT<lanes_with_chain<G>> = LANE_COUNT<G> + 1;

#define ZEVADAVO5_LANES_WITH_CHAIN_OPERATOR(op)                                                   \
    template <typename G>                                                                         \
    [[gnu::always_inline]] inline lanes_with_chain<G> operator op(const lanes_with_chain<G>& a,   \
                                                                  const lanes_with_chain<G>& b) { \
        return {a.groups op b.groups, a.chain op b.chain};                                        \
    }
ZEVADAVO5_LANES_WITH_CHAIN_OPERATOR(+)
ZEVADAVO5_LANES_WITH_CHAIN_OPERATOR(^)
ZEVADAVO5_LANES_WITH_CHAIN_OPERATOR(&)
ZEVADAVO5_LANES_WITH_CHAIN_OPERATOR(|)
#undef ZEVADAVO5_LANES_WITH_CHAIN_OPERATOR

// A constant the same in every lane.
template <typename G>
[[gnu::always_inline]] inline lanes_with_chain<G> operator+(const lanes_with_chain<G>& a,
                                                            std::uint32_t b) {
    return {a.groups + b, a.chain + b};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_chain<G>& operator+=(lanes_with_chain<G>& a,
                                                              const lanes_with_chain<G>& b) {
    return a = a + b;
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_chain<G> operator~(const lanes_with_chain<G>& a) {
    return {~a.groups, ~a.chain};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_chain<G> operator<<(const lanes_with_chain<G>& a, int s) {
    return {a.groups << s, a.chain << s};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_chain<G> operator>>(const lanes_with_chain<G>& a, int s) {
    return {a.groups >> s, a.chain >> s};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_chain<G> md5_barrier(const lanes_with_chain<G>& x) {
    return {md5_barrier(x.groups), md5_barrier(x.chain)};
}

}  // namespace
}  // namespace zevadavo5
