// Vectors of 16 bytes (GCC and Clang vector extensions), loaded and stored with memcpy so that
// alignment does not matter: the byte loops that work on whole strings go a vector at a time.
// A byte's lane is its place in memory on every byte order.
#pragma once

#include <cstring>

namespace zevadavo5 {
namespace {

typedef unsigned char byte_vector __attribute__((vector_size(16)));

[[gnu::always_inline]] inline byte_vector load_byte_vector(const void* bytes) {
    byte_vector v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store_byte_vector(void* bytes, byte_vector v) {
    std::memcpy(bytes, &v, sizeof v);
}

}  // namespace
}  // namespace zevadavo5
