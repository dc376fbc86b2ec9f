// zevadavo5.stream's lanes, HMAC and ranges driven by random calls and held to their serial forms:
// stream.sums of a random list to libcrypto's MD5 of each element, stream.hmac_sums under a key
// of any length to libcrypto's HMAC-MD5 of each, stream.update_each over digests and HMACs
// chosen at random (the same one several times included) to the updates one after another,
// an update over a range to string.sub's bytes, an HMAC fed in ranges to libcrypto's HMAC-MD5,
// a digest or an HMAC made with data (or a range of it) to the same updated; sums in hex to the
// hex of libcrypto's, and compare_digest of each digest checked with its expected one and with
// that changed at one byte. A list with an element of the wrong type must raise its exact error
// and change no digest.
//
// The input is read front to back as calls; a byte past its end reads as 0.
//   call:  one byte c: operation c % 6 on slot (c / 6) % SLOTS, then the bytes it takes
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <openssl/hmac.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "lua_harness.hpp"

extern "C" int luaopen_zevadavo5_stream(lua_State* L);

namespace {

using fuzz::outcome;
using fuzz::reader;

constexpr int MAX_CALLS = 48;
constexpr unsigned SLOTS = 6;
// Around the blocks, the padding's one-or-two-block edge and a lane's refills.
constexpr std::size_t LENGTHS[] = {0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 128, 129, 1000, 4097};

// s:sub(i, j) as Lua takes it.
std::string lua_sub(const std::string& s, long i, long j) {
    const long n = static_cast<long>(s.size());
    i = i > 0 ? i : i == 0 || i < -n ? 1 : n + i + 1;
    j = j > n ? n : j >= 0 ? j : j < -n ? 0 : n + j + 1;
    return i > j ? std::string() : s.substr(i - 1, j - i + 1);
}

std::string hmac_md5(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &size))
        fuzz::fail("libcrypto's HMAC failed");
    return std::string(reinterpret_cast<const char*>(mac), size);
}

class harness {
   public:
    explicit harness(lua_State* L) : L_(L) {
        fuzz::require_preloaded(L, {{"zevadavo5.stream", luaopen_zevadavo5_stream}});
        stream_ = lua_gettop(L);
        lua_newtable(L);
        objects_ = lua_gettop(L);
        reader none(nullptr, 0);
        for (unsigned slot = 0; slot < SLOTS; ++slot) fresh(slot, slot % 3 == 2, "", none);
    }

    void call(unsigned c, reader& in) {
        const unsigned slot = c / 6 % SLOTS;
        switch (c % 6) {
            case 0:
                sums(in);
                break;
            case 1:
                update_each(in);
                break;
            case 2:
                ranged_update(slot, in);
                break;
            case 3:
                check(slot, in);
                break;
            case 4: {
                const bool hmac = in.byte() & 1;
                fresh(slot, hmac, in.filled(fuzz::read_length(in, LENGTHS) % 201), in);
                break;
            }
            default:
                copy(slot, in.byte() % SLOTS);
                break;
        }
    }

   private:
    struct model {
        bool hmac;
        std::string key;
        std::string given;
    };

    outcome invoke(int n, const std::string& what) {
        const int base = lua_gettop(L_) - n - 1;
        const int status = lua_pcall(L_, n, 1, 0);
        if (status != 0 && status != LUA_ERRRUN)
            fuzz::fail(what + ": status " + std::to_string(status));
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L_, -1, &length);
        outcome got{status == 0, bytes ? std::string(bytes, length) : std::string()};
        lua_settop(L_, base);
        return got;
    }

    void push_object(unsigned slot) { lua_rawgeti(L_, objects_, static_cast<int>(slot) + 1); }

    std::string expected(const model& m) const {
        return m.hmac ? hmac_md5(m.key, m.given) : oracle::md5(m.given);
    }

    // A new digest or HMAC, with no data, with s, or with s and its range.
    void fresh(unsigned slot, bool hmac, const std::string& key, reader& in) {
        lua_getfield(L_, stream_, hmac ? "hmac" : "digest");
        if (hmac) fuzz::push_string(L_, key);
        std::string taken;
        const int pushed = in.byte() % 4 == 0 ? 0 : push_range(in, taken);
        if (lua_pcall(L_, (hmac ? 1 : 0) + pushed, 1, 0) != 0)
            fuzz::fail(std::string("constructor raised ") + lua_tostring(L_, -1));
        lua_rawseti(L_, objects_, static_cast<int>(slot) + 1);
        models_[slot] = {hmac, key, taken};
    }

    void copy(unsigned slot, unsigned from) {
        push_object(from);
        lua_getfield(L_, -1, "copy");
        lua_insert(L_, -2);
        if (lua_pcall(L_, 1, 1, 0) != 0) fuzz::fail("copy raised");
        lua_rawseti(L_, objects_, static_cast<int>(slot) + 1);
        models_[slot] = models_[from];
    }

    // stream.compare_digest(a, b) as a boolean.
    bool compare_digest(const std::string& a, const std::string& b) {
        lua_getfield(L_, stream_, "compare_digest");
        fuzz::push_string(L_, a);
        fuzz::push_string(L_, b);
        if (lua_pcall(L_, 2, 1, 0) != 0 || !lua_isboolean(L_, -1))
            fuzz::fail("compare_digest gave no boolean");
        const bool equal = lua_toboolean(L_, -1);
        lua_pop(L_, 1);
        return equal;
    }

    void check(unsigned slot, reader& in) {
        push_object(slot);
        lua_getfield(L_, -1, "digest");
        lua_insert(L_, -2);
        const outcome got = invoke(1, "digest");
        const std::string want = expected(models_[slot]);
        if (!got.ok || got.text != want)
            fuzz::fail("digest of slot " + std::to_string(slot) + " after " +
                       std::to_string(models_[slot].given.size()) +
                       " bytes: " + oracle::hex(got.text));
        std::string other = want;
        other[in.byte() % other.size()] ^= static_cast<char>(1 + in.byte() % 255);
        if (!compare_digest(got.text, want) || compare_digest(got.text, other) ||
            compare_digest(got.text, want.substr(1)))
            fuzz::fail("compare_digest of slot " + std::to_string(slot));
    }

    // Pushes s, s and i, or s, i and j, i and j around the string's ends; returns how many, with
    // s:sub(i, j) in `taken`.
    int push_range(reader& in, std::string& taken) {
        const std::string s = in.filled(fuzz::read_length(in, LENGTHS));
        const unsigned form = in.byte() % 3;
        const long n = static_cast<long>(s.size());
        const long i = static_cast<long>(in.byte() % 48) - 24 + (in.byte() & 1 ? n : 0);
        const long j = static_cast<long>(in.byte() % 48) - 24 + (in.byte() & 1 ? n : 0);
        fuzz::push_string(L_, s);
        if (form > 0) lua_pushinteger(L_, i);
        if (form > 1) lua_pushinteger(L_, j);
        taken = lua_sub(s, form > 0 ? i : 1, form > 1 ? j : -1);
        return 1 + static_cast<int>(form);
    }

    // update(s, i, j), update(s, i) or update(s).
    void ranged_update(unsigned slot, reader& in) {
        push_object(slot);
        lua_getfield(L_, -1, "update");
        lua_insert(L_, -2);
        std::string taken;
        const int pushed = push_range(in, taken);
        const outcome got = invoke(1 + pushed, "update");
        if (!got.ok) fuzz::fail("update raised " + got.text);
        models_[slot].given += taken;
    }

    // An element: a string (most often), a small integer, or with `bad` a table.
    void push_element(reader& in, std::string& as_string, bool bad) {
        const unsigned kind = in.byte() % 8;
        if (bad) {
            lua_newtable(L_);
        } else if (kind == 0) {
            const unsigned x = in.byte();
            lua_pushinteger(L_, x);
            as_string = std::to_string(x);
        } else {
            as_string = in.filled(fuzz::read_length(in, LENGTHS));
            fuzz::push_string(L_, as_string);
        }
    }

    // A position for a wrong element, or none (0): one list in eight has one.
    static std::size_t bad_at(reader& in, std::size_t count) {
        const unsigned b = in.byte();
        return count > 0 && b % 8 == 0 ? 1 + b / 8 % count : 0;
    }

    // stream.sums, or stream.hmac_sums under a key of any length.
    void sums(reader& in) {
        const bool keyed = in.byte() & 1;
        const std::string key = keyed ? in.filled(fuzz::read_length(in, LENGTHS)) : std::string();
        const std::size_t count = in.byte() % 40;
        const std::size_t bad = bad_at(in, count);
        const bool hex = in.byte() & 1;
        std::vector<std::string> messages(count);
        lua_getfield(L_, stream_, keyed ? "hmac_sums" : "sums");
        if (keyed) fuzz::push_string(L_, key);
        lua_createtable(L_, static_cast<int>(count), 0);
        for (std::size_t i = 0; i < count; ++i) {
            push_element(in, messages[i], bad == i + 1);
            lua_rawseti(L_, -2, static_cast<int>(i) + 1);
        }
        lua_pushvalue(L_, -1);
        lua_insert(L_, keyed ? -4 : -3);  // the list kept below the call
        const int list = lua_gettop(L_) - (keyed ? 3 : 2);
        if (hex) lua_pushliteral(L_, "hex");
        const int status = lua_pcall(L_, (keyed ? 2 : 1) + (hex ? 1 : 0), 1, 0);
        if (bad > 0) {
            const std::string text = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "";
            if (status == 0 || text != std::string("bad argument #") + (keyed ? "2" : "1") +
                                           " to '?' (string expected at index " +
                                           std::to_string(bad) + ", got table)")
                fuzz::fail("sums with a table at " + std::to_string(bad) + ": " + text);
        } else {
            if (status != 0 || !lua_istable(L_, -1) || lua_rawequal(L_, -1, list))
                fuzz::fail("sums gave no new table");
            if (lua_objlen(L_, -1) != count) fuzz::fail("sums gave a table of another length");
            for (std::size_t i = 0; i < count; ++i) {
                lua_rawgeti(L_, -1, static_cast<int>(i) + 1);
                std::size_t length = 0;
                const char* digest = lua_tolstring(L_, -1, &length);
                const std::string want =
                    keyed ? hmac_md5(key, messages[i]) : oracle::md5(messages[i]);
                if (!digest || std::string(digest, length) != (hex ? oracle::hex(want) : want))
                    fuzz::fail(std::string(keyed ? "hmac_sums" : "sums") + ": message " +
                               std::to_string(i + 1) + " of " + std::to_string(count) + ", " +
                               std::to_string(messages[i].size()) + " bytes, key of " +
                               std::to_string(key.size()));
                lua_pop(L_, 1);
            }
        }
        lua_settop(L_, list - 1);
    }

    // Digests and HMACs mixed; a table among them is a wrong element, as a table piece is.
    void update_each(reader& in) {
        const std::size_t count = in.byte() % 12;
        const std::size_t bad = bad_at(in, count);
        const bool bad_digest = in.byte() & 1;
        std::vector<unsigned> slots(count);
        std::vector<std::string> pieces(count);
        lua_getfield(L_, stream_, "update_each");
        lua_createtable(L_, static_cast<int>(count), 0);
        lua_createtable(L_, static_cast<int>(count), 0);
        for (std::size_t i = 0; i < count; ++i) {
            slots[i] = in.byte() % SLOTS;
            if (bad == i + 1 && bad_digest) {
                lua_newtable(L_);
            } else {
                push_object(slots[i]);
            }
            lua_rawseti(L_, -3, static_cast<int>(i) + 1);
            push_element(in, pieces[i], bad == i + 1 && !bad_digest);
            lua_rawseti(L_, -2, static_cast<int>(i) + 1);
        }
        // The first wrong element in the order they are checked: digest i, then piece i.
        std::string error;
        for (std::size_t i = 1; i <= count && error.empty(); ++i) {
            if (bad == i && bad_digest)
                error =
                    "bad argument #1 to '?' (zevadavo5.digest or zevadavo5.hmac expected at "
                    "index " +
                    std::to_string(i) + ", got table)";
            else if (bad == i)
                error = "bad argument #2 to '?' (string expected at index " + std::to_string(i) +
                        ", got table)";
        }
        const outcome got = invoke(2, "update_each");
        if (!error.empty()) {
            if (got.ok || got.text != error)
                fuzz::fail("update_each: " + got.text + ", not " + error);
            return;  // the checks of the digests show that none changed
        }
        if (!got.ok) fuzz::fail("update_each raised " + got.text);
        for (std::size_t i = 0; i < count; ++i) models_[slots[i]].given += pieces[i];
    }

    lua_State* L_;
    int stream_;
    int objects_;
    model models_[SLOTS];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::run_in_new_state<harness>(data, size, MAX_CALLS);
}
