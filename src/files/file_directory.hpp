// Names opened through their directory: while names follow one another in one directory, that
// directory is held open and each name is looked up in it by its last part alone, so that the
// directories above it are walked once for the run, not once a file (a tenth of the system's
// time for files of a few KiB). Whatever fails this way is opened by its whole path instead, so a
// name opens or fails as it would alone; a directory renamed while held is the one difference.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "md5/md5_many.hpp"
#include "platform/file_io.hpp"

namespace zevadavo5 {
namespace {

// Longer names are opened whole: the system refuses a path of this length, and looked up in parts
// such a name could open where whole it does not.
constexpr std::size_t FILE_PATH_MOST_BYTES = 4096;

// What the names' opening keeps between them: the directory held and the last name's directory,
// each as its path up to and including its last '/', in the names' own bytes.
struct file_directory {
    int descriptor;  // FILE_CLOSED when none is held
    const unsigned char* held;
    std::size_t held_length;
    const unsigned char* last;
    std::size_t last_length;
};

constexpr file_directory FILE_NO_DIRECTORY{FILE_CLOSED, nullptr, 0, nullptr, 0};

inline void file_directory_close(file_directory& directory) {
    if (directory.descriptor != FILE_CLOSED) file_close(directory.descriptor);
    directory.descriptor = FILE_CLOSED;
}

// The length of the directory part of a path of `length` bytes, up to and including its last
// '/'; 0 for none.
inline std::size_t file_directory_length(const char* path, std::size_t length) {
    for (std::size_t k = length; k > 0; --k)
        if (path[k - 1] == '/') return k;
    return 0;
}

inline bool file_directory_is(const unsigned char* path, std::size_t length,
                              const unsigned char* other, std::size_t other_length) {
    return length == other_length && std::memcmp(path, other, length) == 0;
}

// Holds the directory of `length` bytes of `name`, or, where it does not open, marks its names to
// be opened whole.
inline void file_directory_hold(file_directory& directory, const md5_message& name,
                                std::size_t length) {
    file_directory_close(directory);
    char path[FILE_PATH_MOST_BYTES];
    std::memcpy(path, name.bytes, length);
    path[length] = '\0';
    directory.descriptor = file_directory_open(path);
    directory.held = name.bytes;
    directory.held_length = length;
}

// A descriptor of the name, as file_open gives it. A directory is held from the second name of a
// run in it on, so that names each in a directory of their own cost no more than alone.
inline int file_directory_open_name(file_directory& directory, const md5_message& name) {
    // The path is the name up to a zero byte, as the system reads it.
    const char* whole = reinterpret_cast<const char*>(name.bytes);
    const std::size_t path_length = std::strlen(whole);
    const std::size_t length = file_directory_length(whole, path_length);
    if (length == 0 || length == path_length || path_length >= FILE_PATH_MOST_BYTES)
        return file_open(FILE_CLOSED, whole);
    if (!file_directory_is(name.bytes, length, directory.held, directory.held_length)) {
        const bool run =
            file_directory_is(name.bytes, length, directory.last, directory.last_length);
        directory.last = name.bytes;
        directory.last_length = length;
        if (!run) return file_open(FILE_CLOSED, whole);
        file_directory_hold(directory, name, length);
    }
    if (directory.descriptor == FILE_CLOSED) return file_open(FILE_CLOSED, whole);
    const int descriptor = file_open(directory.descriptor, whole + length);
    if (descriptor != FILE_CLOSED || (errno != EMFILE && errno != ENFILE)) return descriptor;
    // The held directory takes a descriptor that the file may have: the rest of its names are
    // opened whole.
    file_directory_close(directory);
    return file_open(FILE_CLOSED, whole);
}

}  // namespace
}  // namespace zevadavo5
