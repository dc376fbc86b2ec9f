// md5.crypt and md5.decrypt as a host calls them: the built module, loaded by require into an
// embedded Lua, timed per call over a large message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/registry.hpp"
#include "lua/lua_api.hpp"

extern "C" {
#include <lualib.h>
}

namespace bench {
namespace {

lua_State* host = nullptr;

// What the cipher asks of Lua alone, without a digest: the input written 16 bytes at a time
// into a result area of its size, as the module writes its chunks there, and pushed as a string.
int append_chunks(lua_State* L) {
    std::size_t length;
    const char* input = luaL_checklstring(L, 1, &length);
    zevadavo5::result_area result;
    unsigned char* out = zevadavo5::result_open(L, result, length);
    for (std::size_t done = 0; done < length; done += 16) {
        const std::size_t n = length - done < 16 ? length - done : 16;
        std::memcpy(out + done, input + done, n);
    }
    zevadavo5::result_push(L, result);
    return 1;
}

// The arguments are made into Lua strings once, below the calls on the stack: the timed loop
// holds the call alone, not the copy of a 1 MiB argument into Lua.
int push_string(const std::string& text) {
    lua_pushlstring(host, text.data(), text.size());
    return lua_gettop(host);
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
    const int input = push_string(std::string(length, 'm'));
    for (auto _ : state) {
        lua_pushcfunction(host, append_chunks);
        lua_pushvalue(host, input);
        lua_call(host, 1, 1);
        lua_settop(host, input);
    }
    lua_settop(host, top);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void cipher_call(benchmark::State& state, const char* function, std::size_t length,
                 std::size_t key_length) {
    const int top = lua_gettop(host);
    const int key = push_string(std::string(key_length, 'k'));
    const int seed = push_string("0123456789abcdef");
    int input = push_string(std::string(length, 'm'));
    const bool decrypt = std::string(function) == "decrypt";
    if (decrypt) {
        push_md5("crypt", input, key, seed);
        input = lua_gettop(host);
    }
    for (auto _ : state) {
        push_md5(function, input, key, decrypt ? 0 : seed);
        lua_pop(host, 1);
    }
    lua_settop(host, top);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

}  // namespace

bool register_cipher_benchmarks(const Sizes& sizes, Registry& registry) {
    host = luaL_newstate();
    luaL_openlibs(host);
    const char* load = "package.cpath = '" ZEVADAVO5_MODULE_DIR "/?.so'; require 'zevadavo5'";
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
