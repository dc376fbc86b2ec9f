// RFC 1321 MD5: start, absorb whole blocks, finish with the padding; and the one-shot digest.
// Everything is inlined into its callers, so that a short message's bytes stay close to its one
// compression and the state stays in registers from block to block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/le32.hpp"
#include "md5/md5_block.hpp"
#include "md5/md5_compress.hpp"
#include "md5/md5_padding.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t MD5_DIGEST_BYTES = 16;
constexpr std::size_t MD5_STATE_WORDS = 4;

template <typename W>
[[gnu::always_inline]] inline void md5_start(W* state) {
    state[0] = W{} + 0x67452301u;
    state[1] = W{} + 0xefcdab89u;
    state[2] = W{} + 0x98badcfeu;
    state[3] = W{} + 0x10325476u;
}

// One block, already as its 16 words: the compression (in the form of the row of lanes, for
// lanes) and its state add.
template <typename Form = md5_word_form, typename W, typename X>
[[gnu::always_inline]] inline void md5_absorb_words(W* state, const X* words) {
    const W saved[MD5_STATE_WORDS] = {state[0], state[1], state[2], state[3]};
    md5_compress<Form>(words, state);
    for (std::size_t i = 0; i < MD5_STATE_WORDS; ++i) state[i] += saved[i];
}

// `count` whole blocks, read where they lie.
[[gnu::always_inline]] inline void md5_absorb(std::uint32_t* state, const unsigned char* blocks,
                                              std::size_t count) {
    for (std::size_t b = 0; b < count; ++b) {
        std::uint32_t words[MD5_BLOCK_WORDS];
        md5_load_block(words, blocks + MD5_BLOCK_BYTES * b);
        md5_absorb_words(state, words);
    }
}

inline void md5_store_state(const std::uint32_t* state, unsigned char* digest) {
    for (std::size_t i = 0; i < MD5_STATE_WORDS; ++i) store_le32(digest + 4 * i, state[i]);
}

// The last `tail_length` bytes (fewer than a block) of a message of `length` bytes; writes the
// 16 digest bytes and nothing else.
[[gnu::always_inline]] inline void md5_finish(std::uint32_t* state, const unsigned char* tail,
                                              std::size_t tail_length, std::uint64_t length,
                                              unsigned char* digest) {
    std::uint32_t blocks[MD5_MAX_FINAL_BLOCKS][MD5_BLOCK_WORDS];
    const int count = md5_final_blocks(blocks, tail, tail_length, length);
    for (int b = 0; b < count; ++b) md5_absorb_words(state, blocks[b]);
    md5_store_state(state, digest);
}

// Reads message[0 .. length - 1] and nothing else; the empty message is not read at all.
[[gnu::always_inline]] inline void md5_digest(const unsigned char* message, std::size_t length,
                                              unsigned char* digest) {
    std::uint32_t state[MD5_STATE_WORDS];
    md5_start(state);
    const std::size_t whole = length / MD5_BLOCK_BYTES;
    md5_absorb(state, message, whole);
    md5_finish(state, message + whole * MD5_BLOCK_BYTES, length % MD5_BLOCK_BYTES, length, digest);
}

}  // namespace
}  // namespace zevadavo5
