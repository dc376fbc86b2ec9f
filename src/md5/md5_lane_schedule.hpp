// Which lane of a word type holds which job, for md5_many_run: the jobs' protocol, and the
// schedule that hands the jobs to the lanes in order, a job to each lane whose last run ends, so
// that jobs of unequal length keep the lanes full. The block step itself is md5_many_run's.
#pragma once

#include <algorithm>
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

// What a job gives the lane that takes it: its blocks as two runs, absorbed one after the other
// (either or both may be empty), and room for a message's final blocks, which the runs may point
// into while the lane holds the job.
struct md5_lane_runs {
    md5_run runs[MD5_LANE_RUNS];
    unsigned char final_blocks[MD5_MAX_FINAL_BLOCKS * MD5_BLOCK_BYTES];
};

// The jobs of md5_many_run, numbered 0 .. count - 1, are any type J with (checked by md5_jobs<J>):
// - `count`, how many;
// - `bool take(i, std::uint32_t* state, md5_lane_runs& lane) const`: job i's starting state into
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
    std::size_t{}, std::declval<std::uint32_t*>(), std::declval<md5_lane_runs&>()));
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

// A lane's job: its runs, of which those from runs[run] on are left.
struct md5_lane : md5_lane_runs {
    int run;
    int runs_count;
    std::size_t job;
};

// The lanes of a word type of N lanes, each with its job, and in arrays of a word a lane, which
// the block step reads together: what each lane reads next (`at`), the blocks left in its run,
// and its step (a block, or none when idle). Only a lane whose run ends goes through its job's
// runs. The lanes' states are in the word type's words, which the schedule fills and reads lane
// by lane as jobs come and go.
template <std::size_t N, typename Jobs>
struct md5_lane_schedule {
    static_assert(md5_jobs<Jobs>::value, "jobs with count, take, give and first_block");
    static constexpr std::size_t IDLE_LEFT = ~std::size_t{0};

    const Jobs& jobs;
    std::size_t next;
    std::size_t busy_count;
    md5_lane lanes[N];
    bool busy[N];
    const unsigned char* at[N];
    std::size_t left[N];
    std::size_t step[N];

    // Each lane with the first job left, or idle.
    template <typename W>
    [[gnu::always_inline]] md5_lane_schedule(const Jobs& all, W* state)
        : jobs(all), next(0), busy_count(0) {
        for (std::size_t i = 0; i < N; ++i) {
            busy[i] = take(state, i);
            busy_count += busy[i];
            at[i] = busy[i] ? lanes[i].runs[0].blocks : MD5_IDLE_BLOCK;
            left[i] = busy[i] ? lanes[i].runs[0].count : IDLE_LEFT;
            step[i] = busy[i] ? MD5_BLOCK_BYTES : 0;
        }
    }

    // Gives lane i of `state` the next job that has blocks; false when none is left.
    template <typename W>
    [[gnu::always_inline]] bool take(W* state, std::size_t i) {
        md5_lane& lane = lanes[i];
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
            // The job after it starts soon, in some lane: its first blocks are on their way
            // meanwhile.
            if (next < jobs.count)
                for (std::size_t b = 0; b < MD5_LANES_AHEAD; ++b)
                    __builtin_prefetch(jobs.first_block(next) + b * MD5_BLOCK_BYTES);
            return true;
        }
        return false;
    }

    // Whether one job is left, in its lane, and none waits.
    bool lone() const { return busy_count == 1 && next == jobs.count; }

    // That job on the serial path, from where its lane is.
    template <typename W>
    [[gnu::always_inline]] void finish_lone(const W* state) {
        const std::size_t i = static_cast<std::size_t>(std::find(busy, busy + N, true) - busy);
        const md5_lane& lane = lanes[i];
        std::uint32_t words_of_lane[MD5_STATE_WORDS];
        lane_words_get(state, i, words_of_lane, MD5_STATE_WORDS);
        md5_absorb(words_of_lane, at[i], left[i]);
        for (int r = lane.run + 1; r < lane.runs_count; ++r)
            md5_absorb(words_of_lane, lane.runs[r].blocks, lane.runs[r].count);
        jobs.give(lane.job, words_of_lane);
    }

    // Past the block that every lane has just absorbed: a lane whose run ends goes on to its
    // next run, or gives its job back and takes the next job, or else becomes idle.
    template <typename W>
    [[gnu::always_inline]] void advance(W* state) {
        bool ended = false;
        for (std::size_t i = 0; i < N; ++i) {
            at[i] += step[i];
            ended |= --left[i] == 0;
        }
        if (!ended) return;
        for (std::size_t i = 0; i < N; ++i) {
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
            if (take(state, i)) {
                at[i] = lane.runs[0].blocks;
                left[i] = lane.runs[0].count;
            } else {
                busy[i] = false;
                --busy_count;
                at[i] = MD5_IDLE_BLOCK;
                left[i] = IDLE_LEFT;
                step[i] = 0;
            }
        }
    }
};

}  // namespace
}  // namespace zevadavo5
