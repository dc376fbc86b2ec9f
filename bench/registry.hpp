// How the benchmarks are registered: full runs repeat each one, a smoke run makes one iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "md5/lane_paths.hpp"

namespace bench {

// Many short repetitions, taken in turn with the other benchmarks': a busy spell of a shared
// machine then spoils a few of each, and the median passes over them.
constexpr int REPETITIONS = 15;
constexpr double REPETITION_SECONDS = 0.2;

struct Sizes {
    std::size_t large;  // 1 MiB in a measured run
    bool smoke;
};

inline std::string size_name(std::size_t bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + "MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + "KiB";
    return std::to_string(bytes) + "B";
}

class Registry {
   public:
    explicit Registry(const Sizes& sizes) : sizes_(sizes) {}

    template <typename Function, typename... Args>
    void add(const std::string& name, Function function, Args... args) {
        names_.insert(name);
        auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), function, args...);
        benchmark->Unit(benchmark::kNanosecond);
        if (sizes_.smoke) {
            benchmark->Iterations(1);
        } else {
            benchmark->Repetitions(REPETITIONS)->MinTime(REPETITION_SECONDS);
        }
    }

    // A figure asked for by a name that no benchmark has is a fault of this program, not a
    // benchmark left out by a filter.
    void check(const std::string& name) const {
        if (names_.count(name) > 0) return;
        std::fprintf(stderr, "no benchmark is named %s\n", name.c_str());
        std::exit(1);
    }

   private:
    Sizes sizes_;
    std::set<std::string> names_;
};

// The benchmarks' names, made here alone: main.cpp reads the figures back by them.
constexpr const char* CALIBRATION_NAME = "calibration";
constexpr const char* COMPRESS_NAME = "md5_compress";

inline std::string digest_name(std::size_t message) {
    return "md5_digest/" + size_name(message);
}

inline std::string libcrypto_name(std::size_t message) {
    return "libcrypto_md5/" + size_name(message);
}

constexpr std::size_t CIPHER_KEY_SIZES[] = {16, 256};
// Lua's own share of a cipher call: the output appended in 16-byte chunks, without digests.
constexpr const char* LUA_APPENDS_NAME = "lua_appends_16B/";

inline std::string cipher_name(const char* function, std::size_t message, std::size_t key) {
    return std::string("md5.") + function + "/" + size_name(message) + "/key" + size_name(key);
}

void register_engine_benchmarks(const Sizes& sizes, Registry& registry);
// Decryption's keystream in lanes on one path, without Lua.
inline std::string lanes_name(zevadavo5::lane_path path, std::size_t message, std::size_t key) {
    return std::string("decrypt_lanes/") + zevadavo5::lane_path_name(path) + "/" +
           size_name(message) + "/key" + size_name(key);
}
void register_lanes_benchmarks(const Sizes& sizes, Registry& registry);
// Many messages of one length digested in lanes on one path (md5_sums), and one after another.
constexpr std::size_t MANY_MESSAGES = 10000;
constexpr std::size_t MANY_LENGTHS[] = {64, 1024};
inline std::string many_name(zevadavo5::lane_path path, std::size_t length) {
    return std::string("md5_sums/") + zevadavo5::lane_path_name(path) + "/" + size_name(length);
}
inline std::string many_serial_name(std::size_t length) {
    return "md5_digest_each/" + size_name(length);
}
void register_many_benchmarks(const Sizes& sizes, Registry& registry);
// Returns false, with a message on stderr, when the module cannot be loaded.
bool register_cipher_benchmarks(const Sizes& sizes, Registry& registry);

}  // namespace bench
