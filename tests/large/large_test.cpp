// Large inputs from Lua: md5.sum of a string longer than 2^31 bytes against libcrypto's digest of
// the same bytes, and a crypt and decrypt round trip of 300 MiB whose keystream is checked against
// libcrypto's MD5 at a sample of chunks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "host/lua_host.hpp"
#include "support/byte_generator.hpp"
#include "support/oracle.hpp"

namespace {

using host::fail;

struct bytes {
    std::unique_ptr<char[]> data;
    std::size_t size;
};

bytes generated(std::size_t n, std::uint64_t seed) {
    bytes b{std::unique_ptr<char[]>(new char[n]), n};
    support::byte_generator(seed).fill(b.data.get(), n);
    return b;
}

// Runs a chunk of Lua with the given strings as its arguments; leaves its one result on the stack.
void run(lua_State* L, const char* chunk,
         std::initializer_list<std::pair<const char*, std::size_t>> args) {
    if (luaL_loadstring(L, chunk) != 0) fail(host::to_string(L, -1));
    for (const auto& a : args) lua_pushlstring(L, a.first, a.second);
    if (lua_pcall(L, static_cast<int>(args.size()), 1, 0) != 0) fail(host::to_string(L, -1));
}

const char* const sum_chunk = R"(
local md5 = require "zevadavo5"
local message = ...
assert(#message > 2^31)
return md5.sum(message)
)";

const char* const cipher_chunk = R"(
local md5 = require "zevadavo5"
local message, key, seed = ...
local cyphertext = md5.crypt(message, key, seed)
assert(#cyphertext == #message + 1 + #seed, "cyphertext length")
assert(cyphertext:sub(1, 1 + #seed) == string.char(#seed) .. seed, "cyphertext header")
assert(md5.decrypt(cyphertext, key) == message, "no round trip")
return cyphertext
)";

// The body in closed form at chunks 0, 1, every 4099th and the last: each from the message chunk
// and the seed, or the body chunk before.
void check_keystream(const bytes& message, const std::string& key, const std::string& seed,
                     const char* body) {
    const std::size_t chunks = (message.size + 15) / 16;
    const auto check = [&](std::size_t j) {
        const std::size_t n = std::min<std::size_t>(16, message.size - 16 * j);
        const std::string fed_back = j == 0 ? seed : std::string(body + 16 * (j - 1), 16);
        if (oracle::cipher_body(std::string(message.data.get() + 16 * j, n), key, fed_back, true) !=
            std::string(body + 16 * j, n))
            fail("body chunk " + std::to_string(j) + " differs from libcrypto's keystream");
    };
    check(0);
    for (std::size_t j = 1; j < chunks; j += 4099) check(j);
    check(chunks - 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: large_test PACKAGE_CPATH");
    lua_State* L = luaL_newstate();
    host::open_module(L, argv[1]);

    {
        // 57 bytes in the last block: the bit count needs a block of its own.
        const bytes message = generated((std::size_t{1} << 31) + (1 << 20) + 57, 1);
        const std::string expected = oracle::md5(message.data.get(), message.size);
        run(L, sum_chunk, {{message.data.get(), message.size}});
        if (host::to_string(L, -1) != expected)
            fail("md5.sum of " + std::to_string(message.size) + " bytes differs from libcrypto's");
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        std::printf("md5.sum of %zu bytes matches libcrypto\n", message.size);
    }
    {
        const bytes message = generated((std::size_t{300} << 20) + 9, 2);
        const std::string key(39, 'k');  // with the seed area 55 bytes: one MD5 block
        const std::string seed = "0123456789abcdef";
        run(L, cipher_chunk,
            {{message.data.get(), message.size},
             {key.data(), key.size()},
             {seed.data(), seed.size()}});
        std::size_t length = 0;
        const char* cyphertext = lua_tolstring(L, -1, &length);
        check_keystream(message, key, seed, cyphertext + 1 + seed.size());
        std::printf("crypt and decrypt of %zu bytes round trip; keystream matches libcrypto\n",
                    message.size);
    }
    lua_close(L);
    return 0;
}
