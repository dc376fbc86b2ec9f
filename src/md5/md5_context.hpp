// A digest taken in pieces of any size: the state, the block not yet absorbed and the length in
// one context, which is plain bytes (copied, kept in a userdata, dropped without a call). Fed all
// at once it gives what md5_digest gives.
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

inline std::size_t md5_context_open_bytes(const md5_context& context) {
    return static_cast<std::size_t>(context.length % MD5_BLOCK_BYTES);
}

// Takes n bytes: completes the open block, hands each run of whole blocks to
// absorb_blocks(state, blocks, count) where they lie, and keeps the rest as the open block. The
// state is worked on in a local copy, so that it stays in registers from block to block. Through
// absorb_blocks another compression (lanes over several contexts, say) may take the blocks.
template <typename AbsorbBlocks>
[[gnu::always_inline]] inline void md5_context_absorb_through(md5_context& context,
                                                              const unsigned char* bytes,
                                                              std::size_t n,
                                                              AbsorbBlocks&& absorb_blocks) {
    const std::size_t open = md5_context_open_bytes(context);
    context.length += n;
    std::uint32_t state[MD5_STATE_WORDS];
    std::memcpy(state, context.state, sizeof state);
    if (open > 0) {
        const std::size_t fill = n < MD5_BLOCK_BYTES - open ? n : MD5_BLOCK_BYTES - open;
        std::memcpy(context.open_block + open, bytes, fill);
        if (open + fill < MD5_BLOCK_BYTES) return;
        absorb_blocks(state, static_cast<const unsigned char*>(context.open_block), std::size_t{1});
        bytes += fill;
        n -= fill;
    }
    const std::size_t whole = n / MD5_BLOCK_BYTES;
    absorb_blocks(state, bytes, whole);
    std::memcpy(context.open_block, bytes + whole * MD5_BLOCK_BYTES, n % MD5_BLOCK_BYTES);
    std::memcpy(context.state, state, sizeof state);
}

// The engine's own compression for md5_context_absorb_through, one block after another.
struct md5_block_chain {
    [[gnu::always_inline]] void operator()(std::uint32_t* state, const unsigned char* blocks,
                                           std::size_t count) const {
        md5_absorb(state, blocks, count);
    }
};

[[gnu::always_inline]] inline void md5_context_absorb(md5_context& context,
                                                      const unsigned char* bytes, std::size_t n) {
    md5_context_absorb_through(context, bytes, n, md5_block_chain{});
}

// The digest of all given so far; the context goes on from where it was.
inline void md5_context_finish(const md5_context& context, unsigned char* digest) {
    std::uint32_t state[MD5_STATE_WORDS];
    std::memcpy(state, context.state, sizeof state);
    md5_finish(state, context.open_block, md5_context_open_bytes(context), context.length, digest);
}

}  // namespace
}  // namespace zevadavo5
