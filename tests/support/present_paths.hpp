// The paths of the lane table that the lanes tests run: every one this processor has, or in a
// build pinned to a path only that one (the stage of the pinned builds runs each in its own).
// A row this processor lacks is said on the output.
#pragma once

#include <cstdio>
#include <vector>

#include "md5/lane_paths.hpp"

namespace support {

inline std::vector<zevadavo5::lane_path> present_paths() {
    std::vector<zevadavo5::lane_path> paths;
    for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS) {
        if (zevadavo5::lane_path_runs(path))
            paths.push_back(path);
        else if (!zevadavo5::lane_path_present(path))
            std::printf("skipped the %s lanes: this processor lacks them\n",
                        zevadavo5::lane_path_name(path));
    }
    return paths;
}

}  // namespace support
