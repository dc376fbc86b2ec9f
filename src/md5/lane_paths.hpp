// The lane paths: one row each, best first. A row gives the path's name (also the value of the
// build option ZEVADAVO5_SIMD that pins it), the word type of its lanes, the word type of a word
// shared by every lane, the target attribute its code is compiled with (none where every
// processor of the architecture has it) and whether this processor has it. A kernel defines an
// entry point for each row, compiled with the row's target attribute (a function of its own, not
// a template, so that its inlined helpers are compiled for that target), and a choice among
// them. A new path is a new row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "md5/md5_lanes.hpp"

namespace zevadavo5 {
namespace {

#if defined(__x86_64__) || defined(__i386__)
#define ZEVADAVO5_LANE_PATHS(PATH)                                                           \
    PATH(avx2, lane_pair<u32x8>, u32x8, gnu::target("avx2"), __builtin_cpu_supports("avx2")) \
    PATH(sse2, lane_pair<u32x4>, u32x4, gnu::target("sse2"), __builtin_cpu_supports("sse2")) \
    PATH(scalar, lane_pair<std::uint32_t>, std::uint32_t, , true)
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// NEON is part of every AArch64 processor: no check at run time.
#define ZEVADAVO5_LANE_PATHS(PATH)              \
    PATH(neon, lane_pair<u32x4>, u32x4, , true) \
    PATH(scalar, lane_pair<std::uint32_t>, std::uint32_t, , true)
#else
// Elsewhere, and on every big-endian target (the vector rows move a lane's bytes as little-endian
// words), the scalar path alone.
#define ZEVADAVO5_LANE_PATHS(PATH) PATH(scalar, lane_pair<std::uint32_t>, std::uint32_t, , true)
#endif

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

// Whether this processor can run the path: asked each time, as nothing is kept between calls.
inline bool lane_path_present(lane_path path) {
#define ZEVADAVO5_LANE_PATH_PRESENT(name, W, X, target, present) \
    if (path == lane_path::name) return present;
    ZEVADAVO5_LANE_PATHS(ZEVADAVO5_LANE_PATH_PRESENT)
#undef ZEVADAVO5_LANE_PATH_PRESENT
    return false;
}

// The path of this call: the one the build pins, else the best this processor has.
inline lane_path lane_path_chosen() {
#ifdef ZEVADAVO5_SIMD_PIN
    return lane_path::ZEVADAVO5_SIMD_PIN;
#else
    for (const lane_path path : LANE_PATHS)
        if (lane_path_present(path)) return path;
    return lane_path::scalar;
#endif
}

}  // namespace
}  // namespace zevadavo5
