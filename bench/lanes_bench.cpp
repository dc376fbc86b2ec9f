// Decryption's keystream in lanes, without Lua: each path of the table that the processor has,
// over 1 MiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/registry.hpp"
#include "cipher/keystream_lanes.hpp"

namespace bench {
namespace {

// Times decrypt_lanes alone: the key block and keystream are set up once before the timed loop,
// and each iteration decrypts the same input into a separate buffer. The registration below adds
// one such benchmark per key size and runnable path.
void lanes_call(benchmark::State& state, zevadavo5::lane_path path, std::size_t length,
                std::size_t key_length) {
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    const std::string key(key_length, 'k');
    const std::size_t key_block_length =
        zevadavo5::lay_out_key_block("0123456789abcdef", 16, key.data(), key_length, key_block);
    zevadavo5::keystream source;
    zevadavo5::keystream_start(source, key_block, key_block_length);
    std::vector<unsigned char> in(length, 'c');
    std::vector<unsigned char> out(length);
    // Whole chunks only: 1 MiB gives 65,536 of 16 bytes, a smoke run's 4,096 bytes give 256.
    const std::size_t chunks = length / zevadavo5::CIPHER_CHUNK_BYTES;
    for (auto _ : state) {
        // decrypt_lanes leaves the last chunk it decrypted here, so each iteration takes the seed
        // afresh from the front of the first block.
        std::uint32_t seed_area[zevadavo5::SEED_AREA_WORDS];
        std::memcpy(seed_area, source.blocks[0], sizeof seed_area);
        zevadavo5::decrypt_lanes(path, source, seed_area, in.data(), chunks, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

}  // namespace

void register_lanes_benchmarks(const Sizes& sizes, Registry& registry) {
    for (const std::size_t key : CIPHER_KEY_SIZES)
        for (const zevadavo5::lane_path path : zevadavo5::LANE_PATHS)
            if (zevadavo5::lane_path_runs(path))
                registry.add(lanes_name(path, sizes.large, key), lanes_call, path, sizes.large,
                             key);
}

}  // namespace bench
