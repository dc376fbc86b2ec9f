// Threads: each with its own Lua state, all calling sum, exor, crypt and decrypt and the objects
// and the lanes of zevadavo5.stream at the same time for a fixed number of rounds; every result
// must equal the one computed on a single thread.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/lua_host.hpp"
#include "support/byte_generator.hpp"

namespace {

using host::value;
using support::generated_bytes;

// args[0] has to be a byte string in each case, because main also encrypts its bytes for the
// seeded round trips. The function name is kept as a bare pointer, so it must outlive the case, as
// string literals do.
struct call_case {
    const char* function;
    std::vector<value> args;
};

// Runs one case and returns its one value as text; a failed call gives its message marked.
std::string call(lua_State* L, const call_case& c) {
    const int n = host::push_call(L, c.function, c.args);
    // One result is asked for and a failure leaves one message, so the single pop below balances
    // the stack either way.
    const int status = lua_pcall(L, n, 1, 0);
    std::string out = (status == 0 ? "" : "error: ") + host::to_string(L, -1);
    lua_pop(L, 1);
    return out;
}

std::vector<call_case> make_cases() {
    std::vector<call_case> cases;
    const std::string key = generated_bytes(256, 3);
    // The lengths sit around the 16-byte chunk and the MD5 padding: 55 bytes still fit one 64-byte
    // block with their padding, 56 need a second.
    for (std::size_t length : {0, 1, 15, 16, 17, 55, 56, 64, 1000, 20011}) {
        const std::string a = generated_bytes(length, 1);
        const std::string b = generated_bytes(length, 2);
        const std::string seed = generated_bytes(length % 17, 4);
        // The key length stays within 0 to 256: 1000 gives 229 bytes.
        const std::string k = key.substr(0, length % 257);
        cases.push_back({"sum", {value::of(a)}});
        cases.push_back({"exor", {value::of(a), value::of(b)}});
        cases.push_back({"crypt", {value::of(a), value::of(k), value::of(seed)}});
        // A length byte, the seed, then the body: for length 16 that is 0x10, 16 seed bytes and 16
        // body bytes.
        const std::string cyphertext = std::string(1, char(seed.size())) + seed + b;
        cases.push_back({"decrypt", {value::of(cyphertext), value::of(k)}});
        // The added 1 keeps the piece size from 1 to 70, never zero: length 0 gives 1, 20011 gives
        // 62.
        const value size = value::num(double(length % 70 + 1));
        cases.push_back({"pieces.digest", {value::of(a), size}});
        cases.push_back({"pieces.crypt", {value::of(a), value::of(k), size, value::of(seed)}});
        cases.push_back({"pieces.decrypt", {value::of(cyphertext), value::of(k), size}});
        cases.push_back({"pieces.hmac", {value::of(a), value::of(k), size}});
        cases.push_back({"pieces.sums", {value::of(a), size}});
        cases.push_back({"pieces.update_each", {value::of(a), size}});
    }
    // Edge inputs: a key of 257 bytes, then a length byte of 17 with nothing after it. Whatever
    // call returns, value or marked error, must be the same on every thread.
    cases.push_back({"crypt", {value::of("m"), value::of(key + "k"), value::of("")}});
    cases.push_back({"decrypt", {value::of("\x11"), value::of(key)}});
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) host::fail("usage: threads_test PACKAGE_CPATH [THREADS [ROUNDS]]");
    const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 16;
    const std::vector<call_case> cases = make_cases();

    // Filled before any thread starts and only read afterwards, so the threads share it without a
    // lock.
    std::vector<std::string> expected;
    {
        lua_State* L = host::new_state();
        host::open_module(L, argv[1]);
        host::open_pieces(L);
        for (const call_case& c : cases) expected.push_back(call(L, c));
        lua_close(L);
    }

    std::atomic<int> ready{0};
    std::atomic<long> calls{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop changes it; the rest is taken by reference and lives until
        // the joins below.
        pool.emplace_back([&, t] {
            lua_State* L = host::new_state();
            host::open_module(L, argv[1]);
            host::open_pieces(L);
            // Threads wait here until all have opened their states, so that the calls overlap.
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            // Each thread starts at another case, so that different functions overlap.
            const std::size_t total = rounds * cases.size();
            const auto check = [&](bool same, std::size_t k, const char* what) {
                // The counter rises only on a mismatch, and only the first one across all threads
                // sees 0 and prints.
                if (!same && mismatches++ == 0)
                    std::fprintf(stderr, "thread %d: case %zu (%s) %s\n", t, k, cases[k].function,
                                 what);
            };
            // With 102 cases, thread 3 runs 3 to 101, then 0 to 2, in each round.
            for (std::size_t i = t; i < t + total; ++i) {
                const std::size_t k = i % cases.size();
                check(call(L, cases[k]) == expected[k], k, "differs from a single thread");
                // The clock seed and the random seed: results that can only be checked by
                // decrypting them.
                for (const call_case& seeded :
                     {call_case{"crypt", {cases[k].args[0], value::of("key")}},
                      call_case{"pieces.crypt",
                                {cases[k].args[0], value::of("key"), value::num(7)}}}) {
                    const std::string cyphertext = call(L, seeded);
                    const call_case back{"decrypt", {value::of(cyphertext), value::of("key")}};
                    check(call(L, back) == cases[k].args[0].bytes, k, "no seeded round trip");
                }
            }
            // Five calls a step: the plain one and two pairs of encrypting and decrypting.
            calls += 5 * total;
            lua_close(L);
        });
    }
    for (std::thread& t : pool) t.join();
    std::printf("%d threads, %ld calls, %d mismatches\n", threads, calls.load(), mismatches.load());
    // A run that made no calls, as with zero threads or rounds, fails too.
    return mismatches == 0 && calls > 0 ? 0 : 1;
}
