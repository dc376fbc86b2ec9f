// The encryptor's random seed and stream.random_bytes: exactly the bytes that getrandom gives,
// however it gives them (interrupted by signals, in short reads), the seed drawn only when no seed
// is given and the key is accepted; and when getrandom fails, an error, never weaker bytes.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "host/lua_host.hpp"

namespace {

// What each call of getrandom does in turn: give up to `bytes` bytes, or fail with `error`.
struct step {
    ssize_t bytes;
    int error;
};
std::deque<step> steps;
int calls = 0;
unsigned char next_byte = 0;

}  // namespace

extern "C" ssize_t getrandom(void* buffer, std::size_t length, unsigned int) {
    ++calls;
    if (steps.empty()) host::fail("getrandom called more often than expected");
    const step s = steps.front();
    steps.pop_front();
    if (s.error != 0) {
        errno = s.error;
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(s.bytes) < length ? s.bytes : length;
    for (std::size_t i = 0; i < n; ++i) static_cast<unsigned char*>(buffer)[i] = next_byte++;
    return static_cast<ssize_t>(n);
}

namespace {

struct seed_case {
    const char* label;
    std::deque<step> steps;
    const char* code;      // a chunk run under pcall; its result or its error is compared
    std::string expected;  // the result, or the error's message
};

// The chunk's result, or "error: " and its message without the chunk's position.
std::string run(lua_State* L, const char* code) {
    if (luaL_loadstring(L, code) != 0) host::fail(lua_tostring(L, -1));
    const int status = lua_pcall(L, 0, 1, 0);
    std::string out = host::to_string(L, -1);
    lua_pop(L, 1);
    if (status == 0) return out;
    const std::size_t at = out.find("]:");
    return "error: " + (at == std::string::npos ? out : out.substr(out.find(": ", at) + 2));
}

std::string bytes_from(unsigned char first, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(first + i);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) host::fail("usage: seed_test PACKAGE_CPATH");
    lua_State* L = luaL_newstate();
    host::open_module(L, argv[1]);
    const char* header = "return require('zevadavo5.stream').encryptor('key'):finish()";
    const std::string fails = "error: cannot get a random seed: ";
    const std::deque<step> one_read = {{16, 0}};
    const seed_case cases[] = {
        {"one read", one_read, header, "\x10" + bytes_from(0, 16)},
        {"interrupted, short reads",
         {{-1, EINTR}, {5, 0}, {-1, EINTR}, {-1, EINTR}, {3, 0}, {100, 0}},
         header,
         "\x10" + bytes_from(16, 16)},
        {"a nil seed", one_read,
         "return require('zevadavo5.stream').encryptor('key', nil):finish()",
         "\x10" + bytes_from(32, 16)},
        {"a given seed",
         {},
         "return require('zevadavo5.stream').encryptor('key', 's'):finish()",
         "\x01s"},
        {"a bad key",
         {},
         "return require('zevadavo5.stream').encryptor(('k'):rep(257))",
         "error: key too long (> 256)"},
        {"not implemented", {{-1, ENOSYS}}, header, fails + std::strerror(ENOSYS)},
        {"interrupted, then failed",
         {{-1, EINTR}, {4, 0}, {-1, EAGAIN}},
         header,
         fails + std::strerror(EAGAIN)},
        {"no bytes", {{0, 0}}, header, fails + "getrandom gave no bytes"},
        {"random_bytes, short reads",
         {{-1, EINTR}, {7, 0}, {100, 0}},
         "return require('zevadavo5.stream').random_bytes(20)",
         bytes_from(52, 20)},
        {"random_bytes of none", {}, "return require('zevadavo5.stream').random_bytes(0)", ""},
        {"random_bytes, failed",
         {{3, 0}, {-1, EIO}},
         "return require('zevadavo5.stream').random_bytes(5000)",
         fails + std::strerror(EIO)},
    };
    for (const seed_case& c : cases) {
        steps = c.steps;
        calls = 0;
        const std::string got = run(L, c.code);
        if (got != c.expected) host::fail(std::string(c.label) + ": got " + got);
        if (!steps.empty()) host::fail(std::string(c.label) + ": getrandom called too few times");
        std::printf("%-26s %d getrandom calls\n", c.label, calls);
    }
    lua_close(L);
    return 0;
}
