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

// A message to digest, read where it lies.
struct md5_message {
    const unsigned char* bytes;
    std::size_t length;
};

// Blocks to add to a state that goes on: up to two runs, one after the other.
struct md5_blocks_job {
    std::uint32_t* state;
    md5_run runs[MD5_LANE_RUNS];
};

// The jobs of md5_sums: each message from MD5's start, its whole blocks then its final ones,
// finished into its 16 digest bytes.
struct md5_sums_jobs {
    const md5_message* messages;
    std::size_t count;
    unsigned char* digests;

    bool take(std::size_t i, std::uint32_t* state, md5_lane& lane) const {
        const md5_message& m = messages[i];
        const std::size_t whole = m.length / MD5_BLOCK_BYTES;
        const int final_count =
            md5_final_bytes(lane.final_blocks, m.bytes + whole * MD5_BLOCK_BYTES,
                            m.length % MD5_BLOCK_BYTES, m.length);
        md5_start(state);
        lane.runs[0] = {m.bytes, whole};
        lane.runs[1] = {lane.final_blocks, static_cast<std::size_t>(final_count)};
        return true;
    }

    void give(std::size_t i, const std::uint32_t* state) const {
        md5_store_state(state, digests + MD5_DIGEST_BYTES * i);
    }

    const unsigned char* first_block(std::size_t i) const { return messages[i].bytes; }
};
static_assert(md5_jobs<md5_sums_jobs>::value, "md5_sums_jobs are jobs");

// The jobs of md5_absorb_many: each state with its runs added; a job without blocks is left as
// it is.
struct md5_blocks_jobs {
    const md5_blocks_job* jobs;
    std::size_t count;

    bool take(std::size_t i, std::uint32_t* state, md5_lane& lane) const {
        const md5_blocks_job& job = jobs[i];
        std::memcpy(state, job.state, MD5_STATE_WORDS * sizeof *state);
        lane.runs[0] = job.runs[0];
        lane.runs[1] = job.runs[1];
        return job.runs[0].count + job.runs[1].count > 0;
    }

    void give(std::size_t i, const std::uint32_t* state) const {
        std::memcpy(jobs[i].state, state, MD5_STATE_WORDS * sizeof *state);
    }

    const unsigned char* first_block(std::size_t i) const { return jobs[i].runs[1].blocks; }
};
static_assert(md5_jobs<md5_blocks_jobs>::value, "md5_blocks_jobs are jobs");

// Words g .. g + n - 1 of part P and of the parts after it, n the part's lanes, from the blocks
// of their lanes: a row of a lane's words loaded at once, the rows turned into columns.
template <std::size_t P, typename W>
[[gnu::always_inline]] inline void md5_lanes_load_parts(W* words,
                                                        const unsigned char* const* blocks,
                                                        std::size_t g) {
    using V = lane_vector<W>;
    constexpr std::size_t n = LANE_COUNT<V>;
    V rows[n];
    for (std::size_t i = 0; i < n; ++i) lanes_load_row(rows[i], blocks[P * n + i] + 4 * g);
    lanes_square_transpose(rows);
    for (std::size_t k = 0; k < n; ++k) lane_part<P>(words[g + k]) = rows[k];
    if constexpr (P + 1 < lane_parts<W>::count) md5_lanes_load_parts<P + 1>(words, blocks, g);
}

// Lane i of `words` from the block at blocks[i], for every lane: vectors by rows, words one by
// one.
template <typename W>
[[gnu::always_inline]] inline void md5_lanes_load(W* words, const unsigned char* const* blocks) {
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    if constexpr (vector_lanes<W>::value) {
        for (std::size_t g = 0; g < MD5_BLOCK_WORDS; g += LANE_COUNT<lane_vector<W>>)
            md5_lanes_load_parts<0>(words, blocks, g);
    } else {
        std::uint32_t columns[MD5_BLOCK_WORDS][lane_count];
        for (std::size_t i = 0; i < lane_count; ++i)
            for (std::size_t k = 0; k < MD5_BLOCK_WORDS; ++k)
                columns[k][i] = load_le32(blocks[i] + 4 * k);
        std::memcpy(words, columns, sizeof columns);
    }
}

// Every job of `jobs` (md5_jobs, md5_lane_schedule.hpp), in as many lanes as W has. Each block
// the lanes step on together, in arrays of a word a lane (what a lane reads next, the blocks left
// in its run, its step: a block, or none when idle), and only a lane whose run ends goes through
// its job's runs or takes the next job. One loop in one function: the block step and the refill
// as functions of their own (inlined all the same) made 64-byte messages 3 to 20 % slower.
template <typename W, typename Form, typename Jobs>
[[gnu::always_inline]] inline void md5_many_run(const Jobs& jobs) {
    static_assert(md5_jobs<Jobs>::value, "jobs with count, take, give and first_block");
    constexpr std::size_t lane_count = LANE_COUNT<W>;
    constexpr std::size_t idle_left = ~std::size_t{0};
    md5_lane lanes[lane_count];
    bool busy[lane_count];
    const unsigned char* at[lane_count];
    std::size_t left[lane_count];
    std::size_t step[lane_count];
    W state[MD5_STATE_WORDS];
    md5_start(state);
    std::size_t next = 0;
    std::size_t busy_count = 0;
    for (std::size_t i = 0; i < lane_count; ++i) {
        busy[i] = md5_lane_take(jobs, next, state, i, lanes[i]);
        busy_count += busy[i];
        at[i] = busy[i] ? lanes[i].runs[0].blocks : MD5_IDLE_BLOCK;
        left[i] = busy[i] ? lanes[i].runs[0].count : idle_left;
        step[i] = busy[i] ? MD5_BLOCK_BYTES : 0;
    }
    while (busy_count > 0) {
        if (busy_count == 1 && next == jobs.count) {
            // One job left: the serial path takes it at one compression's latency, where the
            // lanes would spend their whole width on it.
            const std::size_t i =
                static_cast<std::size_t>(std::find(busy, busy + lane_count, true) - busy);
            md5_lane& lane = lanes[i];
            std::uint32_t words_of_lane[MD5_STATE_WORDS];
            lane_words_get(state, i, words_of_lane, MD5_STATE_WORDS);
            md5_absorb(words_of_lane, at[i], left[i]);
            for (int r = lane.run + 1; r < lane.runs_count; ++r)
                md5_absorb(words_of_lane, lane.runs[r].blocks, lane.runs[r].count);
            jobs.give(lane.job, words_of_lane);
            return;
        }
        // Each lane reads its own stream of blocks: more than the processor follows by itself.
        for (std::size_t i = 0; i < lane_count; ++i)
            __builtin_prefetch(at[i] + MD5_LANES_AHEAD * MD5_BLOCK_BYTES);
        W words[MD5_BLOCK_WORDS];
        md5_lanes_load(words, at);
        md5_absorb_words<Form>(state, words);
        bool ended = false;
        for (std::size_t i = 0; i < lane_count; ++i) {
            at[i] += step[i];
            ended |= --left[i] == 0;
        }
        if (!ended) continue;
        for (std::size_t i = 0; i < lane_count; ++i) {
            if (left[i] > 0) continue;
            md5_lane& lane = lanes[i];
            if (++lane.run < lane.runs_count) {
                at[i] = lane.runs[lane.run].blocks;
                left[i] = lane.runs[lane.run].count;
                continue;
            }
            std::uint32_t words_of_lane[MD5_STATE_WORDS];
            lane_words_get(state, i, words_of_lane, MD5_STATE_WORDS);
            jobs.give(lane.job, words_of_lane);
            if (md5_lane_take(jobs, next, state, i, lane)) {
                at[i] = lane.runs[0].blocks;
                left[i] = lane.runs[0].count;
            } else {
                busy[i] = false;
                --busy_count;
                at[i] = MD5_IDLE_BLOCK;
                left[i] = idle_left;
                step[i] = 0;
            }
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
