// Memory exhaustion: every allocation that a call of the module makes is failed in turn, once
// and from then on, until the call gets through. Each run must end with the right result or
// with Lua's memory error, leave the state usable, and keep no memory. The zevadavo5.stream calls
// make each failed update or finish once more, which must then give the right result; a failed
// update_each must first have left every digest as it was. A
// decryptor given an invalid first byte must give, after any failed allocation, the same error
// as a fresh one. Objects whose bytes C code has changed (as only C code can) must give a result
// or an error, with no access out of their bounds. The calls that read files must leave no
// descriptor open (counted in /proc/self/fd where there is one).
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/lua_host.hpp"
#include "support/byte_generator.hpp"

namespace {

using host::fail;
using host::value;
using support::generated_bytes;

struct allocator_state {
    std::size_t count = 0;
    std::size_t fail_at = 0;  // 0: no faults
    bool sustained = false;   // fail every allocation after the first failed one too
    std::size_t in_use = 0;
};

// Only growth counts as an allocation; Lua never expects a shrink to fail.
void* allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
    auto& a = *static_cast<allocator_state*>(ud);
    // For a new block Lua 5.2 and later give the kind of object there, not a size.
    if (block == nullptr) old_size = 0;
    if (new_size == 0) {
        std::free(block);
        a.in_use -= old_size;
        return nullptr;
    }
    if (new_size > old_size && a.fail_at != 0) {
        ++a.count;
        if (a.count == a.fail_at || (a.sustained && a.count > a.fail_at)) return nullptr;
    }
    void* grown = std::realloc(block, new_size);
    if (grown != nullptr) a.in_use = a.in_use - old_size + new_size;
    return grown;
}

struct call_case {
    const char* label;
    const char* function;
    std::vector<value> args;
    std::size_t seed_bytes = 0;     // a crypt result of a seed not given, checked by decrypting it
    bool again = false;             // may get through a fault by calling once more
    const char* prepare = nullptr;  // Lua code run before each run, with no fault
};

// Before a call: the states' records of large results (userdata at light userdata keys) dropped
// from the registry and collected, so that the call makes a record and takes its area from the
// allocator, each of which may fail, as a state's first large result does.
const char* const NO_AREA_KEPT = R"(
local registry = debug.getregistry()
for k, v in pairs(registry) do
  if type(k) == "userdata" and type(v) == "userdata" then registry[k] = nil end
end
collectgarbage()
)";

struct outcome {
    int status;
    std::string text;
    bool operator==(const outcome& o) const { return status == o.status && text == o.text; }
};

class harness {
   public:
    explicit harness(const char* cpath) : L_(host::new_state(allocate, &alloc_)) {
        if (L_ == nullptr) fail("lua_newstate");
        host::open_module(L_, cpath);
        host::open_pieces(L_);
        // LuaJIT's compiler would take memory for its traces as the calls repeat, and keep it.
        if (luaL_dostring(L_, "if jit then jit.off() end") != 0) fail("jit.off");
    }
    ~harness() {
        lua_close(L_);
        if (alloc_.in_use != 0) fail("memory left after lua_close");
    }

    // One protected call with the given fault; the stack is back where it was afterwards.
    outcome run(const call_case& c, std::size_t fail_at = 0, bool sustained = false) {
        const int base = lua_gettop(L_);
        if (c.prepare != nullptr && luaL_dostring(L_, c.prepare) != 0)
            fail(std::string(c.label) + ": " + lua_tostring(L_, -1));
        const int n = host::push_call(L_, c.function, c.args);
        alloc_.count = 0;
        alloc_.fail_at = fail_at;
        alloc_.sustained = sustained;
        const int status = lua_pcall(L_, n, LUA_MULTRET, 0);
        const bool fired = fail_at != 0 && alloc_.count >= fail_at;
        alloc_.fail_at = 0;
        if (lua_gettop(L_) != base + 1) fail(std::string(c.label) + ": not exactly one value");
        if (status == 0 && lua_type(L_, -1) != LUA_TSTRING)
            fail(std::string(c.label) + ": result is no string");
        outcome out{status, host::to_string(L_, -1)};
        lua_settop(L_, base);
        if (status == 0 && c.seed_bytes > 0) out.text = check_round_trip(c, out.text);
        fired_ = fired;  // after the round trip's own run
        return out;
    }

    bool fired() const { return fired_; }
    lua_State* state() const { return L_; }

    // A collection also shrinks the string table and buffers, so collect until nothing changes.
    std::size_t memory_after_collect() {
        std::size_t before;
        do {
            before = alloc_.in_use;
            lua_gc(L_, LUA_GCCOLLECT, 0);
        } while (alloc_.in_use != before);
        return alloc_.in_use;
    }

   private:
    std::string check_round_trip(const call_case& c, const std::string& cyphertext) {
        const std::string& message = c.args[0].bytes;
        if (cyphertext.size() != message.size() + 1 + c.seed_bytes ||
            cyphertext[0] != static_cast<char>(c.seed_bytes))
            fail(std::string(c.label) + ": seeded cyphertext of the wrong form");
        const call_case back{"decrypt", "decrypt", {value::of(cyphertext), c.args[1]}};
        if (!(run(back) == outcome{0, message})) fail(std::string(c.label) + ": no round trip");
        return "round trip";
    }

    allocator_state alloc_;
    lua_State* L_;
    bool fired_ = false;
};

// Lua's memory error. Where making a large result meets it, the module gives the result's area
// back and raises the same error value again, which Lua then reports as a runtime error: no
// function of its API raises a memory error.
bool memory_error(const outcome& out) {
    return (out.status == LUA_ERRMEM || out.status == LUA_ERRRUN) &&
           out.text == "not enough memory";
}

// Lua 5.5.0's luaL_error raises whatever value is on top of the stack when the message itself
// cannot be made (lua_pushvfstring then pushes nothing): a call that raises an error of its own
// may raise that value instead of a memory error.
bool lost_message(const outcome& out, const outcome& reference) {
    return LUA_VERSION_NUM >= 505 && out.status == LUA_ERRRUN && reference.status == LUA_ERRRUN;
}

// How many descriptors the process has open; 0 where the system does not list them.
std::size_t open_descriptors() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return 0;
    std::size_t count = 0;
    while (readdir(listing) != nullptr) ++count;
    closedir(listing);
    return count;
}

// Fails allocation 1, 2, ... of the call until it gets through without a fault; returns how
// many faulted runs there were.
std::size_t exhaust(harness& h, const call_case& c, bool sustained) {
    const outcome reference = h.run(c);
    const std::size_t memory = h.memory_after_collect();
    const std::size_t descriptors = open_descriptors();
    for (std::size_t n = 1;; ++n) {
        const outcome out = h.run(c, n, sustained);
        if (!h.fired()) {
            if (!(out == reference)) fail(std::string(c.label) + ": wrong result");
            return n - 1;
        }
        const std::string at = std::string(c.label) + " at allocation " + std::to_string(n);
        // A single fault may be got past: a large result's area then comes from Lua itself, and
        // the stream calls are made once more. Under sustained faults only the latter may.
        const bool got_past = (!sustained || c.again) && out == reference;
        if (!memory_error(out) && !got_past && !lost_message(out, reference))
            fail(at + ": not Lua's memory error: " + out.text);
        if (!(h.run(c) == reference)) fail(at + ": state unusable afterwards");
        if (h.memory_after_collect() != memory) fail(at + ": memory kept");
        if (open_descriptors() != descriptors) fail(at + ": descriptor left open");
    }
}

// One decryptor at a time, held by the state, and its update called as a method.
void open_decryptors(lua_State* L) {
    static const char chunk[] = R"(
local stream = require "zevadavo5.stream"
local held
decryptors = {
  fresh = function(key) held = stream.decryptor(key) return "fresh" end,
  update = function(piece) local out = held:update(piece) return out end,
}
)";
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        fail(std::string("decryptors: ") + lua_tostring(L, -1));
}

// A fresh decryptor's update of a piece whose first byte is invalid, with allocation 1, 2, ...
// failed: Lua's memory error or the error of a fault-free run, and then that error on the retry,
// as the decryptor is left as it was; only after that error is the decryptor invalid.
std::size_t exhaust_invalid_header(harness& h, const std::string& key, const std::string& piece,
                                   bool sustained) {
    const call_case fresh{"fresh decryptor", "decryptors.fresh", {value::of(key)}};
    const call_case update{"invalid header", "decryptors.update", {value::of(piece)}};
    h.run(fresh);
    const outcome reference = h.run(update);
    const std::string suffix = ": bad argument #1 to 'update' (invalid cyphered string)";
    if (reference.status != LUA_ERRRUN || reference.text.size() < suffix.size() ||
        reference.text.compare(reference.text.size() - suffix.size(), suffix.size(), suffix) != 0)
        fail("invalid header: " + reference.text);
    // The same position, the decryptor's own error.
    const outcome invalid{LUA_ERRRUN,
                          reference.text.substr(0, reference.text.size() - suffix.size()) +
                              ": invalid cyphered string"};
    if (!(h.run(update) == invalid)) fail("invalid header: an invalid decryptor says otherwise");
    for (std::size_t n = 1;; ++n) {
        const std::string at = "invalid header at allocation " + std::to_string(n);
        h.run(fresh);
        const std::size_t memory = h.memory_after_collect();
        const outcome out = h.run(update, n, sustained);
        if (!h.fired()) {
            if (!(out == reference)) fail(at + ": wrong error: " + out.text);
            return n - 1;
        }
        if (!(out == outcome{LUA_ERRMEM, "not enough memory"}) && !(out == reference))
            fail(at + ": not Lua's memory error: " + out.text);
        if (out.status == LUA_ERRMEM) {
            const outcome retry = h.run(update);
            if (!(retry == reference)) fail(at + ": the retry gives " + retry.text);
        }
        if (!(h.run(update) == invalid)) fail(at + ": not invalid after its error");
        if (h.memory_after_collect() != memory) fail(at + ": memory kept");
    }
}

// forge(object, offset, value): a copy of the userdata, with its metatable, whose 8 bytes at
// offset hold the value; nothing when they lie beyond it.
int forge(lua_State* L) {
    const std::size_t size = lua_objlen(L, 1);
    const auto offset = static_cast<std::size_t>(lua_tonumber(L, 2));
    if (lua_type(L, 1) != LUA_TUSERDATA || offset + sizeof(std::uint64_t) > size) return 0;
    void* copy = lua_newuserdata(L, size);
    std::memcpy(copy, lua_touserdata(L, 1), size);
    const auto value = static_cast<std::uint64_t>(lua_tonumber(L, 3));
    std::memcpy(static_cast<char*>(copy) + offset, &value, sizeof value);
    lua_getmetatable(L, 1);
    lua_setmetatable(L, -2);
    return 1;
}

// Each word after the tag of each kind of object, in each of its phases, set in turn to values
// beyond every field's limit; then every method called on the copy. Returns how many copies.
int forged_fields(lua_State* L) {
    static const char chunk[] = R"(
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local function updated(object, ...)
  for _, piece in ipairs { ... } do object:update(piece) end
  return object
end
local objects = {
  stream.digest(), updated(stream.digest(), "abc"), stream.hmac("k"),
  stream.encryptor("k", "s"), updated(stream.encryptor("k", "s"), "ab"),
  stream.decryptor("k"), updated(stream.decryptor("k"), "\5ab"),
  updated(stream.decryptor("k"), md5.crypt("xy", "k", "sss")),
}
local piece = "\16" .. ("s"):rep(16) .. ("b"):rep(40)
local copies = 0
for _, object in ipairs(objects) do
  for offset = 8, 4096, 8 do
    for _, value in ipairs { 17, 257, 65536, 2 ^ 40 } do
      local forged = forge(object, offset, value)
      if not forged then break end
      copies = copies + 1
      for _, method in pairs(getmetatable(object).__index) do
        local ok, result = pcall(method, forged, piece)
        assert(ok or type(result) == "string", "not an error value")
      end
    end
  end
end
return copies
)";
    lua_register(L, "forge", forge);
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        fail(std::string("forged fields: ") + lua_tostring(L, -1));
    const int copies = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return copies;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: oom_test PACKAGE_CPATH");
    harness h(argv[1]);
    open_decryptors(h.state());

    // Long enough for several buffer areas on any host.
    const std::string big = generated_bytes(100003, 1);
    const std::string other = generated_bytes(big.size(), 2);
    const std::string key = generated_bytes(256, 3);
    const std::string seed = generated_bytes(16, 4);
    const std::string small = big.substr(0, 1000);
    // A file of the long bytes, for the calls that read files; named for this process, as the
    // hosts run side by side in one directory.
    const std::string file_name = "oom_test_file_" + std::to_string(getpid());
    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    if (file == nullptr || std::fwrite(big.data(), 1, big.size(), file) != big.size() ||
        std::fclose(file) != 0)
        fail("cannot write " + file_name);
    const call_case crypt_big{
        "crypt long", "crypt", {value::of(big), value::of(key), value::of(seed)}};
    const outcome cyphered = h.run(crypt_big);
    if (cyphered.status != 0) fail("crypt: " + cyphered.text);

    const std::vector<call_case> cases = {
        {"sum empty", "sum", {value::of("")}},
        {"sum long", "sum", {value::of(big)}},
        {"sum number", "sum", {value::num(12345.5)}},
        {"exor empty", "exor", {value::of(""), value::of("")}},
        {"exor long", "exor", {value::of(big), value::of(other)}},
        {"exor numbers", "exor", {value::num(12), value::num(34)}},
        {"exor unequal", "exor", {value::of(big), value::num(1)}},
        {"exor no area kept", "exor", {value::of(big), value::of(other)}, 0, false, NO_AREA_KEPT},
        // The smallest results that are made in an area of the allocator rather than in the frame.
        {"exor 4097", "exor", {value::of(big.substr(0, 4097)), value::of(other.substr(0, 4097))}},
        {"crypt 4097", "crypt", {value::of(big.substr(0, 4080)), value::of(key), value::of(seed)}},
        crypt_big,
        {"crypt clock seed", "crypt", {value::of(big), value::of(key)}, 4},
        {"crypt numbers", "crypt", {value::num(1.5), value::num(-2), value::num(3)}},
        {"crypt seed too long", "crypt", {value::of("m"), value::of(key), value::of(key)}},
        {"crypt key too long", "crypt", {value::of("m"), value::of(key + "k"), value::of(seed)}},
        {"decrypt long", "decrypt", {value::of(cyphered.text), value::of(key)}},
        {"decrypt header only", "decrypt", {value::of(std::string(1, '\0')), value::num(7)}},
        {"decrypt invalid", "decrypt", {value::num(17), value::of(key)}},
        {"stream digest", "pieces.digest", {value::of(big), value::num(8191)}, 0, true},
        {"stream digest 17s", "pieces.digest", {value::of(small), value::num(17)}, 0, true},
        {"stream crypt",
         "pieces.crypt",
         {value::of(big), value::of(key), value::num(8191), value::of(seed)},
         0,
         true},
        {"stream crypt random",
         "pieces.crypt",
         {value::of(small), value::of(key), value::num(17)},
         16,
         true},
        {"stream crypt long key",
         "pieces.crypt",
         {value::of(small), value::of(key + "k"), value::num(17)},
         0,
         true},
        {"stream hmac", "pieces.hmac", {value::of(big), value::of(key), value::num(8191)}, 0, true},
        {"stream hmac 17s",
         "pieces.hmac",
         {value::of(small), value::of("k"), value::num(17)},
         0,
         true},
        {"sums", "pieces.sums", {value::of(big), value::num(1000)}},
        {"sums of 7s", "pieces.sums", {value::of(small), value::num(7)}},
        {"hex", "pieces.hex", {value::of(big)}},
        {"hex 2048", "pieces.hex", {value::of(big.substr(0, 2048))}},
        {"made with data", "pieces.made_with", {value::of(big), value::of(key), value::num(7)}},
        {"update_each", "pieces.update_each", {value::of(big), value::num(4099)}, 0, true},
        {"update_each 63s", "pieces.update_each", {value::of(small), value::num(63)}, 0, true},
        {"stream decrypt",
         "pieces.decrypt",
         {value::of(cyphered.text), value::of(key), value::num(8191)},
         0,
         true},
        {"stream decrypt 5s",
         "pieces.decrypt",
         {value::of(cyphered.text.substr(0, 1000)), value::of(key), value::num(5)},
         0,
         true},
        {"stream decrypt short",
         "pieces.decrypt",
         {value::of(cyphered.text.substr(0, 9)), value::of(key), value::num(5)},
         0,
         true},
        {"update_file", "pieces.update_file", {value::of(file_name)}, 0, true},
        {"file_sums", "pieces.file_sums", {value::of(file_name), value::num(70)}},
    };
    for (const call_case& c : cases) {
        const std::size_t once = exhaust(h, c, false);
        if (exhaust(h, c, true) != once) fail(std::string(c.label) + ": allocations vary");
        std::printf("%-20s %3zu allocations, each failed alone and with all after it\n", c.label,
                    once);
    }
    const std::string invalid_piece = "\x11" + small.substr(0, 4);
    const std::size_t once = exhaust_invalid_header(h, key, invalid_piece, false);
    if (exhaust_invalid_header(h, key, invalid_piece, true) != once)
        fail("invalid header: allocations vary");
    std::printf("%-20s %3zu allocations, each failed alone and with all after it, then retried\n",
                "invalid header", once);
    std::printf("%-20s %d copies, each method a result or an error\n", "forged fields",
                forged_fields(h.state()));
    std::remove(file_name.c_str());
    return 0;
}
