// Little-endian 32-bit words from bytes and back, independent of the host's byte order and of
// alignment: compilers turn these into single loads and stores where the host allows it.
#pragma once

#include <cstdint>
#include <cstring>

namespace zevadavo5 {
// Every header of the module puts its names in an unnamed namespace, as here: each shared
// library is one translation unit, and internal linkage keeps its open function the one symbol
// it exports (and lets the compiler drop what that library does not use).
namespace {

inline std::uint32_t load_le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// On a little-endian host the word itself: GCC 12 merged the byte stores of a digest's four words
// by shifts into two 8-byte stores on the stack and one 16-byte reload, which waited for them (the
// digest of 16 bytes took 1.12 compressions on a Zen 5 class core, and 1.01 so).
inline void store_le32(unsigned char* p, std::uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &v, 4);
#else
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
#endif
}

}  // namespace
}  // namespace zevadavo5
