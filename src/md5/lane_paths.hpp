// The lane paths: one row each, widest first, in the table below. A row is a struct lane_row_NAME
// that gives the path's name (also the value of the build option ZEVADAVO5_SIMD that pins it, which
// CMake reads from this table), the word type of its lanes (`words`), the word type of a word
// shared by every lane (`shared`), its form (md5_form: the widest vector register of its target,
// for the barrier, and whether its round functions are one ternary instruction each), whether this
// processor has it, the fewest independent jobs (messages, digests, chunks) for which a call takes
// it rather than a narrower row, and its entry point `entry<K>`, compiled with the row's target
// attribute (none where every processor of the architecture has it). Lanes a row, for the kernels
// that load a lane's 16 bytes as a row of a vector, are the vector's bytes over 16. Each kernel is
// a struct whose run<W, X, Form> a row's entry compiles for that target. A new path is a new row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "md5/md5_lanes.hpp"

namespace zevadavo5 {
namespace {

// A row's word types and form, and its fewest jobs unless it names its own.
template <typename W, typename X, typename Form>
struct lane_row_types {
    typedef W words;
    typedef X shared;
    typedef Form form;
    static constexpr std::size_t fewest_jobs = 0;
};

// A row's entry point for kernel K: K::run for the row's word types and form, compiled with the
// row's target attribute. Each row needs a function of its own for it, as an attribute is no
// template argument (and only a function so attributed compiles the kernel's inlined helpers for
// that target): the one thing that a macro writes, inside each row's struct, as the row's `entry`.
#define ZEVADAVO5_LANE_ENTRY(...)                                                   \
    template <typename K, typename... A>                                            \
    [[gnu::noinline, __VA_ARGS__]] static auto entry(A&&... arguments) {            \
        return K::template run<words, shared, form>(std::forward<A>(arguments)...); \
    }

// Two words and the plain word beside them, three dependency chains side by side: with two, a
// step's latency left the integer units idle for much of it.
struct lane_row_scalar : lane_row_types<lanes_with_word<lane_pair<std::uint32_t>>,
                                        lanes_with_word<lane_pair<std::uint32_t>>, md5_word_form> {
    static constexpr const char* name = "scalar";
    static bool present() { return true; }
    ZEVADAVO5_LANE_ENTRY()
};

#if defined(__x86_64__) || defined(__i386__)
// AVX-512, measured on a Zen 5 class core (every vector integer operation 2 cycles of latency):
// four dependency chains of zmm vectors (64 lanes), where each step's latency meets the
// throughput of the rotates and ternary instructions, for 33 jobs or more; two of zmm (32 lanes)
// for 17 to 32; one of zmm (16 lanes) for fewer, at the latency of two chains of ymm with half
// their instructions (7 % faster over long messages). At each crossover one pass of the wider
// row, its lanes part idle, beats two of the narrower. vprold does the rotates in all three; the
// round functions are written as one vpternlogd each in the row of four dependency chains, 1-5 %
// faster there, and left to the compiler (which fuses most into vpternlogd) in the rows of one
// and two, whose latency-bound steps ran 2-7 % faster so.
inline bool lanes_avx512_present() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

struct lane_row_avx512x64
    : lane_row_types<lane_pair<lane_pair<u32x16>>, u32x16, md5_form<64, true>> {
    static constexpr const char* name = "avx512x64";
    static constexpr std::size_t fewest_jobs = 33;
    static bool present() { return lanes_avx512_present(); }
    ZEVADAVO5_LANE_ENTRY(gnu::target("avx512f,avx512vl"))
};

struct lane_row_avx512x32 : lane_row_types<lane_pair<u32x16>, u32x16, md5_form<64, false>> {
    static constexpr const char* name = "avx512x32";
    static constexpr std::size_t fewest_jobs = 17;
    static bool present() { return lanes_avx512_present(); }
    ZEVADAVO5_LANE_ENTRY(gnu::target("avx512f,avx512vl"))
};

// One chain of zmm where the barrier takes a zmm vector (GCC; clang only in a build for AVX-512).
// Without it clang adds the step's constant on the chain (five operations a step), and two
// chains of ymm ran faster there: 35.8 cycles a lane-compression against 42.0.
typedef std::conditional_t<(MD5_BARRIER_WIDEST >= sizeof(u32x16)), u32x16, lane_pair<u32x8>>
    lanes_avx512x16_words;

struct lane_row_avx512x16
    : lane_row_types<lanes_avx512x16_words, lane_vector<lanes_avx512x16_words>,
                     md5_form<sizeof(lane_vector<lanes_avx512x16_words>), false>> {
    static constexpr const char* name = "avx512x16";
    static bool present() { return lanes_avx512_present(); }
    ZEVADAVO5_LANE_ENTRY(gnu::target("avx512f,avx512vl"))
};

struct lane_row_avx2 : lane_row_types<lane_pair<u32x8>, u32x8, md5_form<32, false>> {
    static constexpr const char* name = "avx2";
    static bool present() { return __builtin_cpu_supports("avx2"); }
    ZEVADAVO5_LANE_ENTRY(gnu::target("avx2"))
};

struct lane_row_sse2 : lane_row_types<lane_pair<u32x4>, u32x4, md5_form<16, false>> {
    static constexpr const char* name = "sse2";
    static bool present() { return __builtin_cpu_supports("sse2"); }
    ZEVADAVO5_LANE_ENTRY(gnu::target("sse2"))
};

typedef std::tuple<lane_row_avx512x64, lane_row_avx512x32, lane_row_avx512x16, lane_row_avx2,
                   lane_row_sse2, lane_row_scalar>
    lane_rows;
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// NEON is part of every AArch64 processor: no check at run time.
struct lane_row_neon : lane_row_types<lane_pair<u32x4>, u32x4, md5_form<16, false>> {
    static constexpr const char* name = "neon";
    static bool present() { return true; }
    ZEVADAVO5_LANE_ENTRY()
};

typedef std::tuple<lane_row_neon, lane_row_scalar> lane_rows;
#else
// Elsewhere, and on every big-endian target (the vector rows move a lane's bytes as little-endian
// words), the scalar path alone.
typedef std::tuple<lane_row_scalar> lane_rows;
#endif
#undef ZEVADAVO5_LANE_ENTRY

constexpr std::size_t LANE_ROW_COUNT = std::tuple_size<lane_rows>::value;

template <std::size_t I>
using lane_row_at = std::tuple_element_t<I, lane_rows>;

// A path: the index of its row.
enum class lane_path : std::size_t {};

// What a row says that needs no code of its target, in one constexpr table.
struct lane_row_facts {
    const char* name;
    std::size_t lane_count;
    std::size_t fewest_jobs;
    bool (*present)();
};

template <std::size_t... I>
constexpr std::array<lane_row_facts, LANE_ROW_COUNT> lane_table_of(std::index_sequence<I...>) {
    return {{{lane_row_at<I>::name, LANE_COUNT<typename lane_row_at<I>::words>,
              lane_row_at<I>::fewest_jobs, &lane_row_at<I>::present}...}};
}

constexpr std::array<lane_row_facts, LANE_ROW_COUNT> LANE_TABLE =
    lane_table_of(std::make_index_sequence<LANE_ROW_COUNT>{});

template <std::size_t... I>
constexpr std::array<lane_path, LANE_ROW_COUNT> lane_paths_of(std::index_sequence<I...>) {
    return {{lane_path{I}...}};
}

constexpr std::array<lane_path, LANE_ROW_COUNT> LANE_PATHS =
    lane_paths_of(std::make_index_sequence<LANE_ROW_COUNT>{});

constexpr lane_path LANE_PATH_SCALAR = lane_path{LANE_ROW_COUNT - 1};

inline const char* lane_path_name(lane_path path) {
    return LANE_TABLE[static_cast<std::size_t>(path)].name;
}

// How many independent messages the path's word type carries.
inline std::size_t lane_path_lanes(lane_path path) {
    return LANE_TABLE[static_cast<std::size_t>(path)].lane_count;
}

// The most lanes of any row of the table, present here or not: what the tests must fill.
constexpr std::size_t lanes_widest() {
    std::size_t widest = 0;
    for (const lane_row_facts& row : LANE_TABLE)
        if (row.lane_count > widest) widest = row.lane_count;
    return widest;
}

// Whether this processor can run the path: asked each time, as nothing is kept between calls.
inline bool lane_path_present(lane_path path) {
    return LANE_TABLE[static_cast<std::size_t>(path)].present();
}

constexpr bool lane_names_equal(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// The row of the path that the build pins (ZEVADAVO5_SIMD_PIN, its name as a string), or the
// table's size when it pins none.
constexpr std::size_t lane_row_pinned() {
#ifdef ZEVADAVO5_SIMD_PIN
    for (std::size_t i = 0; i < LANE_ROW_COUNT; ++i)
        if (lane_names_equal(LANE_TABLE[i].name, ZEVADAVO5_SIMD_PIN)) return i;
#endif
    return LANE_ROW_COUNT;
}

constexpr std::size_t LANE_ROW_PINNED = lane_row_pinned();
#ifdef ZEVADAVO5_SIMD_PIN
static_assert(LANE_ROW_PINNED < LANE_ROW_COUNT, "ZEVADAVO5_SIMD_PIN names no row of this target");
#endif

// The path a call of `jobs` independent jobs takes: the one the build pins, else the first row
// this processor has whose fewest jobs the call has (the scalar row's are none).
inline lane_path lane_path_chosen(std::size_t jobs) {
    if constexpr (LANE_ROW_PINNED < LANE_ROW_COUNT) {
        (void)jobs;
        return lane_path{LANE_ROW_PINNED};
    } else {
        for (const lane_path path : LANE_PATHS)
            if (jobs >= LANE_TABLE[static_cast<std::size_t>(path)].fewest_jobs &&
                lane_path_present(path))
                return path;
        return LANE_PATH_SCALAR;
    }
}

// Whether this build runs the path here: this processor has it, and the build has its code (a
// pinned build its pin's alone).
inline bool lane_path_runs(lane_path path) {
    if (LANE_ROW_PINNED < LANE_ROW_COUNT && path != lane_path{LANE_ROW_PINNED}) return false;
    return lane_path_present(path);
}

// The name of the path the build pins when this processor lacks it, else null: a module built so
// refuses to load with this error rather than die of an illegal instruction.
constexpr const char* LANE_PATH_ABSENT =
    "zevadavo5 is built for the %s lanes, which this processor lacks";

inline const char* lane_path_pinned_absent() {
    if (LANE_ROW_PINNED < LANE_ROW_COUNT && !lane_path_present(lane_path{LANE_ROW_PINNED}))
        return lane_path_name(lane_path{LANE_ROW_PINNED});
    return nullptr;
}

// Kernel K on row I.
template <std::size_t I, typename K, typename... A>
[[gnu::always_inline]] inline auto lane_row_run(A&&... arguments) {
    return lane_row_at<I>::template entry<K>(std::forward<A>(arguments)...);
}

// Kernel K on the path's row, looked for from row I on.
template <typename K, std::size_t I, typename... A>
[[gnu::always_inline]] inline auto lane_path_run_from(lane_path path, A&&... arguments) {
    if constexpr (I + 1 < LANE_ROW_COUNT) {
        if (path != lane_path{I})
            return lane_path_run_from<K, I + 1>(path, std::forward<A>(arguments)...);
    }
    return lane_row_run<I, K>(std::forward<A>(arguments)...);
}

// A pinned build has its path's code alone: every call runs it, whichever path it names.
template <typename K, typename... A>
inline auto lane_path_run(lane_path path, A&&... arguments) {
    if constexpr (LANE_ROW_PINNED < LANE_ROW_COUNT) {
        (void)path;
        return lane_row_run<LANE_ROW_PINNED, K>(std::forward<A>(arguments)...);
    } else {
        return lane_path_run_from<K, 0>(path, std::forward<A>(arguments)...);
    }
}

}  // namespace
}  // namespace zevadavo5
