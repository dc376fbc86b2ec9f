// The paths of the lane table that this processor has, for the lanes tests to run each.
#pragma once

#include <vector>

#include "md5/lane_paths.hpp"

namespace support {

inline std::vector<zevadavo5::lane_path> present_paths() {
    std::vector<zevadavo5::lane_path> paths;
    for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS)
        if (zevadavo5::lane_path_present(path)) paths.push_back(path);
    return paths;
}

}  // namespace support
