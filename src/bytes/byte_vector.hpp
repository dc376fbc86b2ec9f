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

// The lanes of a and b picked by index, 0 .. 15 for a's, 16 .. 31 for b's. GCC before 12 has no
// __builtin_shufflevector; its __builtin_shuffle takes the indices as a vector.
template <int... I>
[[gnu::always_inline]] inline byte_vector byte_shuffle(byte_vector a, byte_vector b) {
    static_assert(sizeof...(I) == sizeof(byte_vector), "one index a lane");
#if defined(__clang__) || __GNUC__ >= 12
    return __builtin_shufflevector(a, b, I...);
#else
    return __builtin_shuffle(a, b, byte_vector{static_cast<unsigned char>(I)...});
#endif
}

}  // namespace
}  // namespace zevadavo5
