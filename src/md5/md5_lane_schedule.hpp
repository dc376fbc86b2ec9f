// Which lane of a word type takes which job, for md5_many_run: the jobs' protocol and its two
// implementations (md5_sums' messages, md5_absorb_many's states that go on), the lanes' state, and
// the taking of the next job by a lane whose last run ends, so that jobs of unequal length keep the
// lanes full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_lanes.hpp"
#include "md5/md5_padding.hpp"

namespace zevadavo5 {
namespace {

constexpr int MD5_LANE_RUNS = 2;
// How many blocks ahead of each lane's reading its blocks are fetched.
constexpr std::size_t MD5_LANES_AHEAD = 4;
// The most lanes that md5_many_run steps one by one in general registers rather than in vectors.
constexpr std::size_t MD5_LANES_STEPPED_APART = 16;

// A lane's job: its runs, of which those from runs[run] on are left, and room for a message's
// final blocks, which the runs may point into while the lane holds the job. A job's take writes
// runs (both, either or both empty) and may use final_blocks; the rest is md5_lane_take's.
struct md5_lane {
    md5_run runs[MD5_LANE_RUNS];
    int run;
    int runs_count;
    std::size_t job;
    unsigned char final_blocks[MD5_MAX_FINAL_BLOCKS * MD5_BLOCK_BYTES];
};

// The jobs of md5_many_run, numbered 0 .. count - 1, are any type J with (checked by md5_jobs<J>):
// - `count`, how many;
// - `bool take(i, std::uint32_t* state, md5_lane& lane) const`: job i's starting state into
//   state[0 .. 3] and its runs into the lane; false for a job without blocks, which is then
//   neither run nor given back;
// - `void give(i, const std::uint32_t* state) const`: job i's state once its runs are absorbed;
// - `const unsigned char* first_block(i) const`: where job i's blocks not yet in the cache begin,
//   which is fetched ahead and never read (the address of an empty run will do).
// The jobs are taken in order, each by one lane; a lane with no job left is idle (md5_lanes_state)
// and reads MD5_IDLE_BLOCK, and what it makes of it is not used; the last job left alone in the
// lanes is finished on the serial path, at one compression's latency, where the lanes would spend
// their whole width on it.
template <typename J>
using md5_jobs_take = decltype(std::declval<const J&>().take(
    std::size_t{}, std::declval<std::uint32_t*>(), std::declval<md5_lane&>()));
template <typename J>
using md5_jobs_give =
    decltype(std::declval<const J&>().give(std::size_t{}, std::declval<const std::uint32_t*>()));
template <typename J>
using md5_jobs_first_block = decltype(std::declval<const J&>().first_block(std::size_t{}));

template <typename J, typename = void>
struct md5_jobs : std::false_type {};
template <typename J>
struct md5_jobs<
    J, std::enable_if_t<
           std::is_convertible<decltype(std::declval<const J&>().count), std::size_t>::value &&
           std::is_same<md5_jobs_take<J>, bool>::value && std::is_void<md5_jobs_give<J>>::value &&
           std::is_same<md5_jobs_first_block<J>, const unsigned char*>::value>> : std::true_type {};

// A block of zeros.
constexpr unsigned char MD5_IDLE_BLOCK[MD5_BLOCK_BYTES] = {};
// The blocks left of an idle lane, which no step changes.
constexpr std::size_t MD5_LANE_IDLE = ~std::size_t{0};

// Every lane's state in one place: its job, and in arrays of a word a lane, which the block step
// goes through lane after lane, what it reads next and the blocks left in its run. A lane is idle
// (has no job) when its blocks left are MD5_LANE_IDLE, and nothing else says so: it then reads
// MD5_IDLE_BLOCK and does not step.
template <std::size_t N>
struct md5_lanes_state {
    md5_lane lane[N];
    const unsigned char* block[N];
    std::size_t left[N];
};

// Gives lane i of `state` the next job that has blocks, from *next on, and starts its first run;
// else idles the lane. Whether it took one.
template <typename W, typename Jobs, std::size_t N>
[[gnu::always_inline]] inline bool md5_lane_take(const Jobs& jobs, std::size_t& next, W* state,
                                                 std::size_t i, md5_lanes_state<N>& lanes) {
    md5_lane& lane = lanes.lane[i];
    while (next < jobs.count) {
        const std::size_t job = next++;
        std::uint32_t start[MD5_STATE_WORDS];
        if (!jobs.take(job, start, lane)) continue;
        lane.job = job;
        lane.runs_count = 0;
        for (int r = 0; r < MD5_LANE_RUNS; ++r)
            if (lane.runs[r].count > 0) lane.runs[lane.runs_count++] = lane.runs[r];
        lane.run = 0;
        lanes.block[i] = lane.runs[0].blocks;
        lanes.left[i] = lane.runs[0].count;
        lane_words_set(state, i, start, MD5_STATE_WORDS);
        // The job after it starts soon, in some lane: its first blocks are on their way meanwhile.
        if (next < jobs.count)
            for (std::size_t b = 0; b < MD5_LANES_AHEAD; ++b)
                __builtin_prefetch(jobs.first_block(next) + b * MD5_BLOCK_BYTES);
        return true;
    }
    lanes.block[i] = MD5_IDLE_BLOCK;
    lanes.left[i] = MD5_LANE_IDLE;
    return false;
}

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

}  // namespace
}  // namespace zevadavo5
