// A digest taken in pieces of any size: the state, the block not yet absorbed and the length in
// one context, which is plain bytes (copied, kept in a userdata, dropped without a call). Fed all
// at once it gives what md5_digest gives. The context alone keeps its open block and length: a
// piece is split here, for the serial path below and for the lanes alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "md5/md5.hpp"

namespace zevadavo5 {
namespace {

struct md5_context {
    std::uint32_t state[MD5_STATE_WORDS];
    // Its first md5_context_open_bytes() bytes are the block not yet absorbed.
    unsigned char open_block[MD5_BLOCK_BYTES];
    std::uint64_t length;  // bytes given since the start
};
static_assert(std::is_trivially_copyable<md5_context>::value, "a context is copied as bytes");

inline void md5_context_start(md5_context& context) {
    md5_start(context.state);
    context.length = 0;
}

// A context that goes on from `state`, reached after `blocks` whole blocks (HMAC's key block).
inline void md5_context_start_from(md5_context& context, const std::uint32_t* state,
                                   std::uint64_t blocks) {
    std::memcpy(context.state, state, sizeof context.state);
    context.length = blocks * MD5_BLOCK_BYTES;
}

inline std::size_t md5_context_open_bytes(const md5_context& context) {
    return static_cast<std::size_t>(context.length % MD5_BLOCK_BYTES);
}

// Whole blocks where they lie.
struct md5_run {
    const unsigned char* blocks;
    std::size_t count;
};

// How a piece falls on a context's blocks: its first `fill` bytes go into the open block, which
// is then the run `open` if they complete it (else `open` is empty); the run `whole` follows them
// in the piece, read where it lies; and the `tail_bytes` after it become the open block (none
// when the piece leaves the open block open).
struct md5_split {
    const unsigned char* bytes;
    std::size_t fill;
    md5_run open;
    md5_run whole;
    std::size_t tail_bytes;
};

// A piece is taken in three calls: md5_context_split, which changes nothing; md5_context_fill,
// after which the runs `open` and `whole` are ready to be absorbed into the context's state, in
// that order; and once they are, md5_context_keep. The split depends on the context's length
// alone, which only md5_context_keep changes.
[[gnu::always_inline]] inline md5_split md5_context_split(const md5_context& context,
                                                          const unsigned char* bytes,
                                                          std::size_t n) {
    const std::size_t open = md5_context_open_bytes(context);
    if (open > 0 && open + n < MD5_BLOCK_BYTES)
        return {bytes, n, {context.open_block, 0}, {bytes + n, 0}, 0};
    const std::size_t fill = open == 0 ? 0 : MD5_BLOCK_BYTES - open;
    return {bytes,
            fill,
            {context.open_block, open == 0 ? 0u : 1u},
            {bytes + fill, (n - fill) / MD5_BLOCK_BYTES},
            (n - fill) % MD5_BLOCK_BYTES};
}

[[gnu::always_inline]] inline void md5_context_fill(md5_context& context, const md5_split& split) {
    std::memcpy(context.open_block + md5_context_open_bytes(context), split.bytes, split.fill);
}

[[gnu::always_inline]] inline void md5_context_keep(md5_context& context, const md5_split& split) {
    const std::size_t whole_bytes = split.whole.count * MD5_BLOCK_BYTES;
    context.length += split.fill + whole_bytes + split.tail_bytes;
    std::memcpy(context.open_block, split.whole.blocks + whole_bytes, split.tail_bytes);
}

// The serial path: the state worked on in a local copy, so that it stays in registers from block
// to block; a piece that leaves the open block open touches it not at all.
[[gnu::always_inline]] inline void md5_context_absorb(md5_context& context,
                                                      const unsigned char* bytes, std::size_t n) {
    const md5_split split = md5_context_split(context, bytes, n);
    md5_context_fill(context, split);
    if (split.open.count + split.whole.count > 0) {
        std::uint32_t state[MD5_STATE_WORDS];
        std::memcpy(state, context.state, sizeof state);
        md5_absorb(state, split.open.blocks, split.open.count);
        md5_absorb(state, split.whole.blocks, split.whole.count);
        std::memcpy(context.state, state, sizeof state);
    }
    md5_context_keep(context, split);
}

// The digest of all given so far; the context goes on from where it was.
inline void md5_context_finish(const md5_context& context, unsigned char* digest) {
    std::uint32_t state[MD5_STATE_WORDS];
    std::memcpy(state, context.state, sizeof state);
    md5_finish(state, context.open_block, md5_context_open_bytes(context), context.length, digest);
}

}  // namespace
}  // namespace zevadavo5
