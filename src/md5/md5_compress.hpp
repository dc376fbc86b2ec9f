// The MD5 compression function: the 64 steps of one block, without the final add of the old state.
// Written once for any word type W: a std::uint32_t, or lanes of independent messages (a vector
// type of the GCC and Clang extensions, or several words side by side), whose operators act lane
// by lane. The message words are of a type X that W can be added to, so that a word shared by
// every lane can stay a single word. W{} + word is that word in every lane of W: a word added to
// a zero-filled W, which the vector extensions broadcast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zevadavo5 {
namespace {

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr std::uint32_t md5_sine_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// a = b + (a <<< S), in place: a word type that is one vector (the 16-lane row) must not be
// returned by value from a helper compiled without the row's target (clang's -Wpsabi).
template <int S, typename W>
[[gnu::always_inline]] inline void md5_rotate_add(W& a, const W& b) {
    static_assert(S > 0 && S < 32, "rotation out of range");
    a = ((a << S) | (a >> (32 - S))) + b;
}

// Each step: a = b + ((a + f(b, c, d) + X[k] + T) <<< s). The message word and the constant are
// added first and the term that waits for b last, so that only the last operations of f, the
// add, the rotate and the final add lie on the dependency chain from one step to the next.

// An optimisation barrier: the value unchanged, but opaque to the optimiser, so that a sum made
// early is not reassociated onto the dependency chain, and an operand copied early lets the
// operation on b work in place (a register move on the dependency chain costs a cycle where the
// processor does not eliminate it).
// Words stay in general registers, vectors in vector registers, through the register class of
// each architecture's vectors: x86's "v" (xmm0-31 where the code's target has AVX-512, else
// xmm0-15), AArch64's "w". A vector goes through the barrier when it is no wider than the widest
// register of the row's target (its form's barrier_widest, md5_form below) and than what the
// compiler accepts in every function (MD5_BARRIER_WIDEST); otherwise without it. Word types made
// of several words or vectors (md5_lanes.hpp) overload md5_hide for themselves; the unqualified
// call finds that overload by argument-dependent lookup when the steps are instantiated.
// Word types go by reference: vectors by value in functions of another target change the ABI.
#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__) && !defined(__AVX512F__) && defined(__AVX__)
// Clang checks the operand against the build's own target, not the function's.
constexpr std::size_t MD5_BARRIER_WIDEST = 32;
#elif defined(__clang__) && !defined(__AVX512F__)
constexpr std::size_t MD5_BARRIER_WIDEST = 16;
#else
constexpr std::size_t MD5_BARRIER_WIDEST = 64;
#endif
#elif defined(__aarch64__)
constexpr std::size_t MD5_BARRIER_WIDEST = 16;
#else
constexpr std::size_t MD5_BARRIER_WIDEST = 0;
#endif

// How a row of lanes is compiled: the widest vector register of its target, for the barrier,
// and whether its round functions are one instruction of three inputs each (AVX-512's
// vpternlogd, whose table of eight bits is the function applied to the bits of the operands).
template <std::size_t BarrierWidest, bool Ternary>
struct md5_form {
    static constexpr std::size_t barrier_widest = BarrierWidest;
    static constexpr bool ternary = Ternary;
};
// Single words and the rows without a form of their own.
typedef md5_form<16, false> md5_word_form;

template <typename Form, typename W>
[[gnu::always_inline]] inline void md5_hide(W& x) {
    if constexpr (std::is_integral<W>::value || sizeof(W) == sizeof(std::uint32_t)) {
        asm("" : "+r"(x));
    } else if constexpr (sizeof(W) <= Form::barrier_widest && sizeof(W) <= MD5_BARRIER_WIDEST) {
#if defined(__x86_64__) || defined(__i386__)
        asm("" : "+v"(x));
#elif defined(__aarch64__)
        asm("" : "+w"(x));
#endif
    }
}

// The round functions' tables for a ternary instruction whose operands are d, b and c in that
// order: each function applied to the bit patterns of the three operands.
constexpr int MD5_TERNARY_D = 0xf0;
constexpr int MD5_TERNARY_B = 0xcc;
constexpr int MD5_TERNARY_C = 0xaa;
constexpr int MD5_F_TABLE =
    (MD5_TERNARY_D ^ (MD5_TERNARY_B & (MD5_TERNARY_C ^ MD5_TERNARY_D))) & 0xff;
constexpr int MD5_G_TABLE =
    ((MD5_TERNARY_B & MD5_TERNARY_D) | (MD5_TERNARY_C & ~MD5_TERNARY_D)) & 0xff;
constexpr int MD5_H_TABLE = (MD5_TERNARY_B ^ MD5_TERNARY_C ^ MD5_TERNARY_D) & 0xff;
constexpr int MD5_I_TABLE = (MD5_TERNARY_C ^ (MD5_TERNARY_B | ~MD5_TERNARY_D)) & 0xff;

// The round function of table T of d, b and c into d, one instruction a vector; word types made
// of several vectors overload it (md5_lanes.hpp). It is written for x86 under GCC, which checks the
// operand against the function's target, or under a compiler whose build targets AVX-512.
#if (defined(__x86_64__) || defined(__i386__)) && (!defined(__clang__) || defined(__AVX512F__))
constexpr bool MD5_TERNARY_WRITTEN = true;
template <int T, typename V>
[[gnu::always_inline]] inline void md5_ternary_to(V& d, const V& b, const V& c) {
    asm("vpternlogd %3, %2, %1, %0" : "+v"(d) : "v"(b), "v"(c), "i"(T));
}
#else
constexpr bool MD5_TERNARY_WRITTEN = false;
template <int T, typename V>
void md5_ternary_to(V& d, const V& b, const V& c);
#endif

// a += the round function of table T of d, b and c.
template <int T, typename W>
[[gnu::always_inline]] inline void md5_ternary_add(W& a, const W& d, const W& b, const W& c) {
    W f = d;
    md5_ternary_to<T>(f, b, c);
    a += f;
}

template <typename Form>
constexpr bool md5_ternary_form = (Form::ternary && MD5_TERNARY_WRITTEN);

// Round 1, F(b, c, d) = (b & c) | (~b & d), written as d ^ (b & (c ^ d)).
template <int J, typename Form, typename W, typename X>
[[gnu::always_inline]] inline void md5_ff(W& a, const W& b, const W& c, const W& d, const X* x) {
    constexpr int rotations[4] = {7, 12, 17, 22};
    a = a + (x[J] + md5_sine_table[J]);
    md5_hide<Form>(a);
    if constexpr (md5_ternary_form<Form>) {
        md5_ternary_add<MD5_F_TABLE>(a, d, b, c);
    } else {
        W cd = c ^ d;
        md5_hide<Form>(cd);
        a += d ^ (b & cd);
    }
    md5_rotate_add<rotations[J % 4]>(a, b);
}

// Round 2, G(b, c, d) = (b & d) | (c & ~d).
template <int J, typename Form, typename W, typename X>
[[gnu::always_inline]] inline void md5_gg(W& a, const W& b, const W& c, const W& d, const X* x) {
    constexpr int rotations[4] = {5, 9, 14, 20};
    if constexpr (md5_ternary_form<Form>) {
        a = a + (x[(5 * J + 1) % 16] + md5_sine_table[16 + J]);
        md5_hide<Form>(a);
        md5_ternary_add<MD5_G_TABLE>(a, d, b, c);
    } else {
        // (b & d) | (c & ~d) has no bits in common between its halves, so | may be +.
        a = a + (x[(5 * J + 1) % 16] + md5_sine_table[16 + J]) + (c & ~d);
        md5_hide<Form>(a);
        W hidden_d = d;
        md5_hide<Form>(hidden_d);
        a += hidden_d & b;
    }
    md5_rotate_add<rotations[J % 4]>(a, b);
}

// Round 3, H(b, c, d) = b ^ c ^ d.
template <int J, typename Form, typename W, typename X>
[[gnu::always_inline]] inline void md5_hh(W& a, const W& b, const W& c, const W& d, const X* x) {
    constexpr int rotations[4] = {4, 11, 16, 23};
    a = a + (x[(3 * J + 5) % 16] + md5_sine_table[32 + J]);
    md5_hide<Form>(a);
    if constexpr (md5_ternary_form<Form>) {
        md5_ternary_add<MD5_H_TABLE>(a, d, b, c);
    } else {
        W cd = c ^ d;
        md5_hide<Form>(cd);
        a += b ^ cd;
    }
    md5_rotate_add<rotations[J % 4]>(a, b);
}

// Round 4, I(b, c, d) = c ^ (b | ~d).
template <int J, typename Form, typename W, typename X>
[[gnu::always_inline]] inline void md5_ii(W& a, const W& b, const W& c, const W& d, const X* x) {
    constexpr int rotations[4] = {6, 10, 15, 21};
    a = a + (x[(7 * J) % 16] + md5_sine_table[48 + J]);
    md5_hide<Form>(a);
    if constexpr (md5_ternary_form<Form>) {
        md5_ternary_add<MD5_I_TABLE>(a, d, b, c);
    } else {
        W not_d = ~d;
        md5_hide<Form>(not_d);
        a += c ^ (b | not_d);
    }
    md5_rotate_add<rotations[J % 4]>(a, b);
}

// Always inlined: as a call it would send the state through memory twice a block.
template <typename Form = md5_word_form, typename W, typename X>
[[gnu::always_inline]] inline void md5_compress(const X* block, W* state) {
    W a = state[0];
    W b = state[1];
    W c = state[2];
    W d = state[3];

    md5_ff<0, Form>(a, b, c, d, block);
    md5_ff<1, Form>(d, a, b, c, block);
    md5_ff<2, Form>(c, d, a, b, block);
    md5_ff<3, Form>(b, c, d, a, block);
    md5_ff<4, Form>(a, b, c, d, block);
    md5_ff<5, Form>(d, a, b, c, block);
    md5_ff<6, Form>(c, d, a, b, block);
    md5_ff<7, Form>(b, c, d, a, block);
    md5_ff<8, Form>(a, b, c, d, block);
    md5_ff<9, Form>(d, a, b, c, block);
    md5_ff<10, Form>(c, d, a, b, block);
    md5_ff<11, Form>(b, c, d, a, block);
    md5_ff<12, Form>(a, b, c, d, block);
    md5_ff<13, Form>(d, a, b, c, block);
    md5_ff<14, Form>(c, d, a, b, block);
    md5_ff<15, Form>(b, c, d, a, block);

    md5_gg<0, Form>(a, b, c, d, block);
    md5_gg<1, Form>(d, a, b, c, block);
    md5_gg<2, Form>(c, d, a, b, block);
    md5_gg<3, Form>(b, c, d, a, block);
    md5_gg<4, Form>(a, b, c, d, block);
    md5_gg<5, Form>(d, a, b, c, block);
    md5_gg<6, Form>(c, d, a, b, block);
    md5_gg<7, Form>(b, c, d, a, block);
    md5_gg<8, Form>(a, b, c, d, block);
    md5_gg<9, Form>(d, a, b, c, block);
    md5_gg<10, Form>(c, d, a, b, block);
    md5_gg<11, Form>(b, c, d, a, block);
    md5_gg<12, Form>(a, b, c, d, block);
    md5_gg<13, Form>(d, a, b, c, block);
    md5_gg<14, Form>(c, d, a, b, block);
    md5_gg<15, Form>(b, c, d, a, block);

    md5_hh<0, Form>(a, b, c, d, block);
    md5_hh<1, Form>(d, a, b, c, block);
    md5_hh<2, Form>(c, d, a, b, block);
    md5_hh<3, Form>(b, c, d, a, block);
    md5_hh<4, Form>(a, b, c, d, block);
    md5_hh<5, Form>(d, a, b, c, block);
    md5_hh<6, Form>(c, d, a, b, block);
    md5_hh<7, Form>(b, c, d, a, block);
    md5_hh<8, Form>(a, b, c, d, block);
    md5_hh<9, Form>(d, a, b, c, block);
    md5_hh<10, Form>(c, d, a, b, block);
    md5_hh<11, Form>(b, c, d, a, block);
    md5_hh<12, Form>(a, b, c, d, block);
    md5_hh<13, Form>(d, a, b, c, block);
    md5_hh<14, Form>(c, d, a, b, block);
    md5_hh<15, Form>(b, c, d, a, block);

    md5_ii<0, Form>(a, b, c, d, block);
    md5_ii<1, Form>(d, a, b, c, block);
    md5_ii<2, Form>(c, d, a, b, block);
    md5_ii<3, Form>(b, c, d, a, block);
    md5_ii<4, Form>(a, b, c, d, block);
    md5_ii<5, Form>(d, a, b, c, block);
    md5_ii<6, Form>(c, d, a, b, block);
    md5_ii<7, Form>(b, c, d, a, block);
    md5_ii<8, Form>(a, b, c, d, block);
    md5_ii<9, Form>(d, a, b, c, block);
    md5_ii<10, Form>(c, d, a, b, block);
    md5_ii<11, Form>(b, c, d, a, block);
    md5_ii<12, Form>(a, b, c, d, block);
    md5_ii<13, Form>(d, a, b, c, block);
    md5_ii<14, Form>(c, d, a, b, block);
    md5_ii<15, Form>(b, c, d, a, block);

    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

}  // namespace
}  // namespace zevadavo5
