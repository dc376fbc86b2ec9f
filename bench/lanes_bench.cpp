// Decryption's keystream in lanes, without Lua: each path the processor has, over 1 MiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/registry.hpp"
#include "cipher/keystream_lanes.hpp"

namespace bench {
namespace {

template <typename Path>
void lanes_call(benchmark::State& state, Path path, std::size_t length, std::size_t key_length) {
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    const std::string key(key_length, 'k');
    const std::size_t used =
        zevadavo5::lay_out_key_block("0123456789abcdef", 16, key.data(), key_length, key_block);
    zevadavo5::keystream stream;
    zevadavo5::keystream_start(stream, key_block, used);
    std::vector<unsigned char> in(length, 'c');
    std::vector<unsigned char> out(length);
    unsigned char pad[zevadavo5::CIPHER_BLOCK_BYTES];
    for (auto _ : state) {
        std::uint32_t seed_area[zevadavo5::SEED_AREA_WORDS];
        std::memcpy(seed_area, stream.blocks[0], sizeof seed_area);
        path(stream, seed_area, in.data(), length, out.data(), pad);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

}  // namespace

void register_lanes_benchmarks(const Sizes& sizes, Registry& registry) {
    for (const std::size_t key : CIPHER_KEY_SIZES) {
        const std::string suffix = "/" + size_name(sizes.large) + "/key" + size_name(key);
        registry.add(std::string(LANES_NAME) + "portable" + suffix,
                     lanes_call<decltype(&zevadavo5::decrypt_lanes_portable)>,
                     &zevadavo5::decrypt_lanes_portable, sizes.large, key);
#ifdef ZEVADAVO5_X86
        if (__builtin_cpu_supports("sse2"))
            registry.add(std::string(LANES_NAME) + "sse2" + suffix,
                         lanes_call<decltype(&zevadavo5::decrypt_lanes_sse2)>,
                         &zevadavo5::decrypt_lanes_sse2, sizes.large, key);
        if (__builtin_cpu_supports("avx2"))
            registry.add(std::string(LANES_NAME) + "avx2" + suffix,
                         lanes_call<decltype(&zevadavo5::decrypt_lanes_avx2)>,
                         &zevadavo5::decrypt_lanes_avx2, sizes.large, key);
#endif
    }
}

}  // namespace bench
