// Bytes from the operating system's random source, one branch per platform: the seed an
// encryptor takes when it is given none, and stream.random_bytes's. A failure is reported, never
// made up for with weaker bytes.
#pragma once

#include <cstddef>

#if defined(_WIN32)
// windows.h first: bcrypt.h needs its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#include <cstdio>
#else
#include <cerrno>
#include <cstring>
#if defined(__linux__)
#include <sys/random.h>
#else
#include <unistd.h>  // getentropy on the BSDs
#if defined(__APPLE__)
#include <sys/random.h>  // getentropy on macOS
#endif
#endif
#endif

namespace zevadavo5 {
namespace {

constexpr std::size_t RANDOM_REASON_BYTES = 128;

#if !defined(_WIN32)
// strerror_r is the XSI one (an int, the text in the buffer) or the GNU one (the text, in the
// buffer or a constant); one overload takes either's result.
inline const char* error_text(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}
inline const char* error_text(const char* result, const char*) {
    return result;
}

inline const char* errno_text(char (&reason)[RANDOM_REASON_BYTES]) {
    return error_text(strerror_r(errno, reason, sizeof reason), reason);
}
#endif

// The error of a failed source, with its reason: the encryptor's and stream.random_bytes's.
constexpr char RANDOM_FAILURE[] = "cannot get a random seed: %s";

// Fills bytes[0 .. n - 1]; returns nullptr, or why it could not, as a text that lies in `reason`
// or is a constant. A read interrupted by a signal, or short, is continued.
inline const char* random_fill(unsigned char* bytes, std::size_t n,
                               char (&reason)[RANDOM_REASON_BYTES]) {
#if defined(_WIN32)
    // A call takes a ULONG's count: a large one in parts.
    constexpr std::size_t MOST = 1 << 30;
    for (std::size_t have = 0; have < n;) {
        const std::size_t part = n - have < MOST ? n - have : MOST;
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes + have, static_cast<ULONG>(part),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            std::snprintf(reason, sizeof reason, "BCryptGenRandom failed with status 0x%08lx",
                          static_cast<unsigned long>(status));
            return reason;
        }
        have += part;
    }
    return nullptr;
#elif defined(__linux__)
    std::size_t have = 0;
    while (have < n) {
        const ssize_t got = getrandom(bytes + have, n - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return "getrandom gave no bytes";
        } else if (errno != EINTR) {
            return errno_text(reason);
        }
    }
    return nullptr;
#else
    // getentropy gives all it is asked for, up to 256 bytes, or fails.
    constexpr std::size_t MOST = 256;
    for (std::size_t have = 0; have < n;) {
        const std::size_t part = n - have < MOST ? n - have : MOST;
        if (getentropy(bytes + have, part) == 0)
            have += part;
        else if (errno != EINTR)
            return errno_text(reason);
    }
    return nullptr;
#endif
}

}  // namespace
}  // namespace zevadavo5
