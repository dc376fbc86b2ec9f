// Word types for md5_compress that carry independent messages, one in each lane: vectors of the
// GCC and Clang extensions, and several words or vectors side by side, as independent dependency
// chains that the processor interleaves to hide the latency of each step. A lane's words lie one
// after another in lane order, so a word type can be filled from and stored to an array of words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "bytes/le32.hpp"
#include "bytes/vector_shuffle.hpp"
#include "md5/md5_compress.hpp"

namespace zevadavo5 {
namespace {

typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));
typedef std::uint32_t u32x16 __attribute__((vector_size(64)));

template <typename W>
constexpr std::size_t LANE_COUNT = sizeof(W) / sizeof(std::uint32_t);

// Vectors go by reference in these helpers, as in the compression: a vector passed or returned
// by value in a function compiled for another target changes the calling convention.

// Two words or vectors side by side, each operator applied to both: two dependency chains.
// Named members rather than an array, so that the compiler keeps them apart from the start.
template <typename E>
struct lane_pair {
    E low;
    E high;
};

// The operators of a type of two parts, each applied to both parts.
#define ZEVADAVO5_TWO_PARTS_OPERATOR(type, first, second, op)                               \
    template <typename E>                                                                   \
    [[gnu::always_inline]] inline type<E> operator op(const type<E>& a, const type<E>& b) { \
        return {a.first op b.first, a.second op b.second};                                  \
    }
#define ZEVADAVO5_TWO_PARTS_OPERATORS(type, first, second) \
    ZEVADAVO5_TWO_PARTS_OPERATOR(type, first, second, +)   \
    ZEVADAVO5_TWO_PARTS_OPERATOR(type, first, second, ^)   \
    ZEVADAVO5_TWO_PARTS_OPERATOR(type, first, second, &)   \
    ZEVADAVO5_TWO_PARTS_OPERATOR(type, first, second, |)
ZEVADAVO5_TWO_PARTS_OPERATORS(lane_pair, low, high)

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

template <typename Form, typename E>
[[gnu::always_inline]] inline void md5_hide(lane_pair<E>& x) {
    md5_hide<Form>(x.low);
    md5_hide<Form>(x.high);
}

template <int T, typename E>
[[gnu::always_inline]] inline void md5_ternary_to(lane_pair<E>& d, const lane_pair<E>& b,
                                                  const lane_pair<E>& c) {
    md5_ternary_to<T>(d.low, b.low, c.low);
    md5_ternary_to<T>(d.high, b.high, c.high);
}

// The vectors a word type is made of: a word or vector itself, or a pair of pairs ... of them,
// which lie one after another, part 0 first.
template <typename W>
struct lane_parts {
    typedef W vector;
    static constexpr std::size_t count = 1;
};
template <typename E>
struct lane_parts<lane_pair<E>> {
    typedef typename lane_parts<E>::vector vector;
    static constexpr std::size_t count = 2 * lane_parts<E>::count;
};

template <typename W>
using lane_vector = typename lane_parts<W>::vector;

// Part P of w, const where w is.
template <std::size_t P, typename W>
[[gnu::always_inline]] inline auto& lane_part(W& w) {
    typedef std::remove_const_t<W> U;
    if constexpr (lane_parts<U>::count == 1) {
        return w;
    } else {
        constexpr std::size_t half = lane_parts<U>::count / 2;
        if constexpr (P < half) {
            return lane_part<P>(w.low);
        } else {
            return lane_part<P - half>(w.high);
        }
    }
}

// Word types of vectors, which load and store rows of a lane's words at once.
template <typename W>
struct vector_lanes : std::bool_constant<(!std::is_class<lane_vector<W>>::value &&
                                          sizeof(lane_vector<W>) > sizeof(std::uint32_t))> {};

// Vectors move a lane's 16 bytes at once, which holds their words in lane order only on a
// little-endian host: rows of four words are turned into columns, within each 128-bit block,
// and back by the same shuffles. The shuffles' indices for lane p of a vector of N lanes: in
// the first step, words 0 and 1 (or 2 and 3) of the two rows' block interleaved; in the second,
// pairs of words.
template <std::size_t N, std::size_t High>
struct lanes_interleave_words {
    static constexpr int index(std::size_t p) {
        return static_cast<int>((p & ~std::size_t{3}) + 2 * High + (p & 3) / 2 + (p & 1) * N);
    }
};

template <std::size_t N, std::size_t High>
struct lanes_interleave_pairs {
    static constexpr int index(std::size_t p) {
        return static_cast<int>((p & ~std::size_t{3}) + 2 * High + (p & 1) + (p & 2) / 2 * N);
    }
};

// Blocks of S lanes exchanged between two rows: the low row keeps its blocks with S clear in p
// and takes the high row's in place of the others; the high row the opposite.
template <std::size_t N, std::size_t S, std::size_t High>
struct lanes_exchange_blocks {
    static constexpr int index(std::size_t p) {
        return static_cast<int>(High ? ((p & S) ? N + p : p + S) : ((p & S) ? N + p - S : p));
    }
};

template <typename Index, typename V, std::size_t... P>
[[gnu::always_inline]] inline void lanes_permute(V& out, const V& a, const V& b,
                                                 std::index_sequence<P...>) {
    vector_shuffle<Index::index(P)...>(out, a, b);
}

template <typename Index, typename V>
[[gnu::always_inline]] inline void lanes_permute(V& out, const V& a, const V& b) {
    lanes_permute<Index>(out, a, b, std::make_index_sequence<LANE_COUNT<V>>{});
}

template <typename V>
[[gnu::always_inline]] inline void lanes_transpose(V* v) {
    constexpr std::size_t n = LANE_COUNT<V>;
    static_assert(n % 4 == 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "vector lanes are little-endian, of 128-bit blocks");
    V t0, t1, t2, t3;
    lanes_permute<lanes_interleave_words<n, 0>>(t0, v[0], v[1]);
    lanes_permute<lanes_interleave_words<n, 1>>(t1, v[0], v[1]);
    lanes_permute<lanes_interleave_words<n, 0>>(t2, v[2], v[3]);
    lanes_permute<lanes_interleave_words<n, 1>>(t3, v[2], v[3]);
    lanes_permute<lanes_interleave_pairs<n, 0>>(v[0], t0, t2);
    lanes_permute<lanes_interleave_pairs<n, 1>>(v[1], t0, t2);
    lanes_permute<lanes_interleave_pairs<n, 0>>(v[2], t1, t3);
    lanes_permute<lanes_interleave_pairs<n, 1>>(v[3], t1, t3);
}

// A vector's worth of words from memory of any alignment, in one load: copied byte by byte, a
// wide vector could reach the processor as two narrow stores and one wide load, which waits.
template <typename V>
[[gnu::always_inline]] inline void lanes_load_row(V& row, const unsigned char* bytes) {
    typedef V unaligned __attribute__((aligned(1)));
    row = *reinterpret_cast<const unaligned*>(bytes);
}

// Rows of n words, row i lane i's, into n columns, column k word k of every lane, n the vector's
// lane count: the four-lane transposition in each 128-bit block of each four rows, then the
// blocks themselves transposed by halving: blocks of n / 2 lanes exchanged between rows r and
// r + n / 2, then blocks of n / 4 between rows r and r + n / 4, down to blocks of four lanes.
template <std::size_t S, typename V>
[[gnu::always_inline]] inline void lanes_exchange(V* rows) {
    constexpr std::size_t n = LANE_COUNT<V>;
    if constexpr (S >= 4) {
        for (std::size_t r = 0; r < n; ++r) {
            if (r & S) continue;
            const V low = rows[r];
            lanes_permute<lanes_exchange_blocks<n, S, 0>>(rows[r], low, rows[r + S]);
            lanes_permute<lanes_exchange_blocks<n, S, 1>>(rows[r + S], low, rows[r + S]);
        }
        lanes_exchange<S / 2>(rows);
    }
}

template <typename V>
[[gnu::always_inline]] inline void lanes_square_transpose(V* rows) {
    constexpr std::size_t n = LANE_COUNT<V>;
    static_assert(n >= 4 && (n & (n - 1)) == 0, "a power of two lanes, at least four");
    for (std::size_t r = 0; r < n; r += 4) lanes_transpose(rows + r);
    lanes_exchange<n / 2>(rows);
}

// Count words of every lane into an array of lane words, for md5_many's blocks and for the
// keystream's seed areas alike: a vector word type through its kernel's own rows
// (layout.load_rows), others column by column, word k of lane i from layout.lane_bytes(i) + 4 k
// for the layout's first `filled` lanes, the others zero.
template <std::size_t Count, typename W, typename Layout>
[[gnu::always_inline]] inline void lanes_load_words(W* words, const Layout& layout) {
    if constexpr (vector_lanes<W>::value) {
        layout.load_rows(words);
    } else {
        std::uint32_t columns[Count][LANE_COUNT<W>] = {};
        for (std::size_t i = 0; i < layout.filled; ++i)
            for (std::size_t k = 0; k < Count; ++k)
                columns[k][i] = load_le32(layout.lane_bytes(i) + 4 * k);
        std::memcpy(words, columns, sizeof columns);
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

// Groups of lanes and one plain word beside them, one more lane, each operator applied to both:
// more independent work for the processor to interleave with the groups' steps.
template <typename G>
struct lanes_with_word {
    G groups;
    std::uint32_t word;
};

template <typename G>
constexpr std::size_t LANE_COUNT<lanes_with_word<G>> = LANE_COUNT<G> + 1;

ZEVADAVO5_TWO_PARTS_OPERATORS(lanes_with_word, groups, word)
#undef ZEVADAVO5_TWO_PARTS_OPERATORS
#undef ZEVADAVO5_TWO_PARTS_OPERATOR

// A constant the same in every lane.
template <typename G>
[[gnu::always_inline]] inline lanes_with_word<G> operator+(const lanes_with_word<G>& a,
                                                           std::uint32_t b) {
    return {a.groups + b, a.word + b};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_word<G>& operator+=(lanes_with_word<G>& a,
                                                             const lanes_with_word<G>& b) {
    return a = a + b;
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_word<G> operator~(const lanes_with_word<G>& a) {
    return {~a.groups, ~a.word};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_word<G> operator<<(const lanes_with_word<G>& a, int s) {
    return {a.groups << s, a.word << s};
}

template <typename G>
[[gnu::always_inline]] inline lanes_with_word<G> operator>>(const lanes_with_word<G>& a, int s) {
    return {a.groups >> s, a.word >> s};
}

template <typename Form, typename G>
[[gnu::always_inline]] inline void md5_hide(lanes_with_word<G>& x) {
    md5_hide<Form>(x.groups);
    md5_hide<Form>(x.word);
}

}  // namespace
}  // namespace zevadavo5
