// Vectors of 16 bytes (GCC and Clang vector extensions), loaded and stored with memcpy so that
// alignment does not matter: the byte loops that work on whole strings go a vector at a time.
// A byte's lane is its place in memory on every byte order.
#pragma once

#include <cstring>

namespace zevadavo5 {
namespace {

typedef unsigned char byte_vector __attribute__((vector_size(16)));

// The vectors go by reference: a vector passed or returned by value changes the calling
// convention where the target's vector registers are not the default (i386 without SSE).
[[gnu::always_inline]] inline void load_byte_vector(byte_vector& v, const void* bytes) {
    std::memcpy(&v, bytes, sizeof v);
}

[[gnu::always_inline]] inline void store_byte_vector(void* bytes, const byte_vector& v) {
    std::memcpy(bytes, &v, sizeof v);
}

}  // namespace
}  // namespace zevadavo5
