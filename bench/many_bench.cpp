// Many digests in lanes (md5_sums) on each path of the table that the processor has, and the
// same messages digested one after another, without Lua.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/registry.hpp"
#include "md5/md5.hpp"
#include "md5/md5_many.hpp"

namespace bench {
namespace {

// Digests one array of equal-length messages in two ways, in lanes and one after another, so that
// main.cpp can divide one time by the other. The array is built before the timed loop and holds
// the text, the views into it and room for the digests. The views point into the array's own
// bytes, so those must not be resized while the views are in use.
struct message_array {
    std::vector<unsigned char> bytes;
    std::vector<zevadavo5::md5_message> messages;
    std::vector<unsigned char> digests;

    message_array(std::size_t count, std::size_t length)
        : bytes(count * length), digests(count * zevadavo5::MD5_DIGEST_BYTES) {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
        // Messages lie end to end: with a length of 64, message 2 starts at byte 128. The length
        // must not be zero, since the address is taken through an element.
        for (std::size_t i = 0; i < count; ++i) messages.push_back({&bytes[i * length], length});
    }
};

void sums_call(benchmark::State& state, zevadavo5::lane_path path, std::size_t count,
               std::size_t length) {
    message_array array(count, length);
    for (auto _ : state) {
        zevadavo5::md5_sums(path, array.messages.data(), count, array.digests.data());
        benchmark::DoNotOptimize(array.digests.data());
        benchmark::ClobberMemory();
    }
}

void serial_call(benchmark::State& state, std::size_t count, std::size_t length) {
    message_array array(count, length);
    for (auto _ : state) {
        // One iteration covers the whole array, as one md5_sums call does, so the two times
        // compare directly.
        for (std::size_t i = 0; i < count; ++i)
            zevadavo5::md5_digest(array.messages[i].bytes, length,
                                  &array.digests[i * zevadavo5::MD5_DIGEST_BYTES]);
        benchmark::DoNotOptimize(array.digests.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

void register_many_benchmarks(const Sizes& sizes, Registry& registry) {
    // print_many_targets repeats this choice of count to turn a time into cycles per compression,
    // so both must change together.
    const std::size_t count = sizes.smoke ? 100 : MANY_MESSAGES;
    for (const std::size_t length : MANY_LENGTHS) {
        registry.add(many_serial_name(length), serial_call, count, length);
        for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS)
            if (zevadavo5::lane_path_runs(path))
                registry.add(many_name(path, length), sums_call, path, count, length);
    }
}

}  // namespace bench
