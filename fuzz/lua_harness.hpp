// What the Lua fuzzers share: the input read front to back, the modules opened through
// package.preload and require, and each input run by a harness of its own in a new Lua state, so
// that an input found replays on its own.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz_check.hpp"
#include "support/byte_generator.hpp"

namespace fuzz {

// The input as the harness takes it; a byte past its end reads as 0.
class reader {
   public:
    reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }

    // The next n bytes of the input, fewer where it ends.
    std::string bytes(std::size_t n) {
        n = std::min(n, size_ - at_);
        std::string out(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return out;
    }

    // n bytes: a generator seed byte, then the input, and where it ends, the generator's bytes.
    std::string filled(std::size_t n) {
        const unsigned seed = byte();
        std::string out = bytes(n);
        return out + support::generated_bytes(n - out.size(), seed);
    }

    // The raw bytes of a T.
    template <class T>
    T raw() {
        unsigned char b[sizeof(T)];
        for (unsigned char& c : b) c = static_cast<unsigned char>(byte());
        T value;
        std::memcpy(&value, b, sizeof value);
        return value;
    }

   private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A length read as one byte: odd, one of `listed` by the byte's upper bits; even, half the byte.
template <std::size_t N>
std::size_t read_length(reader& in, const std::size_t (&listed)[N]) {
    const unsigned b = in.byte();
    return b & 1 ? listed[(b >> 1) % N] : b >> 1;
}

// A call's one value: its result, or its error message.
struct outcome {
    bool ok;
    std::string text;
};

inline void push_string(lua_State* L, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
}

struct module {
    const char* name;
    lua_CFunction open;
};

// Each module's source is compiled into the fuzzer and instrumented; it is put in package.preload
// and loaded by require, as a script loads it. Pushes the modules' tables in turn.
inline void require_preloaded(lua_State* L, std::initializer_list<module> modules) {
    lua_pushcfunction(L, luaopen_package);
    lua_call(L, 0, 0);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const module& m : modules) {
        lua_pushcfunction(L, m.open);
        lua_setfield(L, -2, m.name);
    }
    lua_pop(L, 2);
    for (const module& m : modules) {
        lua_getglobal(L, "require");
        lua_pushstring(L, m.name);
        if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1))
            fail(std::string("require \"") + m.name + "\" failed");
    }
}

// The input as calls, at most max_calls of them, each named by its first byte:
// Harness::call(byte, reader) reads the rest.
template <class Harness>
int run_in_new_state(const std::uint8_t* data, std::size_t size, int max_calls) {
    lua_State* L = luaL_newstate();
    if (!L) fail("no Lua state");
    {
        Harness h(L);
        reader in(data, size);
        for (int call = 0; call < max_calls && !in.done(); ++call) h.call(in.byte(), in);
    }
    lua_close(L);
    return 0;
}

}  // namespace fuzz
