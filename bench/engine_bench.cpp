// The engine against libcrypto, and one compression as the unit that the other figures use.
// Every loop makes each call wait for the digest of the one before: these are latencies, as in
// the cipher, not overlapped throughput.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "bench/cycles.hpp"
#include "bench/registry.hpp"
#include "md5/md5.hpp"

namespace bench {
namespace {

using zevadavo5::MD5_DIGEST_BYTES;

void calibration(benchmark::State& state) {
    for (auto _ : state) dependent_adds();
}

// Each block waits for the state that the one before left, as in a long message; the state
// stays in registers, so this is the dependency chain of 64 steps and the state add alone.
void md5_compress_once(benchmark::State& state) {
    std::uint32_t block[zevadavo5::MD5_BLOCK_WORDS];
    for (std::size_t k = 0; k < zevadavo5::MD5_BLOCK_WORDS; ++k)
        block[k] = 0x01010101u * static_cast<std::uint32_t>(k);
    benchmark::DoNotOptimize(block);
    std::uint32_t words[zevadavo5::MD5_STATE_WORDS];
    zevadavo5::md5_start(words);
    for (auto _ : state) zevadavo5::md5_absorb_words(words, block);
    benchmark::DoNotOptimize(words);
}

// The next call reads the message at an offset that is always zero but depends, for the
// processor, on the digest before: each call waits for the one before without rewriting its
// input, so no store of the harness stands between one digest and the next.
template <typename Digest>
void chained(benchmark::State& state, std::size_t length, Digest digest_of) {
    std::vector<unsigned char> message(length, 0x61);
    unsigned char digest[MD5_DIGEST_BYTES] = {};
    std::size_t zero = 0;
    benchmark::DoNotOptimize(zero);
    std::size_t offset = 0;
    for (auto _ : state) {
        digest_of(message.data() + offset, length, digest);
        offset = digest[0] & zero;
    }
    benchmark::DoNotOptimize(digest);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void md5_digest_chained(benchmark::State& state, std::size_t length) {
    chained(state, length, [](const unsigned char* m, std::size_t n, unsigned char* d) {
        zevadavo5::md5_digest(m, n, d);
    });
}

void libcrypto_chained(benchmark::State& state, std::size_t length) {
    const EVP_MD* md5 = EVP_md5();
    chained(state, length, [md5](const unsigned char* m, std::size_t n, unsigned char* d) {
        EVP_Digest(m, n, d, nullptr, md5, nullptr);
    });
}

}  // namespace

void register_engine_benchmarks(const Sizes& sizes, Registry& registry) {
    registry.add(CALIBRATION_NAME, calibration);
    registry.add(COMPRESS_NAME, md5_compress_once);
    for (const std::size_t length : {std::size_t{16}, std::size_t{55}, sizes.large}) {
        registry.add(digest_name(length), md5_digest_chained, length);
        registry.add(libcrypto_name(length), libcrypto_chained, length);
    }
}

}  // namespace bench
