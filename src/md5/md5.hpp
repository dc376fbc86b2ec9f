// One-shot RFC 1321 MD5 of a byte string held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "md5/md5_block.hpp"
#include "md5/md5_compress.hpp"

namespace zevadavo5 {
namespace {

// One block into the running state: the compression and its state add.
[[gnu::always_inline]] inline void md5_add_block(const std::uint32_t* block, std::uint32_t* state) {
    const std::uint32_t saved[4] = {state[0], state[1], state[2], state[3]};
    md5_compress(block, state);
    for (int i = 0; i < 4; ++i) state[i] += saved[i];
}

// Hands the message to take(block) as its padded 16-word blocks, in order; reads
// message[0 .. length - 1] and nothing else.
template <class Take>
[[gnu::always_inline]] inline void md5_for_each_block(const unsigned char* message,
                                                      std::size_t length, Take take) {
    std::uint32_t block[16];
    md5_block_status status = MD5_BLOCK_FULL;
    std::size_t offset = 0;
    do {
        const std::size_t rest = length - offset;
        const int count =
            rest < std::size_t{MD5_BLOCK_BYTES} ? static_cast<int>(rest) : MD5_BLOCK_BYTES;
        status = md5_prepare_block(block, message + offset, count, status);
        if (status == MD5_BLOCK_LAST) md5_write_bit_count(block, length);
        take(static_cast<const std::uint32_t*>(block));
        offset += static_cast<std::size_t>(count);
    } while (status != MD5_BLOCK_LAST);
}

// Writes the 16 digest bytes last. Inlined into its few callers, so that a short message's
// bytes stay close to its one compression.
[[gnu::always_inline]] inline void md5_digest(const unsigned char* message, std::size_t length,
                                              unsigned char* digest) {
    std::uint32_t state[4];
    md5_init_state(state);
    md5_for_each_block(
        message, length, [&](const std::uint32_t* block) __attribute__((always_inline)) {
            md5_add_block(block, state);
        });
    md5_store_state(state, digest);
}

}  // namespace
}  // namespace zevadavo5
