// Compiled by CMakeLists.txt as it configures the build, for the build's target: the names of the
// rows of the lane table (src/md5/lane_paths.hpp) as one string in the object, which CMake reads
// from it, as it reads the compiler's own identity from an object of its own.
#include "md5/lane_paths.hpp"

namespace {

struct names_text {
    char text[256];
};

constexpr names_text names_of() {
    names_text names{};
    std::size_t n = 0;
    for (const char* c = "INFO:lane_paths["; *c != '\0'; ++c) names.text[n++] = *c;
    for (std::size_t i = 0; i < zevadavo5::LANE_TABLE.size(); ++i) {
        if (i > 0) names.text[n++] = ',';
        for (const char* c = zevadavo5::LANE_TABLE[i].name; *c != '\0'; ++c) names.text[n++] = *c;
    }
    names.text[n] = ']';
    return names;
}

[[gnu::used]] constexpr names_text NAMES = names_of();

}  // namespace
