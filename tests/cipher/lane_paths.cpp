// Prints the lane paths of the table that this processor has, best first, one name a line: the
// paths that the stages and benchmarks build a pinned module for; with "absent", those it lacks.
#include "md5/lane_paths.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool absent = argc > 1 && std::strcmp(argv[1], "absent") == 0;
    for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS)
        if (zevadavo5::lane_path_present(path) != absent)
            std::printf("%s\n", zevadavo5::lane_path_name(path));
    return 0;
}
