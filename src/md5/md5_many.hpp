// Many independent digests at once, one in each lane of a path of the table: each lane reads its
// own message's whole blocks where they lie, transposed into lane words, and then its final
// blocks, laid out by the engine's padding in the lane's own buffer; md5_lane_schedule.hpp hands
// the messages to the lanes. The same kernel adds runs of whole blocks to states that go on (the
// stream digests' updates).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le32.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_lane_schedule.hpp"
#include "md5/md5_lanes.hpp"
#include "md5/md5_padding.hpp"

namespace zevadavo5 {
namespace {

// Words g .. g + n - 1 of part P and of the parts after it, n the part's lanes, from the blocks
// of their lanes: a row of a lane's words loaded at once, the rows turned into columns.
template <std::size_t P, typename W>
[[gnu::always_inline]] inline void md5_lanes_load_parts(W* words,
                                                        const unsigned char* const* blocks,
                                                        std::size_t g) {
    using V = lane_vector<W>;
    constexpr std::size_t n = LANE_COUNT<V>;
    static_assert(n <= MD5_BLOCK_WORDS, "a row of a lane's words within its block");
    V rows[n];
    for (std::size_t i = 0; i < n; ++i) lanes_load_row(rows[i], blocks[P * n + i] + 4 * g);
    lanes_square_transpose(rows);
    for (std::size_t k = 0; k < n; ++k) lane_part<P>(words[g + k]) = rows[k];
    if constexpr (P + 1 < lane_parts<W>::count) md5_lanes_load_parts<P + 1>(words, blocks, g);
}

// Lane i of `words` from the block at blocks[i], for every lane: vectors by rows of a lane's
// words, words one by one.
struct md5_lanes_blocks {
    const unsigned char* const* blocks;
    std::size_t filled;

    const unsigned char* lane_bytes(std::size_t i) const { return blocks[i]; }

    template <typename W>
    [[gnu::always_inline]] void load_rows(W* words) const {
        for (std::size_t g = 0; g < MD5_BLOCK_WORDS; g += LANE_COUNT<lane_vector<W>>)
            md5_lanes_load_parts<0>(words, blocks, g);
    }
};

template <typename W>
[[gnu::always_inline]] inline void md5_lanes_load(W* words, const unsigned char* const* blocks) {
    lanes_load_words<MD5_BLOCK_WORDS>(words, md5_lanes_blocks{blocks, LANE_COUNT<W>});
}

// Every job of `jobs` (md5_jobs, md5_lane_schedule.hpp), in as many lanes as W has, all lanes
// stepping on together a block at a time. One loop in one function: the block step and the
// refill as functions of their own (inlined all the same) made 64-byte messages 3 to 20 % slower.
// Its steps:
// 1. each lane takes the first job left, or idles;
// 2. while a lane is busy: when it is the last job left, the serial path finishes it, and the
//    call ends;
// 3. each lane's blocks ahead are fetched, and its next block is loaded into lane words;
// 4. the lanes' compression;
// 5. each busy lane steps to its next block, one fewer left in its run;
// 6. a lane whose run ends goes on to its job's next run, or gives its job back and takes the
//    next job, or idles.
template <typename W, typename Form, typename Jobs>
[[gnu::always_inline]] inline void md5_many_run(const Jobs& jobs) {
    static_assert(md5_jobs<Jobs>::value, "jobs with count, take, give and first_block");
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    md5_lanes_state<lane_count> lanes;
    W state[MD5_STATE_WORDS];
    md5_start(state);
    std::size_t next = 0;
    std::size_t busy = 0;
    for (std::size_t i = 0; i < lane_count; ++i) busy += md5_lane_take(jobs, next, state, i, lanes);
    while (busy > 0) {
        if (busy == 1 && next == jobs.count) {
            // One job left: the serial path takes it at one compression's latency, where the
            // lanes would spend their whole width on it.
            const std::size_t i = static_cast<std::size_t>(
                std::find_if(lanes.left, lanes.left + lane_count,
                             [](std::size_t left) { return left != MD5_LANE_IDLE; }) -
                lanes.left);
            const md5_lane& lane = lanes.lane[i];
            std::uint32_t words_of_lane[MD5_STATE_WORDS];
            lane_words_get(state, i, words_of_lane, MD5_STATE_WORDS);
            md5_absorb(words_of_lane, lanes.block[i], lanes.left[i]);
            for (int r = lane.run + 1; r < lane.runs_count; ++r)
                md5_absorb(words_of_lane, lane.runs[r].blocks, lane.runs[r].count);
            jobs.give(lane.job, words_of_lane);
            return;
        }
        // Each lane reads its own stream of blocks: more than the processor follows by itself.
        for (std::size_t i = 0; i < lane_count; ++i)
            __builtin_prefetch(lanes.block[i] + MD5_LANES_AHEAD * MD5_BLOCK_BYTES);
        W words[MD5_BLOCK_WORDS];
        md5_lanes_load(words, lanes.block);
        md5_absorb_words<Form>(state, words);
        // In words, not bools: so the compiler steps the lanes in vectors, where one lane at a
        // time made 64-byte messages 5 % slower on the 64-lane row (1 KiB 3 %). Up to 16 lanes
        // in general registers (the barrier keeps them there): stepped in vectors, the next
        // block's addresses come back through a store, behind the compression's vector operations,
        // and the loads of a row bound by its latency start late (avx512x16 6 to 14 % slower; the
        // narrower rows the same either way).
        std::size_t ended = 0;
        for (std::size_t i = 0; i < lane_count; ++i) {
            std::size_t on = lanes.left[i] != MD5_LANE_IDLE;
            if constexpr (lane_count <= MD5_LANES_STEPPED_APART) md5_hide<md5_word_form>(on);
            lanes.block[i] += on * MD5_BLOCK_BYTES;
            lanes.left[i] -= on;
            ended |= lanes.left[i] == 0;
        }
        if (!ended) continue;
        for (std::size_t i = 0; i < lane_count; ++i) {
            if (lanes.left[i] > 0) continue;
            md5_lane& lane = lanes.lane[i];
            if (++lane.run < lane.runs_count) {
                lanes.block[i] = lane.runs[lane.run].blocks;
                lanes.left[i] = lane.runs[lane.run].count;
                continue;
            }
            std::uint32_t words_of_lane[MD5_STATE_WORDS];
            lane_words_get(state, i, words_of_lane, MD5_STATE_WORDS);
            jobs.give(lane.job, words_of_lane);
            busy -= !md5_lane_take(jobs, next, state, i, lanes);
        }
    }
}

// The kernels, on the path given: md5_sums writes the 16-byte digest of messages[i] at
// digests + 16 i; md5_absorb_many adds each job's runs to its state. The messages, the blocks and
// the results may not overlap.
struct md5_sums_kernel {
    template <typename W, typename X, typename Form>
    [[gnu::always_inline]] static void run(const md5_message* messages, std::size_t count,
                                           unsigned char* digests) {
        md5_many_run<W, Form>(md5_sums_jobs{messages, count, digests});
    }
};

struct md5_absorb_many_kernel {
    template <typename W, typename X, typename Form>
    [[gnu::always_inline]] static void run(const md5_blocks_job* jobs, std::size_t count) {
        md5_many_run<W, Form>(md5_blocks_jobs{jobs, count});
    }
};

inline void md5_sums(lane_path path, const md5_message* messages, std::size_t count,
                     unsigned char* digests) {
    lane_path_run<md5_sums_kernel>(path, messages, count, digests);
}

inline void md5_absorb_many(lane_path path, const md5_blocks_job* jobs, std::size_t count) {
    lane_path_run<md5_absorb_many_kernel>(path, jobs, count);
}

// A piece for a context, read where it lies.
struct md5_context_piece {
    md5_context* context;
    const unsigned char* bytes;
    std::size_t length;
};

// Each piece absorbed into its context, as md5_context_absorb would, their runs in lanes: each
// split and filled into its context's open block, the runs absorbed, and the tails kept. No
// context may come twice. `jobs` has room for `count`.
inline void md5_absorb_pieces(lane_path path, const md5_context_piece* pieces, std::size_t count,
                              md5_blocks_job* jobs) {
    for (std::size_t i = 0; i < count; ++i) {
        md5_context& context = *pieces[i].context;
        const md5_split split = md5_context_split(context, pieces[i].bytes, pieces[i].length);
        md5_context_fill(context, split);
        jobs[i] = {context.state, {split.open, split.whole}};
    }
    md5_absorb_many(path, jobs, count);
    // Each split again, the same: the lengths are as they were.
    for (std::size_t i = 0; i < count; ++i) {
        md5_context& context = *pieces[i].context;
        md5_context_keep(context, md5_context_split(context, pieces[i].bytes, pieces[i].length));
    }
}

}  // namespace
}  // namespace zevadavo5
