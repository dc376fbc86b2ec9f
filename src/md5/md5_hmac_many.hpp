// HMAC-MD5 of many messages under one key, in lanes: the inner digests from the key's inner
// state by the lanes' kernel (md5_many.hpp), then the outer ones from its outer state, each over
// its message's inner digest, a group of lanes at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le32.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_hmac.hpp"
#include "md5/md5_lane_schedule.hpp"
#include "md5/md5_many.hpp"

namespace zevadavo5 {
namespace {

// Each message digested from a state reached after one block of a key, finished into its 16
// bytes: md5_sums's jobs, from that state, and the bit count of the final blocks covering the
// key's block too.
struct md5_keyed_sums_jobs {
    md5_sums_jobs sums;
    const std::uint32_t* start;
    std::size_t count;

    bool take(std::size_t i, std::uint32_t* state, md5_lane& lane) const {
        sums.take(i, state, lane);
        std::memcpy(state, start, MD5_STATE_WORDS * sizeof *state);
        const std::uint64_t bits = (MD5_BLOCK_BYTES + std::uint64_t{sums.messages[i].length}) << 3;
        unsigned char* count_bytes = lane.final_blocks + MD5_BLOCK_BYTES * lane.runs[1].count - 8;
        store_le32(count_bytes, static_cast<std::uint32_t>(bits));
        store_le32(count_bytes + 4, static_cast<std::uint32_t>(bits >> 32));
        return true;
    }

    void give(std::size_t i, const std::uint32_t* state) const { sums.give(i, state); }

    const unsigned char* first_block(std::size_t i) const { return sums.first_block(i); }
};
static_assert(md5_jobs<md5_keyed_sums_jobs>::value, "md5_keyed_sums_jobs are jobs");

struct md5_keyed_sums_kernel {
    template <typename W, typename X, typename Form>
    [[gnu::always_inline]] static void run(const md5_keyed_sums_jobs& jobs) {
        md5_many_run<W, Form>(jobs);
    }
};

// The outer digests, in place: each 16-byte inner digest at digests + 16 i replaced by the
// digest of the key's outer block and it. Every one is the same single block but for its first
// four words, from the same state: no lane schedule, a group of lanes at a time, the other words
// constants.
struct md5_hmac_outer_kernel {
    template <typename W, typename X, typename Form>
    [[gnu::always_inline]] static void run(const std::uint32_t* start, unsigned char* digests,
                                           std::size_t count) {
        constexpr std::size_t lane_count = LANE_COUNT<W>;
        constexpr std::size_t inner_words = MD5_DIGEST_BYTES / 4;
        for (std::size_t first = 0; first < count; first += lane_count) {
            const std::size_t n = std::min(lane_count, count - first);
            unsigned char* at = digests + MD5_DIGEST_BYTES * first;
            std::uint32_t columns[inner_words][lane_count] = {};
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t k = 0; k < inner_words; ++k)
                    columns[k][i] = load_le32(at + MD5_DIGEST_BYTES * i + 4 * k);
            W words[MD5_BLOCK_WORDS];
            std::memcpy(words, columns, sizeof columns);
            // The padding of a message of a block and a digest: the marker, zeros, its bits.
            words[inner_words] = W{} + 0x80u;
            for (std::size_t k = inner_words + 1; k < MD5_BLOCK_WORDS; ++k) words[k] = W{};
            words[MD5_BLOCK_WORDS - 2] =
                W{} + static_cast<std::uint32_t>(8 * (MD5_BLOCK_BYTES + MD5_DIGEST_BYTES));
            W state[MD5_STATE_WORDS];
            for (std::size_t k = 0; k < MD5_STATE_WORDS; ++k) state[k] = W{} + start[k];
            md5_absorb_words<Form>(state, words);
            std::uint32_t out[MD5_STATE_WORDS][lane_count];
            std::memcpy(out, state, sizeof out);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t k = 0; k < MD5_STATE_WORDS; ++k)
                    store_le32(at + MD5_DIGEST_BYTES * i + 4 * k, out[k][i]);
        }
    }
};

// The 16-byte HMAC of messages[i] under the key of `key` (md5_hmac_start; its input unused) at
// macs + 16 i. The messages and the macs may not overlap.
inline void md5_hmac_sums(lane_path path, const md5_hmac& key, const md5_message* messages,
                          std::size_t count, unsigned char* macs) {
    lane_path_run<md5_keyed_sums_kernel>(
        path, md5_keyed_sums_jobs{{messages, count, macs}, key.inner_start, count});
    lane_path_run<md5_hmac_outer_kernel>(path, key.outer_start, macs, count);
}

}  // namespace
}  // namespace zevadavo5
