// What the fuzzers share: the oracle, the input reader, and a failure that libFuzzer reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/byte_generator.hpp"
#include "support/oracle.hpp"

namespace fuzz {

// abort() is what libFuzzer catches, saving the input as a crash.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::abort();
}

// The input as the harness takes it; a byte past its end reads as 0.
class reader {
   public:
    reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }

    // The next n bytes of the input, fewer where it ends.
    std::string bytes(std::size_t n) {
        n = std::min(n, size_ - at_);
        std::string out(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return out;
    }

    // n bytes: a generator seed byte, then the input, and where it ends, the generator's bytes.
    std::string filled(std::size_t n) {
        const unsigned seed = byte();
        std::string out = bytes(n);
        return out + support::generated_bytes(n - out.size(), seed);
    }

    // The raw bytes of a T.
    template <class T>
    T raw() {
        unsigned char b[sizeof(T)];
        for (unsigned char& c : b) c = static_cast<unsigned char>(byte());
        T value;
        std::memcpy(&value, b, sizeof value);
        return value;
    }

   private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A length read as one byte: odd, one of `listed` by the byte's upper bits; even, half the byte.
template <std::size_t N>
std::size_t read_length(reader& in, const std::size_t (&listed)[N]) {
    const unsigned b = in.byte();
    return b & 1 ? listed[(b >> 1) % N] : b >> 1;
}

}  // namespace fuzz
