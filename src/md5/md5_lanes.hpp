// Word types for md5_compress that carry independent messages, one in each lane: vectors of the
// GCC and Clang extensions, and several words or vectors side by side, as independent chains that
// the processor interleaves to hide the latency of each step. A lane's words lie one after
// another in lane order, so a word type can be filled from and stored to an array of words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// A vector of twice the lanes from two halves.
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
