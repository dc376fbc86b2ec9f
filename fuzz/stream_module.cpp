// zevadavo5.stream driven by random sequences of calls on a few objects, each input cut at random,
// and held to the one-shot functions: a digest gives md5.sum of all it was given (and libcrypto's
// MD5), an encryptor's outputs joined are md5.crypt's cyphertext of all it was given, a
// decryptor's are md5.decrypt's of all it was given, nothing held back after any call; errors are
// the exact messages, raised exactly when they are due.
//
// Besides, a call on a fresh object runs with a finalizer that calls a method of the same object
// at a chosen collection (each allocation running a whole cycle): each call gives its result or
// an error ("is in use" for a cipher), and the outputs joined in the order the calls returned are
// the one-shot function's over the inputs taken, joined in that order. A finalizer that runs
// inside the string maker of a large result takes the maker and the record it is given
// (debug.getinfo, debug.getlocal): called then and after the call, they make no string.
//
// The input is read front to back as calls; a byte past its end reads as 0.
//   call:  one byte c: operation c % 8 on slot (c / 8) % SLOTS, then the bytes it takes; for
//          operation 7 a byte b: misuse, or below 128 a re-entrant call (kind, the outer and the
//          inner method, the collection, the tampering, then the pieces)
//
// The finalizer may also tamper, through the debug library, with the outer call's last slot (a
// number argument, its string as it is made, a copy's object): it puts there a forged table, an
// older object of the kind or a fresh number. The outer call then gives its result or raises
// "arguments replaced during the call", and changes nothing when it raises. A fifth kind is
// stream.sums or stream.update_each over a piece and two numbers, whose own slots (the array, the
// table of forms, the work area) the finalizer may fill with a table of forged strings.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "cipher/cyphertext_header.hpp"
#include "lua_harness.hpp"

extern "C" int luaopen_zevadavo5(lua_State* L);
extern "C" int luaopen_zevadavo5_stream(lua_State* L);

namespace {

using fuzz::outcome;
using fuzz::reader;

constexpr int MAX_CALLS = 64;
constexpr unsigned SLOTS = 3;
const char* const TYPES[] = {"zevadavo5.digest", "zevadavo5.encryptor", "zevadavo5.decryptor"};
enum kind { DIGEST, ENCRYPTOR, DECRYPTOR, NONE };
// Around the chunks, the blocks, the key and seed limits and common buffer areas.
constexpr std::size_t LENGTHS[] = {0,  1,  2,   15,  16,  17,  31,  32,  33,  55,   56,  63,
                                   64, 65, 127, 128, 129, 256, 257, 511, 512, 1025, 8193};

// What an object has been given and has given, and what the module must say next.
struct model {
    kind type = NONE;
    std::string key;
    std::string seed;  // an encryptor's; learned from its first output when it was random
    bool random_seed = false;
    std::string given;
    std::string out;
    bool finished = false;
    bool invalid = false;  // a decryptor that has had an invalid header
};

using zevadavo5::header_state;

header_state header_of(const std::string& cyphertext) {
    return zevadavo5::header_of(cyphertext.data(), cyphertext.size());
}

bool header_complete(const std::string& cyphertext) {
    return header_of(cyphertext) == header_state::complete;
}

class harness {
   public:
    explicit harness(lua_State* L) : L_(L) {
        fuzz::require_preloaded(
            L, {{"zevadavo5", luaopen_zevadavo5}, {"zevadavo5.stream", luaopen_zevadavo5_stream}});
        stream_ = lua_gettop(L);
        md5_ = stream_ - 1;
        lua_newtable(L);
        objects_ = lua_gettop(L);
        // What the re-entrant calls' checker uses.
        for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_debug}) {
            lua_pushcfunction(L, open);
            lua_call(L, 0, 0);
        }
        if (luaL_loadstring(L, REENTRY) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            fuzz::fail(std::string("reentry: ") + lua_tostring(L, -1));
        reentry_ = lua_gettop(L);
    }

    // One call, named by its first byte c.
    void call(unsigned c, reader& in) {
        const unsigned slot = c / 8 % SLOTS;
        switch (c % 8) {
            case 0:
                make(slot, DIGEST, in);
                break;
            case 1:
                make(slot, ENCRYPTOR, in);
                break;
            case 2:
                make(slot, DECRYPTOR, in);
                break;
            case 3:
            case 4:
                update(slot, in);
                break;
            case 5:
                finish(slot);
                break;
            case 6:
                copy_or_reset(slot, in.byte() % SLOTS, in.byte() & 1);
                break;
            default: {
                const unsigned choice = in.byte();
                if (choice < 128)
                    reentry(in);
                else
                    misuse(slot, choice);
                break;
            }
        }
    }

   private:
    // Calls the function on top of the n values below it, under lua_pcall; one value back.
    outcome invoke(int n, const std::string& what) {
        const int base = lua_gettop(L_) - n - 1;
        const int status = lua_pcall(L_, n, LUA_MULTRET, 0);
        if ((status != 0 && status != LUA_ERRRUN) || lua_gettop(L_) != base + 1)
            fuzz::fail(what + ": status " + std::to_string(status) + ", " +
                       std::to_string(lua_gettop(L_) - base) + " values");
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L_, -1, &length);
        outcome got{status == 0, bytes ? std::string(bytes, length) : std::string()};
        return got;
    }

    void push_string(const std::string& s) { fuzz::push_string(L_, s); }

    std::string one_shot(const char* name, const std::string& a, const std::string& b,
                         const std::string* c = nullptr) {
        lua_getfield(L_, md5_, name);
        push_string(a);
        push_string(b);
        if (c) push_string(*c);
        const outcome got = invoke(c ? 3 : 2, name);
        lua_pop(L_, 1);
        if (!got.ok) fuzz::fail(std::string("md5.") + name + " raised " + got.text);
        return got.text;
    }

    static void expect(const outcome& got, bool ok, const std::string& text,
                       const std::string& what) {
        if (got.ok != ok || got.text != text)
            fuzz::fail(what + " gave " + (got.ok ? "" : "the error ") + oracle::hex(got.text) +
                       " \"" + got.text.substr(0, 80) + "\", not " + (ok ? "" : "the error ") +
                       oracle::hex(text) + " \"" + text.substr(0, 80) + "\"");
    }

    // stream.digest(), stream.encryptor(key [, seed]) or stream.decryptor(key) into the slot.
    void make(unsigned slot, kind type, reader& in) {
        static const char* const constructors[] = {"digest", "encryptor", "decryptor"};
        model m;
        m.type = type;
        lua_getfield(L_, stream_, constructors[type]);
        int n = 0;
        if (type != DIGEST) {
            m.key = in.filled(fuzz::read_length(in, LENGTHS));
            push_string(m.key);
            ++n;
        }
        const unsigned seeding = in.byte() % 4;  // given, absent, nil
        if (type == ENCRYPTOR && seeding != 1) {
            if (seeding == 2) {
                lua_pushnil(L_);
                ++n;
            } else {
                m.seed = in.filled(in.byte() % 18);
                push_string(m.seed);
                ++n;
            }
        }
        m.random_seed = type == ENCRYPTOR && (seeding == 1 || seeding == 2);
        const outcome got = invoke(n, constructors[type]);
        const std::string error = m.seed.size() > 16   ? "seed too long (> 16)"
                                  : m.key.size() > 256 ? "key too long (> 256)"
                                                       : "";
        if (!error.empty()) {
            expect(got, false, error, constructors[type]);
        } else {
            if (!got.ok || lua_type(L_, -1) != LUA_TUSERDATA)
                fuzz::fail(std::string(constructors[type]) + " gave no object: " + got.text);
            store(slot, m);
        }
        lua_pop(L_, 1);
    }

    // The object on top of the stack into the slot, with its model; nil left in its place.
    void store(unsigned slot, const model& m) {
        lua_rawseti(L_, objects_, static_cast<int>(slot) + 1);
        lua_pushnil(L_);
        models_[slot] = m;
    }

    void push_method(unsigned slot, const char* method) {
        lua_rawgeti(L_, objects_, static_cast<int>(slot) + 1);
        lua_getfield(L_, -1, method);
        lua_insert(L_, -2);
    }

    // The state of a cipher object after its update or finish, checked against the one-shot
    // function over all that it was given.
    std::string cipher_expected(model& m) {
        if (m.type == ENCRYPTOR) {
            if (m.random_seed && m.seed.empty()) m.seed = m.out.substr(1, 16);
            return one_shot("crypt", m.given, m.key, &m.seed);
        }
        return header_complete(m.given) ? one_shot("decrypt", m.given, m.key) : std::string();
    }

    void update(unsigned slot, reader& in) {
        model& m = models_[slot];
        if (m.type == NONE) return;
        const std::string piece = in.filled(fuzz::read_length(in, LENGTHS));
        push_method(slot, "update");
        push_string(piece);
        const outcome got = invoke(2, std::string(TYPES[m.type]) + ":update");
        const std::string what = std::string(TYPES[m.type]) + ":update of " +
                                 std::to_string(piece.size()) + " after " +
                                 std::to_string(m.given.size());
        if (m.type == DIGEST) {
            m.given += piece;
            if (!got.ok) fuzz::fail(what + " raised " + got.text);
        } else if (m.finished) {
            expect(got, false,
                   m.type == ENCRYPTOR ? "encryptor is finished" : "decryptor is finished", what);
        } else if (m.invalid) {
            expect(got, false, zevadavo5::INVALID_CYPHERTEXT, what);
        } else if (m.type == DECRYPTOR && header_of(m.given + piece) == header_state::invalid) {
            m.invalid = true;
            expect(got, false,
                   std::string("bad argument #2 to '?' (") + zevadavo5::INVALID_CYPHERTEXT + ")",
                   what);
        } else {
            m.given += piece;
            const std::size_t before = m.out.size();
            m.out += got.text;
            const std::string expected = cipher_expected(m);
            expect(got, true, expected.substr(before), what);
        }
        lua_pop(L_, 1);
    }

    void finish(unsigned slot) {
        model& m = models_[slot];
        if (m.type == NONE) return;
        if (m.type == DIGEST) {
            for (const char* method : {"digest", "hexdigest"}) {
                push_method(slot, method);
                const outcome got = invoke(1, method);
                const std::string digest = oracle::md5(m.given);
                expect(got, true, method[0] == 'h' ? oracle::hex(digest) : digest,
                       std::string("digest:") + method + " of " + std::to_string(m.given.size()));
                if (digest != one_shot("sum", m.given, "")) fuzz::fail("md5.sum differs");
                lua_pop(L_, 1);
            }
            return;
        }
        push_method(slot, "finish");
        const outcome got = invoke(1, std::string(TYPES[m.type]) + ":finish");
        const std::string what = std::string(TYPES[m.type]) + ":finish";
        if (m.finished) {
            expect(got, false,
                   m.type == ENCRYPTOR ? "encryptor is finished" : "decryptor is finished", what);
        } else if (m.invalid || (m.type == DECRYPTOR && !header_complete(m.given))) {
            if (!m.invalid && !one_shot_rejects(m)) fuzz::fail("md5.decrypt takes a short header");
            m.invalid = true;
            expect(got, false, zevadavo5::INVALID_CYPHERTEXT, what);
        } else {
            const std::size_t before = m.out.size();
            m.out += got.text;
            const std::string expected = cipher_expected(m);
            expect(got, true, expected.substr(before), what);
            if (m.out != expected) fuzz::fail(what + ": outputs joined differ from the one-shot");
            m.finished = true;
        }
        lua_pop(L_, 1);
    }

    // md5.decrypt refuses what the decryptor has been given: its header is not complete.
    bool one_shot_rejects(const model& m) {
        lua_getfield(L_, md5_, "decrypt");
        push_string(m.given);
        push_string(m.key);
        const outcome got = invoke(2, "decrypt");
        lua_pop(L_, 1);
        return !got.ok;
    }

    // digest:copy() into another slot, or digest:reset().
    void copy_or_reset(unsigned slot, unsigned target, bool reset) {
        model& m = models_[slot];
        if (m.type != DIGEST) return;
        push_method(slot, reset ? "reset" : "copy");
        const outcome got = invoke(1, reset ? "reset" : "copy");
        if (!got.ok || lua_type(L_, -1) != LUA_TUSERDATA) fuzz::fail("copy or reset failed");
        if (reset) {
            m.given.clear();
        } else if (target != slot) {
            store(target, m);
        }
        lua_pop(L_, 1);
    }

    // A method of one type called on another object, or on a table: Lua's bad-argument error
    // naming the type expected.
    void misuse(unsigned slot, unsigned choice) {
        static const char* const methods[][2] = {
            {"update", "digest"}, {"update", "finish"}, {"update", "finish"}};
        const kind type = static_cast<kind>(choice % 3);
        const char* method = methods[type][choice / 3 % 2];
        const kind other = models_[slot].type;
        if (other == type) return;
        luaL_getmetatable(L_, TYPES[type]);
        lua_getfield(L_, -1, "__index");
        lua_getfield(L_, -1, method);
        lua_replace(L_, -3);
        lua_pop(L_, 1);
        if (other == NONE)
            lua_newtable(L_);
        else
            lua_rawgeti(L_, objects_, static_cast<int>(slot) + 1);
        push_string("x");
        const outcome got = invoke(2, method);
        expect(got, false,
               std::string("bad argument #1 to '?' (") + TYPES[type] + " expected, got " +
                   (other == NONE ? "table" : "userdata") + ")",
               std::string(TYPES[type]) + " method " + method + " on another value");
        lua_pop(L_, 1);
    }

    // A fresh object of the kind, the outer method called with the inner one in the finalizer of
    // the k-th collection from just before the call.
    void reentry(reader& in) {
        const unsigned kind = in.byte() % 5;
        const unsigned outer = in.byte() % 3;
        const unsigned inner = in.byte() % 3;
        const unsigned k = in.byte() % 12 + 1;
        const unsigned tamper = in.byte() % 4;
        lua_pushvalue(L_, reentry_);
        for (unsigned n : {kind, outer, inner, k, tamper}) lua_pushinteger(L_, n);
        push_string(in.filled(fuzz::read_length(in, LENGTHS)));
        push_string(in.filled(fuzz::read_length(in, LENGTHS)));
        const outcome got = invoke(7, "re-entrant call");
        if (!got.ok) fuzz::fail("re-entrant call: " + got.text);
        lua_pop(L_, 1);
    }

    static constexpr char REENTRY[] = R"(
local md5, stream = require "zevadavo5", require "zevadavo5.stream"
local KEY, SEED = "k", "s"
local function garbage_with(f) getmetatable(newproxy(true)).__gc = f end
local function make(kind)
  if kind == 0 then return stream.digest() elseif kind == 1 then return stream.hmac(KEY)
  elseif kind == 2 then return stream.encryptor(KEY, SEED) else return stream.decryptor(KEY) end
end
local REPLACED = "arguments replaced during the call"
local function message(err) return (tostring(err):gsub("^[^:]*:%d+: ", "")) end
local numbers = 0
local function fresh_number()
  numbers = numbers + 1
  return 123456789 + numbers
end
-- f() with every allocation running a whole collection cycle.
local function collecting(f)
  local pause, stepmul = collectgarbage("setpause", 0), collectgarbage("setstepmul", 0)
  collectgarbage("collect")
  local ok, err = pcall(f)
  collectgarbage("setpause", pause)
  collectgarbage("setstepmul", stepmul)
  assert(ok, err)
end
-- Makes garbage whose finalizer runs action() at the k-th collection from now (each finalizer
-- making the next garbage); returns the function that ends it.
local function at_collection(k, action)
  local count, done = 0, false
  local function finalizer()
    if done then return end
    count = count + 1
    if count < k then return garbage_with(finalizer) end
    done = true
    action()
  end
  garbage_with(finalizer)
  return function() done = true end
end
-- The stack level, as its caller names it, of the innermost running call of f; nil when none is.
local function level_of(f)
  local level = 2
  repeat
    local info = debug.getinfo(level, "f")
    if not info then return nil end
    level = level + 1
  until info.func == f
  return level - 2
end
-- stream.sums or stream.update_each (`which`) over the piece and two fresh numbers, the finalizer
-- of the k-th collection either turning the first element into a number or (tamper 1 to 3)
-- putting a table of forged strings in one of the call's own slots: the array of messages, the
-- table of forms, the work area. Each digest is its element's as it was or as it became, or the
-- call raises that its arguments were replaced, and update_each then changes no digest.
local function many(which, k, tamper, piece)
  local sums = which % 2 == 0
  local f = sums and stream.sums or stream.update_each
  local list = { piece, fresh_number(), fresh_number() }
  local was = { piece, tostring(list[2]), tostring(list[3]) }
  local digests = { stream.digest(), stream.digest(), stream.digest() }
  local inside, ok, result = false, nil, nil
  local function action()
    if not inside then return end
    if tamper == 0 then list[1] = fresh_number() return end
    local slot, level = tamper + (sums and 0 or 1), level_of(f)
    if level and debug.getlocal(level, slot) then debug.setlocal(level, slot, { "forged", "forged", "forged" }) end
  end
  collecting(function()
    local stop = at_collection(k, action)
    ok, result = pcall(function()
      inside = true
      local r
      if sums then r = f(list) else f(digests, list) end
      inside = false
      return r
    end)
    stop()
    inside = false
  end)
  if not ok then assert(tamper > 0 and message(result) == REPLACED, result) end
  for i = 1, 3 do
    local got = sums and ok and result[i] or not sums and digests[i]:digest()
    if got then
      local right = got == md5.sum(was[i]) or got == md5.sum(tostring(list[i]))
      assert(right or (not ok and got == md5.sum("")), "the digest of element " .. i)
    end
  end
  return true
end
return function(kind, outer, inner, k, tamper, outer_piece, inner_piece)
  if kind == 4 then return many(outer, k, tamper, outer_piece) end
  local o, older = make(kind), make(kind)
  local cipher = kind >= 2
  -- A decryptor has its header first, so that any order of the pieces is a cyphertext.
  local prefix = kind == 3 and "\1s" or ""
  if kind == 3 then o:update(prefix) end
  local inputs, outputs, finished, inside, outer_method = {}, {}, false, false, nil
  -- pcall(f, ...), the outer call's with `inside` set for exactly the method's run: Lua 5.1
  -- collects as pcall returns.
  local function run(outer_call, f, ...)
    if not outer_call then return pcall(f, ...) end
    outer_method = f
    return pcall(function(...)
      inside = true
      local r = f(...)
      inside = false
      return r
    end, ...)
  end
  -- Method 0 updates, 1 finishes a cipher (digests a hash), 2 updates with a number (copies a
  -- hash, whose copy must hold all given so far).
  local function call(method, piece, outer_call)
    local ok, out
    if not cipher then
      if method == 0 then
        ok, out = run(outer_call, o.update, o, piece)
      else
        ok, out = run(outer_call, method == 1 and o.digest or o.copy, o)
      end
      if not ok and tamper > 0 and outer_call then return assert(message(out) == REPLACED, out) end
      assert(ok, out)
      if method == 0 then inputs[#inputs + 1] = piece end
      if method == 2 then
        assert(out ~= older, "the older object for a copy")
        assert(out:digest() == o:digest(), "a copy")
      end
      return
    end
    if method == 2 then piece = #piece end
    if method == 1 then
      ok, out = run(outer_call, o.finish, o)
    else
      ok, out = run(outer_call, o.update, o, piece)
    end
    if not ok then
      local text = message(out)
      assert(text:find(" is in use$") or text:find(" is finished$") or
        (text == REPLACED and tamper > 0 and outer_call), text)
      return
    end
    assert(not finished, "a call succeeded after the finish")
    if method == 1 then finished = true else inputs[#inputs + 1] = tostring(piece) end
    outputs[#outputs + 1] = out
  end
  local taken
  local function refused(t)
    local ok, err = pcall(t[1], t[2])
    assert(not ok and tostring(err):find("no result being made", 1, true), "the maker made a string")
  end
  local function action()
    if not inside then return end
    -- Inside the string maker of a large result (the one function a method calls; action runs
    -- from a finalizer): it and the record it is given make nothing for this code, now or later.
    local maker, method = debug.getinfo(3, "f"), debug.getinfo(4, "f")
    if maker and method and method.func == outer_method then
      local _, record = debug.getlocal(3, 1)
      taken = { maker.func, record }
      refused(taken)
    end
    local level, top = tamper > 0 and level_of(outer_method), 0
    while level and debug.getlocal(level, top + 1) do top = top + 1 end
    if top > 0 then
      debug.setlocal(level, top, tamper == 1 and { "forged" } or tamper == 2 and older or fresh_number())
    end
    call(inner, inner_piece, false)
  end
  collecting(function()
    local stop = at_collection(k, action)
    local ok, err = pcall(call, outer, outer_piece, true)
    stop()
    assert(ok, err)
  end)
  if taken then refused(taken) end
  local given = table.concat(inputs)
  assert(older ~= o, "the older object")
  if kind == 0 then
    assert(o:digest() == md5.sum(given), "digest")
  elseif kind == 1 then
    assert(o:digest() == stream.hmac(KEY):update(given):digest(), "hmac")
  else
    if not finished then outputs[#outputs + 1] = o:finish() end
    local expected = kind == 2 and md5.crypt(given, KEY, SEED) or md5.decrypt(prefix .. given, KEY)
    assert(table.concat(outputs) == expected, "outputs joined")
  end
  return true
end
)";

    lua_State* L_;
    int reentry_ = 0;
    int md5_ = 0;
    int stream_ = 0;
    int objects_ = 0;
    model models_[SLOTS];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::run_in_new_state<harness>(data, size, MAX_CALLS);
}
