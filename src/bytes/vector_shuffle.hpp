// The one shuffle of GCC and Clang vectors, for every vector type of the module: GCC before 12
// has no __builtin_shufflevector; its __builtin_shuffle takes the indices as a vector.
#pragma once

#include <type_traits>

namespace zevadavo5 {
namespace {

// out = the lanes of a and b picked by index, 0 .. n - 1 for a's, n .. 2n - 1 for b's. The
// vectors go by reference: a vector passed or returned by value in a function compiled for
// another target changes the calling convention.
template <int... I, typename V>
[[gnu::always_inline]] inline void vector_shuffle(V& out, const V& a, const V& b) {
    using E = std::remove_cv_t<std::remove_reference_t<decltype(a[0])>>;
    static_assert(sizeof...(I) == sizeof(V) / sizeof(E), "one index a lane");
#if defined(__clang__) || __GNUC__ >= 12
    out = __builtin_shufflevector(a, b, I...);
#else
    out = __builtin_shuffle(a, b, V{static_cast<E>(I)...});
#endif
}

}  // namespace
}  // namespace zevadavo5
