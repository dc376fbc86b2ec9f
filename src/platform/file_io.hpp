// Files read as bytes, one branch per platform: a file opened by name in binary mode and read
// into a buffer, and a C stream (a Lua file handle's) read from where it stands. A read
// interrupted by a signal is continued; a failure is its error number, as errno gave it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <climits>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zevadavo5 {
namespace {

// A descriptor that is none.
constexpr int FILE_CLOSED = -1;

// What a read gave: its bytes, whether the file ended after them, and the error number that
// stopped it (0 for none).
struct file_piece {
    std::size_t length;
    bool ended;
    int error;
};

// Error numbers are never 0; a failure that left errno so is reported as an input error.
inline int file_error_number() {
    return errno != 0 ? errno : EIO;
}

// A descriptor of `name` opened for reading, in binary mode, within `directory` (a descriptor of
// file_directory_open) or, given FILE_CLOSED, the current directory; FILE_CLOSED with errno set on
// failure. Not inherited by programs that the process starts.
inline int file_open(int directory, const char* name) {
#if defined(_WIN32)
    (void)directory;  // always FILE_CLOSED: there is no directory descriptor here
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    int descriptor;
    do {
        descriptor =
            openat(directory == FILE_CLOSED ? AT_FDCWD : directory, name, O_RDONLY | O_CLOEXEC);
    } while (descriptor == FILE_CLOSED && errno == EINTR);
    return descriptor;
#endif
}

// A directory held open for file_open to find names in it without walking its path again, only
// for that where the system can (O_PATH); FILE_CLOSED on failure, and always on Windows, which
// opens no file within a directory's descriptor.
inline int file_directory_open(const char* path) {
#if defined(_WIN32)
    (void)path;
    return FILE_CLOSED;
#else
#if defined(O_PATH)
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int descriptor;
    do {
        descriptor = open(path, flags);
    } while (descriptor == FILE_CLOSED && errno == EINTR);
    return descriptor;
#endif
}

inline void file_close(int descriptor) {
#if defined(_WIN32)
    _close(descriptor);
#else
    close(descriptor);
#endif
}

// Up to `n` bytes into `bytes`: fewer only where the file ends or a read fails.
inline file_piece file_read(int descriptor, unsigned char* bytes, std::size_t n) {
    file_piece piece{0, false, 0};
    while (piece.length < n) {
#if defined(_WIN32)
        const std::size_t want = n - piece.length < INT_MAX ? n - piece.length : INT_MAX;
        const int got = _read(descriptor, bytes + piece.length, static_cast<unsigned>(want));
#else
        const ssize_t got = read(descriptor, bytes + piece.length, n - piece.length);
#endif
        if (got > 0) {
            piece.length += static_cast<std::size_t>(got);
        } else if (got == 0) {
            piece.ended = true;
            break;
        } else if (errno != EINTR) {
            piece.error = file_error_number();
            break;
        }
    }
    return piece;
}

// A stream read as bytes from stream_bytes_begin to stream_bytes_end, whatever its mode: Windows'
// C runtime turns CR LF into LF and stops at byte 26 in a text-mode stream, which io.open makes
// without "b" and io.stdin is; the mode is set back after. Elsewhere a stream is always bytes.
inline int stream_bytes_begin(std::FILE* stream) {
#if defined(_WIN32)
    return _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
    return 0;
#endif
}

inline void stream_bytes_end(std::FILE* stream, int mode) {
#if defined(_WIN32)
    if (mode != -1) _setmode(_fileno(stream), mode);
#else
    (void)stream;
    (void)mode;
#endif
}

// Up to `n` bytes of the stream, from where it stands; its end-of-file and error flags cleared
// first, as the io library's reads do.
inline file_piece stream_read(std::FILE* stream, unsigned char* bytes, std::size_t n) {
    std::clearerr(stream);
    file_piece piece{std::fread(bytes, 1, n, stream), false, 0};
    if (piece.length < n) {
        if (std::ferror(stream))
            piece.error = file_error_number();
        else
            piece.ended = true;
    }
    return piece;
}

}  // namespace
}  // namespace zevadavo5
