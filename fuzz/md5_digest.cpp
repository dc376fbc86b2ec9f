// md5_digest against libcrypto's MD5 on arbitrary bytes. libFuzzer hands over a heap copy of
// exactly the input's size, so AddressSanitizer sees any read past the message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "md5/md5.hpp"

namespace {

void check(const unsigned char* message, std::size_t length) {
    // An odd offset for the digest too: the engine must not depend on its alignment.
    unsigned char area[zevadavo5::MD5_DIGEST_BYTES + 1];
    unsigned char* digest = area + 1;
    zevadavo5::md5_digest(message, length, digest);
    const std::string ours(reinterpret_cast<const char*>(digest), zevadavo5::MD5_DIGEST_BYTES);
    const std::string theirs = oracle::md5(message, length);
    if (ours != theirs)
        fuzz::fail("md5_digest of " + std::to_string(length) + " bytes gave " + oracle::hex(ours) +
                   ", libcrypto " + oracle::hex(theirs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(data, size);
    // The same bytes from one further on: an unaligned start that ends where the input does.
    if (size > 0) check(data + 1, size - 1);
    return 0;
}
