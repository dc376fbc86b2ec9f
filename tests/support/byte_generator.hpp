// The one source of made-up bytes for the tests, the fuzzers and the benchmarks: a 64-bit
// congruential sequence, eight bytes a step, zero bytes and bytes above 127 included. It has no
// period that a chunk, a block, a buffer area or a 32-bit offset could line up with, so no two
// pieces of a result are the same string, and it is quick enough for GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/no_coverage.hpp"

namespace support {

class byte_generator {
   public:
    // Nearby seeds start far apart in the sequence.
    explicit byte_generator(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15u + 1) {}

    // The next n bytes of the sequence, least significant of each step's word first.
    NO_COVERAGE void fill(void* out, std::size_t n) {
        auto* bytes = static_cast<unsigned char*>(out);
        std::size_t at = 0;
        for (; n - at >= 8; at += 8) put(bytes + at, next(), 8);
        if (at < n) put(bytes + at, next(), n - at);
    }

    // The next n bytes as a string, or as any container of bytes that can be made of n zeros.
    template <class Bytes = std::string>
    Bytes take(std::size_t n) {
        Bytes bytes(n, 0);
        fill(bytes.data(), n);
        return bytes;
    }

   private:
    std::uint64_t next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return state_ ^ (state_ >> 29);
    }

    // Byte by byte, so that every processor makes the same bytes; a whole word is one store.
    static void put(unsigned char* out, std::uint64_t word, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<unsigned char>(word >> 8 * k);
    }

    std::uint64_t state_;
};

// The first n bytes of the sequence that `seed` starts.
inline std::string generated_bytes(std::size_t n, std::uint64_t seed) {
    return byte_generator(seed).take(n);
}

}  // namespace support
