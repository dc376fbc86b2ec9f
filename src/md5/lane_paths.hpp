// The lane paths: one row each, widest first. A row gives the path's name (also the value of the
// build option ZEVADAVO5_SIMD that pins it), the word type of its lanes, the word type of a word
// shared by every lane, its form (md5_form: the widest vector register of its target, for the
// barrier, and whether its round functions are one ternary instruction each), the target
// attribute its code is compiled with (none where every processor of the architecture has it),
// whether this processor has it, and the fewest independent jobs (messages, digests, chunks) for
// which a call takes it rather than a narrower row. Lanes a row, for the kernels that load a
// lane's 16 bytes as a row of a vector, are the vector's bytes over 16. Each kernel is a struct
// whose run<W, X, Form> the row's entry point lane_entry_NAME<kernel> (below) compiles for that
// target. A new path is a new row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "md5/md5_lanes.hpp"

namespace zevadavo5 {
namespace {

// A pair of words and the scalar lane, three dependency chains side by side: with two, a step's
// latency left the integer units idle for much of it.
typedef lanes_with_scalar<lane_pair<std::uint32_t>> scalar_lanes;

#define ZEVADAVO5_SCALAR_LANE_PATH(PATH) \
    PATH(scalar, scalar_lanes, scalar_lanes, (md5_word_form), , true, 0)
#if defined(__x86_64__) || defined(__i386__)
// AVX-512, measured on a Zen 5 class core (every vector integer operation 2 cycles of latency):
// four dependency chains of zmm vectors (64 lanes), where each step's latency meets the
// throughput of the rotates and ternary instructions, for 33 jobs or more; two of zmm (32 lanes)
// for 17 to 32; two of ymm (16 lanes) for fewer. At each crossover one pass of the wider row, its
// lanes part idle, beats two of the narrower. vprold does the rotates in all three; the
// round functions are written as one vpternlogd each in the row of four dependency chains, 1-5 %
// faster there, and left to the compiler (which fuses most into vpternlogd) in the rows of two,
// whose latency-bound steps ran 2-5 % faster so.
#define ZEVADAVO5_AVX512_PRESENT \
    (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
#define ZEVADAVO5_LANE_PATHS(PATH)                                                  \
    PATH(avx512, lane_pair<lane_pair<u32x16>>, u32x16, (md5_form<64, true>),        \
         gnu::target("avx512f,avx512vl"), ZEVADAVO5_AVX512_PRESENT, 33)             \
    PATH(avx512x32, lane_pair<u32x16>, u32x16, (md5_form<64, false>),               \
         gnu::target("avx512f,avx512vl"), ZEVADAVO5_AVX512_PRESENT, 17)             \
    PATH(avx512vl, lane_pair<u32x8>, u32x8, (md5_form<32, false>),                  \
         gnu::target("avx512f,avx512vl"), ZEVADAVO5_AVX512_PRESENT, 0)              \
    PATH(avx2, lane_pair<u32x8>, u32x8, (md5_form<32, false>), gnu::target("avx2"), \
         __builtin_cpu_supports("avx2"), 0)                                         \
    PATH(sse2, lane_pair<u32x4>, u32x4, (md5_form<16, false>), gnu::target("sse2"), \
         __builtin_cpu_supports("sse2"), 0)                                         \
    ZEVADAVO5_SCALAR_LANE_PATH(PATH)
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// NEON is part of every AArch64 processor: no check at run time.
#define ZEVADAVO5_LANE_PATHS(PATH)                                        \
    PATH(neon, lane_pair<u32x4>, u32x4, (md5_form<16, false>), , true, 0) \
    ZEVADAVO5_SCALAR_LANE_PATH(PATH)
#else
// Elsewhere, and on every big-endian target (the vector rows move a lane's bytes as little-endian
// words), the scalar path alone.
#define ZEVADAVO5_LANE_PATHS(PATH) ZEVADAVO5_SCALAR_LANE_PATH(PATH)
#endif

// A form in parentheses, as a macro argument, without them.
template <typename T>
struct lane_form;
template <typename Form>
struct lane_form<void(Form)> {
    typedef Form type;
};

enum class lane_path {
#define ZEVADAVO5_LANE_PATH_ENUM(name, ...) name,
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_ENUM)
#undef ZEVADAVO5_LANE_PATH_ENUM
};

constexpr lane_path LANE_PATHS[] = {
#define ZEVADAVO5_LANE_PATH_VALUE(name, ...) lane_path::name,
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_VALUE)
#undef ZEVADAVO5_LANE_PATH_VALUE
};

inline const char* lane_path_name(lane_path path) {
#define ZEVADAVO5_LANE_PATH_NAME(name, ...) \
    if (path == lane_path::name) return #name;
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_NAME)
#undef ZEVADAVO5_LANE_PATH_NAME
    return "";
}

// How many independent messages the path's word type carries.
inline std::size_t lane_path_lanes(lane_path path) {
#define ZEVADAVO5_LANE_PATH_LANES(name, W, ...) \
    if (path == lane_path::name) return LANE_COUNT<W>;
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_LANES)
#undef ZEVADAVO5_LANE_PATH_LANES
    return 0;
}

// The most lanes of any row of the table, present here or not: what the tests must fill.
constexpr std::size_t lanes_widest() {
    std::size_t widest = 0;
#define ZEVADAVO5_LANE_PATH_WIDEST(name, W, ...) \
    if (LANE_COUNT < W >> widest) widest = LANE_COUNT<W>;
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_WIDEST)
#undef ZEVADAVO5_LANE_PATH_WIDEST
    return widest;
}

// Whether this processor can run the path: asked each time, as nothing is kept between calls.
inline bool lane_path_present(lane_path path) {
#define ZEVADAVO5_LANE_PATH_PRESENT(name, W, X, form, target, present, ...) \
    if (path == lane_path::name) return present;
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_PRESENT)
#undef ZEVADAVO5_LANE_PATH_PRESENT
    return false;
}

constexpr std::size_t LANE_PATH_FEWEST_JOBS[] = {
#define ZEVADAVO5_LANE_PATH_FEWEST(name, W, X, form, target, present, fewest) fewest,
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_FEWEST)
#undef ZEVADAVO5_LANE_PATH_FEWEST
};

// The path a call of `jobs` independent jobs takes: the one the build pins, else the first row
// this processor has whose fewest jobs the call has (the scalar row's are none).
inline lane_path lane_path_chosen(std::size_t jobs) {
#ifdef ZEVADAVO5_SIMD_PIN
    (void)jobs;
    return lane_path::ZEVADAVO5_SIMD_PIN;
#else
    for (std::size_t i = 0; i < sizeof LANE_PATHS / sizeof *LANE_PATHS; ++i)
        if (jobs >= LANE_PATH_FEWEST_JOBS[i] && lane_path_present(LANE_PATHS[i]))
            return LANE_PATHS[i];
    return lane_path::scalar;
#endif
}

// Whether this build runs the path here: this processor has it, and the build has its code (a
// pinned build its pin's alone).
inline bool lane_path_runs(lane_path path) {
#ifdef ZEVADAVO5_SIMD_PIN
    if (path != lane_path::ZEVADAVO5_SIMD_PIN) return false;
#endif
    return lane_path_present(path);
}

// The name of the path the build pins when this processor lacks it, else null: a module built so
// refuses to load with this error rather than die of an illegal instruction.
constexpr const char* LANE_PATH_ABSENT =
    "zevadavo5 is built for the %s lanes, which this processor lacks";

inline const char* lane_path_pinned_absent() {
#ifdef ZEVADAVO5_SIMD_PIN
    if (!lane_path_present(lane_path::ZEVADAVO5_SIMD_PIN))
        return lane_path_name(lane_path::ZEVADAVO5_SIMD_PIN);
#endif
    return nullptr;
}

// Each row's entry point for kernel K, lane_entry_avx512<K>, lane_entry_avx2<K> and so on:
// K::run for the row's word types and form, compiled with its target attribute (a function of
// its own, so that the kernel's inlined helpers are compiled for that target). lane_path_run
// calls the path's.
#define ZEVADAVO5_LANE_ENTRY(name, W, X, form, target, ...)                     \
    template <typename K, typename... A>                                        \
    [[gnu::noinline, target]] inline auto lane_entry_##name(A&&... arguments) { \
        return K::template run<W, X, typename lane_form<void form>::type>(      \
            std::forward<A>(arguments)...);                                     \
    }
ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_ENTRY)
#undef ZEVADAVO5_LANE_ENTRY

// A pinned build has its path's code alone: every call runs it, whichever path it names.
#define ZEVADAVO5_LANE_ENTRY_OF(name) ZEVADAVO5_LANE_ENTRY_NAMED(name)
#define ZEVADAVO5_LANE_ENTRY_NAMED(name) lane_entry_##name
template <typename K, typename... A>
inline auto lane_path_run(lane_path path, A&&... arguments) {
#ifdef ZEVADAVO5_SIMD_PIN
    (void)path;
    return ZEVADAVO5_LANE_ENTRY_OF(ZEVADAVO5_SIMD_PIN)<K>(std::forward<A>(arguments)...);
#else
#define ZEVADAVO5_LANE_CASE(name, ...) \
    if (path == lane_path::name) return lane_entry_##name<K>(std::forward<A>(arguments)...);
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_CASE)
#undef ZEVADAVO5_LANE_CASE
    return lane_entry_scalar<K>(std::forward<A>(arguments)...);
#endif
}
#undef ZEVADAVO5_LANE_ENTRY_NAMED
#undef ZEVADAVO5_LANE_ENTRY_OF

}  // namespace
}  // namespace zevadavo5
