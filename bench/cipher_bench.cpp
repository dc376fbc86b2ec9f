// md5.crypt and md5.decrypt as a host calls them: the built module, loaded by require into an
// embedded Lua, timed per call over a large message. The bytes are bench/measure.lua's, and each
// call makes a new result (a new seed or key each): Lua interns every string, and an equal one
// still alive would be found rather than made.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/registry.hpp"
#include "lua/lua_api.hpp"

extern "C" {
#include <lualib.h>
}

namespace bench {
namespace {

lua_State* host = nullptr;

// How many keys, seeds or pads the calls take in turn: a result equal to one of 4,096 calls before
// has long been collected (each call leaves 1 MiB to the collector).
constexpr int POOL = 4096;

// What the cipher asks of Lua alone, without a digest: the input combined with a 16-byte pad and
// written 16 bytes at a time into a result area of its size, as the module writes its chunks
// there, and pushed as a string.
int append_chunks(lua_State* L) {
    std::size_t length, pad_length;
    const char* input = luaL_checklstring(L, 1, &length);
    const char* pad = luaL_checklstring(L, 2, &pad_length);
    luaL_argcheck(L, pad_length == 16, 2, "16 bytes expected");
    zevadavo5::result_area result;
    unsigned char* out = zevadavo5::result_open(L, result, length);
    for (std::size_t done = 0; done < length; done += 16) {
        const std::size_t n = length - done < 16 ? length - done : 16;
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = static_cast<unsigned char>(input[done + i] ^ pad[i]);
    }
    zevadavo5::result_push(L, result);
    return 1;
}

// The value of a Lua expression (measure is bench/measure.lua), made once below the calls on the
// stack: the timed loop holds the call alone, not the making of its arguments.
int push_value(const std::string& expression) {
    if (luaL_dostring(host, ("return " + expression).c_str()) != 0) {
        std::fprintf(stderr, "cannot make the arguments: %s\n", lua_tostring(host, -1));
        std::exit(1);
    }
    return lua_gettop(host);
}

// The next of the POOL strings of the table at `pool`.
void push_next(int pool, int& at) {
    at = at % POOL + 1;
    lua_rawgeti(host, pool, at);
}

std::string pool_of(std::size_t size, const char* tag) {
    return "measure.pieces(" + std::to_string(POOL) + ", " + std::to_string(size) + ", '" + tag +
           "')";
}

std::string bytes_of(std::size_t length, const char* tag) {
    return "measure.bytes(" + std::to_string(length) + ", '" + tag + "')";
}

// Pushes the result of md5[function] on the values at the given stack positions (no seed for 0).
void push_md5(const char* function, int message, int key, int seed) {
    lua_getglobal(host, "md5");
    lua_getfield(host, -1, function);
    lua_remove(host, -2);
    lua_pushvalue(host, message);
    lua_pushvalue(host, key);
    if (seed != 0) lua_pushvalue(host, seed);
    lua_call(host, seed != 0 ? 3 : 2, 1);
}

void append_call(benchmark::State& state, std::size_t length) {
    const int top = lua_gettop(host);
    const int input = push_value(bytes_of(length, "appends"));
    const int pads = push_value(pool_of(16, "pads"));
    int at = 0;
    for (auto _ : state) {
        lua_pushcfunction(host, append_chunks);
        lua_pushvalue(host, input);
        push_next(pads, at);
        lua_call(host, 2, 1);
        lua_settop(host, pads);
    }
    lua_settop(host, top);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// md5.crypt with a new seed each call, md5.decrypt with a new key each call (none the key that
// made the cyphertext): a new result each.
void cipher_call(benchmark::State& state, const char* function, std::size_t length,
                 std::size_t key_length) {
    const int top = lua_gettop(host);
    const int key = push_value(bytes_of(key_length, "key"));
    const int seed = push_value(bytes_of(16, "seed"));
    int input = push_value(bytes_of(length, "message"));
    const bool decrypt = std::string(function) == "decrypt";
    if (decrypt) {
        push_md5("crypt", input, key, seed);
        input = lua_gettop(host);
    }
    const int pool = push_value(pool_of(decrypt ? key_length : 16, decrypt ? "keys" : "seeds"));
    int at = 0;
    for (auto _ : state) {
        push_next(pool, at);
        const int next = lua_gettop(host);
        push_md5(function, input, decrypt ? next : key, decrypt ? 0 : next);
        lua_settop(host, pool);
    }
    lua_settop(host, top);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

}  // namespace

bool register_cipher_benchmarks(const Sizes& sizes, Registry& registry) {
    host = luaL_newstate();
    luaL_openlibs(host);
    const char* load =
        "package.cpath = '" ZEVADAVO5_MODULE_DIR "/?.so'; package.path = '" ZEVADAVO5_BENCH_DIR
        "/?.lua'; require 'zevadavo5'; measure = require 'measure'";
    if (luaL_dostring(host, load) != 0) {
        std::fprintf(stderr, "cannot load the module: %s\n", lua_tostring(host, -1));
        return false;
    }
    registry.add(LUA_APPENDS_NAME + size_name(sizes.large), append_call, sizes.large);
    for (const std::size_t key : CIPHER_KEY_SIZES) {
        for (const char* function : {"crypt", "decrypt"})
            registry.add(cipher_name(function, sizes.large, key), cipher_call, function,
                         sizes.large, key);
    }
    return true;
}

}  // namespace bench
