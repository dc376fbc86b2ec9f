// Which lane of a word type takes which job, for md5_many_run: the jobs' protocol, and the taking
// of the next job by a lane whose last run ends, so that jobs of unequal length keep the lanes
// full.
#pragma once

#include <cstddef>
#include <cstdint>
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
// The jobs are taken in order, each by one lane; a lane with no job left reads MD5_IDLE_BLOCK,
// and what it makes of it is not used; the last job left alone in the lanes is finished on the
// serial path, at one compression's latency, where the lanes would spend their whole width on it.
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

// Gives lane i of `state` the next job that has blocks, from *next on; false when none is left.
template <typename W, typename Jobs>
[[gnu::always_inline]] inline bool md5_lane_take(const Jobs& jobs, std::size_t& next, W* state,
                                                 std::size_t i, md5_lane& lane) {
    while (next < jobs.count) {
        const std::size_t job = next++;
        std::uint32_t start[MD5_STATE_WORDS];
        if (!jobs.take(job, start, lane)) continue;
        lane.job = job;
        lane.runs_count = 0;
        for (int r = 0; r < MD5_LANE_RUNS; ++r)
            if (lane.runs[r].count > 0) lane.runs[lane.runs_count++] = lane.runs[r];
        lane.run = 0;
        lane_words_set(state, i, start, MD5_STATE_WORDS);
        // The job after it starts soon, in some lane: its first blocks are on their way meanwhile.
        if (next < jobs.count)
            for (std::size_t b = 0; b < MD5_LANES_AHEAD; ++b)
                __builtin_prefetch(jobs.first_block(next) + b * MD5_BLOCK_BYTES);
        return true;
    }
    return false;
}

}  // namespace
}  // namespace zevadavo5
