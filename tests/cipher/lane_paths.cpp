// Prints the lane paths of the table that this processor has, best first, one name a line: the
// paths that the stages and benchmarks build a pinned module for.
#include <cstdio>

#include "md5/lane_paths.hpp"

int main() {
    for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS)
        if (zevadavo5::lane_path_present(path))
            std::printf("%s\n", zevadavo5::lane_path_name(path));
    return 0;
}
