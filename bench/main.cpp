// Runs the benchmarks, then prints each target as a ratio of two figures of this same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/cycles.hpp"
#include "bench/registry.hpp"
#include "md5/lane_paths.hpp"

namespace bench {
namespace {

// Cycles a byte below which no MD5 can go: 64 dependent steps of 4 or 5 operations a block.
constexpr double LATENCY_BOUND_CYCLES_PER_BYTE = 4.5;

// Whether a run ended in an error: Google Benchmark 1.8 (Debian 13) turned error_occurred into
// skipped.
template <class Run>
auto run_failed(const Run& run, int) -> decltype(bool(run.error_occurred)) {
    return run.error_occurred;
}
template <class Run>
bool run_failed(const Run& run, long) {
    return run.skipped;
}

// Keeps the median time of each benchmark's repetitions. A smoke run shows its one run of each
// as it goes; a measured run shows only the medians, at the end.
class MedianTimes : public benchmark::ConsoleReporter {
   public:
    MedianTimes(const Registry& registry, bool show_each)
        : registry_(registry), show_each_(show_each) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run_failed(run, 0) && run.iterations > 0)
                times_[run.run_name.function_name].push_back(run.cpu_accumulated_time * 1e9 /
                                                             double(run.iterations));
        }
        if (show_each_) ConsoleReporter::ReportRuns(runs);
    }

    // Nanoseconds per iteration, or 0 when the benchmark did not run.
    double ns(const std::string& name) const {
        registry_.check(name);
        auto found = times_.find(name);
        if (found == times_.end()) return 0;
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t half = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
    }

    void print(double cycles_per_ns) const {
        std::printf("| benchmark | runs | median ns | median cycles |\n|---|---|---|---|\n");
        for (const auto& entry : times_)
            std::printf("| %s | %zu | %.1f | %.0f |\n", entry.first.c_str(), entry.second.size(),
                        ns(entry.first), ns(entry.first) * cycles_per_ns);
    }

   private:
    const Registry& registry_;
    bool show_each_;
    std::map<std::string, std::vector<double>> times_;
};

void row(const char* target, const std::string& what, double ratio, const char* bar, bool pass) {
    std::printf("| %s | %s | %.3f | %s | %s |\n", target, what.c_str(), ratio, bar,
                ratio > 0 ? (pass ? "pass" : "miss") : "not run");
}

std::size_t compressions_per_digest(std::size_t length) {
    return (length + 8) / 64 + 1;
}

// The speed-ups over the serial floor that a path of so many lanes is to reach: with a 16-byte
// key, then with a 256-byte key.
struct lanes_bars {
    double key16;
    double key256;
};

lanes_bars bars_for(zevadavo5::lane_path path) {
    const std::size_t lane_count = zevadavo5::lane_path_lanes(path);
    if (lane_count >= 16) return {5, 4};
    if (lane_count >= 8) return {2.5, 2.5};
    return {1.5, 1.5};
}

// Decryption in lanes: the serial floor (its compressions one after another) over the time,
// through Lua for the path this build takes and without Lua for every path; and md5.decrypt
// against the digest of as many bytes.
void print_lanes_targets(const MedianTimes& times, const Sizes& sizes, double cycles_per_ns) {
    const zevadavo5::lane_path chosen = zevadavo5::lane_path_chosen((sizes.large + 15) / 16);
    const double compress = times.ns(COMPRESS_NAME);
    const std::string large = size_name(sizes.large);
    const std::size_t chunks = (sizes.large + 15) / 16;
    std::printf("\nmd5.decrypt takes the %s path in this build\n\n",
                zevadavo5::lane_path_name(chosen));
    std::printf(
        "| target | measure | ratio | bar | result | cycles/byte |\n|---|---|---|---|---|---|\n");
    for (const std::size_t key : CIPHER_KEY_SIZES) {
        const double floor = double(chunks * compressions_per_digest(16 + key)) * compress;
        const auto bar = [key](zevadavo5::lane_path path) {
            return key == 16 ? bars_for(path).key16 : bars_for(path).key256;
        };
        std::vector<std::pair<std::string, double>> rows = {
            {cipher_name("decrypt", sizes.large, key), bar(chosen)}};
        for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS)
            if (zevadavo5::lane_path_runs(path))
                rows.push_back({lanes_name(path, sizes.large, key), bar(path)});
        for (const auto& [name, target] : rows) {
            const double ns = times.ns(name);
            const double ratio = ns > 0 ? floor / ns : 0;
            std::printf("| lanes | serial floor / %s | %.2f | >= %.1f | %s | %.2f |\n",
                        name.c_str(), ratio, target,
                        ns > 0 ? (ratio >= target ? "pass" : "miss") : "not run",
                        ns * cycles_per_ns / double(sizes.large));
        }
    }
    const double decrypt = times.ns(cipher_name("decrypt", sizes.large, 16));
    const double digest = times.ns(digest_name(sizes.large));
    std::printf(
        "| lanes | md5_digest time / md5.decrypt time, 16-byte key, %s | %.2f | >= 1 | %s | |\n",
        large.c_str(), digest / decrypt, digest / decrypt >= 1 ? "pass" : "miss");
}

// Many messages in lanes: each path against the same digests one after another, and the cycles
// of a lane's compression (a message's compressions over the messages' time) against the
// throughput bound.
void print_many_targets(const MedianTimes& times, const Sizes& sizes, double cycles_per_ns) {
    const std::size_t count = sizes.smoke ? 100 : MANY_MESSAGES;
    std::printf("\n%zu messages of each length\n\n", count);
    std::printf("| measure | ratio | cycles/lane-compression |\n|---|---|---|\n");
    for (const std::size_t length : MANY_LENGTHS) {
        const double serial = times.ns(many_serial_name(length));
        const double compressions = double(count * compressions_per_digest(length));
        std::printf("| %s | 1.00 | %.1f |\n", many_serial_name(length).c_str(),
                    serial * cycles_per_ns / compressions);
        for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS) {
            if (!zevadavo5::lane_path_runs(path)) continue;
            const double ns = times.ns(many_name(path, length));
            std::printf("| %s / %s | %.2f | %.1f |\n", many_serial_name(length).c_str(),
                        many_name(path, length).c_str(), ns > 0 ? serial / ns : 0,
                        ns * cycles_per_ns / compressions);
        }
    }
}

void print_targets(const MedianTimes& times, const Sizes& sizes) {
    const double cycles_per_ns = double(CALIBRATION_ADDS) / times.ns(CALIBRATION_NAME);
    const double compress = times.ns(COMPRESS_NAME);
    const std::string large = size_name(sizes.large);
    const double ours = times.ns(digest_name(sizes.large));
    const double theirs = times.ns(libcrypto_name(sizes.large));
    const double ours_cpb = ours * cycles_per_ns / double(sizes.large);

    std::printf("\n");
    times.print(cycles_per_ns);
    std::printf("\nclock by dependent adds: %.2f GHz; md5_compress with state add: %.1f cycles\n",
                cycles_per_ns, compress * cycles_per_ns);
    std::printf("md5_digest %s: %.2f cycles/byte; libcrypto: %.2f cycles/byte\n\n", large.c_str(),
                ours_cpb, theirs * cycles_per_ns / double(sizes.large));
    std::printf("| target | measure | ratio | bar | result |\n|---|---|---|---|---|\n");
    row("1", "libcrypto time / md5_digest time, " + large, theirs / ours, ">= 1.03",
        theirs / ours >= 1.03);
    const double bound = LATENCY_BOUND_CYCLES_PER_BYTE / ours_cpb;
    row("1", "4.5 cycles/byte / md5_digest cycles/byte, " + large, bound, ">= 0.95", bound >= 0.95);
    for (const std::size_t length : {16, 55}) {
        const double digest = times.ns(digest_name(length));
        const std::string size = size_name(length);
        row("2", "md5_digest " + size + " / md5_compress", digest / compress, "<= 1.15",
            digest / compress <= 1.15);
        const double evp = times.ns(libcrypto_name(length));
        row("2", "md5_digest " + size + " / EVP_Digest", digest / evp, "<= 0.5",
            digest / evp <= 0.5);
    }
    const std::size_t chunks = (sizes.large + 15) / 16;
    const double appends = times.ns(LUA_APPENDS_NAME + large);
    for (const std::size_t key : CIPHER_KEY_SIZES) {
        const double needed = double(chunks * compressions_per_digest(16 + key)) * compress;
        for (const char* function : {"crypt", "decrypt"}) {
            const std::string name = cipher_name(function, sizes.large, key);
            const double ratio = times.ns(name) / needed;
            row("3", name + " / its compressions", ratio, "<= 1.15", ratio <= 1.15);
            // The same without Lua's part, which the module cannot change: what it adds itself.
            const double own = (times.ns(name) - appends) / needed;
            row("3", name + " less Lua's appends / its compressions", own, "<= 1.15", own <= 1.15);
        }
    }
    std::printf(
        "\nLua's part alone, %s put into its buffer 16 bytes at a time: %.3f of the compressions "
        "of md5.crypt with "
        "a 16-byte key\n",
        large.c_str(), appends / (double(chunks) * compress));
    print_lanes_targets(times, sizes, cycles_per_ns);
    print_many_targets(times, sizes, cycles_per_ns);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    bench::Sizes sizes{std::size_t{1} << 20, false};
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            sizes = {4096, true};
        } else {
            args.push_back(argv[i]);
        }
    }
    // Repetitions taken in a random order across the benchmarks, so that a slow spell of a shared
    // machine falls on all of them alike; a flag given later on the command line wins.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!sizes.smoke) args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    bench::Registry registry(sizes);
    bench::register_engine_benchmarks(sizes, registry);
    bench::register_lanes_benchmarks(sizes, registry);
    bench::register_many_benchmarks(sizes, registry);
    if (!bench::register_cipher_benchmarks(sizes, registry)) return 1;

    bench::MedianTimes times(registry, sizes.smoke);
    benchmark::RunSpecifiedBenchmarks(&times);
    if (sizes.smoke) std::printf("\nsmoke run: one iteration each, the ratios mean nothing\n");
    bench::print_targets(times, sizes);
    benchmark::Shutdown();
    return 0;
}
