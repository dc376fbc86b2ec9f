// The four Lua functions, called under lua_pcall with arguments of every Lua type, and held to
// what a script may rely on: each call gives one string or one error; the error is the first
// check that fails in argument order, with its exact message; results agree with libcrypto's MD5
// and with the cipher in closed form; what md5.crypt makes, md5.decrypt takes back.
//
// The input is read front to back as calls; a byte past its end reads as 0.
//   call:      one byte c: function c % 4 (sum, exor, crypt, decrypt), (c / 4) % 5 arguments
//   argument:  one byte k: kind k % 17 (see push_argument), then the bytes that kind takes
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "lua_harness.hpp"

extern "C" int luaopen_zevadavo5(lua_State* L);

namespace {

using fuzz::outcome;
using fuzz::reader;

constexpr int MAX_CALLS = 16;
constexpr int MAX_ARGUMENTS = 4;  // one more than any function reads
constexpr std::size_t MAX_SEED = 16;
constexpr std::size_t MAX_KEY = 256;
constexpr std::size_t CLOCK_SEED = 4;
const char* const FUNCTIONS[] = {"sum", "exor", "crypt", "decrypt"};
enum function { SUM, EXOR, CRYPT, DECRYPT };

// Lengths at and around the limits (seed 16, key 256, key block 272), the 16-byte chunks, and
// the buffer areas of common Lua builds (512, 1024, Debian's 8192).
constexpr std::size_t LENGTHS[] = {0,   1,   2,   4,    5,    15,   16,   17,   18,   31,   32,
                                   33,  48,  63,  64,   65,   255,  256,  257,  271,  272,  273,
                                   511, 512, 513, 1023, 1024, 1025, 8191, 8192, 8193, 16385};

const double NUMBERS[] = {std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          -0.0,
                          0.0,
                          1.0,
                          -1.0,
                          0.5,
                          1e15,
                          1e16,
                          9007199254740993.0,
                          9.2233720368547758e18,
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          1e-300,
                          123456789012345.0,
                          -2147483648.0};

// An argument as the module sees it: its type and, for a string or a number, its string form.
struct argument {
    int type = LUA_TNONE;
    std::string bytes;
    bool is_string() const { return type == LUA_TSTRING || type == LUA_TNUMBER; }
};

// The 4 bytes of a clock seed as the count of seconds that they hold, least significant first.
std::uint32_t clock_seed(const std::string& seed) {
    std::uint32_t value = 0;
    for (std::size_t i = CLOCK_SEED; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(seed[i]);
    return value;
}

// Enough of a string in hex to tell it apart in a report.
std::string shown(const std::string& s) {
    constexpr std::size_t most = 48;
    return s.size() <= most ? oracle::hex(s) : oracle::hex(s.substr(0, most)) + "...";
}

std::string describe(lua_State* L, const std::vector<argument>& args) {
    std::string out;
    for (const argument& a : args) {
        out += out.empty() ? "" : ", ";
        out += lua_typename(L, a.type);
        if (a.is_string()) out += " [" + std::to_string(a.bytes.size()) + "] " + shown(a.bytes);
    }
    return out;
}

class harness {
   public:
    explicit harness(lua_State* L) : L_(L) {
        fuzz::require_preloaded(L, {{"zevadavo5", luaopen_zevadavo5}});
        md5_ = lua_gettop(L);
    }

    // One call, named by its first byte c.
    void call(unsigned c, reader& in) {
        const auto f = static_cast<function>(c % 4);
        const int n = static_cast<int>(c / 4 % (MAX_ARGUMENTS + 1));
        std::vector<argument> args;
        for (int i = 0; i < n; ++i) args.push_back(push_argument(in));
        const std::uint32_t before = clock_seconds();
        const outcome got = invoke(FUNCTIONS[f], n);
        check(f, args, got, before);
        if (got.ok) results_.push_back(got.text);
    }

   private:
    // Pushes one value of the kind that the input names and says what the module will see.
    argument push_argument(reader& in) {
        const unsigned kind = in.byte() % 17;
        switch (kind) {
            case 0:
                lua_pushnil(L_);
                break;
            case 1:
                lua_pushboolean(L_, 0);
                break;
            case 2:
                lua_pushboolean(L_, 1);
                break;
            case 3:
                lua_pushnumber(L_, in.raw<std::int32_t>());
                break;
            case 4:
                lua_pushnumber(L_, NUMBERS[in.byte() % std::size(NUMBERS)]);
                break;
            case 5:
                lua_pushnumber(L_, in.raw<double>());
                break;
            case 6:
                push_string(in.bytes(in.byte()));
                break;
            case 7: {
                const std::size_t length = LENGTHS[in.byte() % std::size(LENGTHS)];
                push_string(support::generated_bytes(length, in.byte()));
                break;
            }
            case 8: {
                // A cyphertext header of 0..17, 128 or 255 announced seed bytes, and a length
                // from two short of it to a few chunks past it.
                const unsigned h = in.byte() % 20;
                const std::size_t announced = h < 18 ? h : h == 18 ? 0x80 : 0xff;
                const unsigned d = in.byte();
                const long length = static_cast<long>(announced) + 1 + d % 40 - 2;
                std::string s =
                    support::generated_bytes(length > 0 ? static_cast<std::size_t>(length) : 0, d);
                if (!s.empty()) s[0] = static_cast<char>(announced);
                push_string(s);
                break;
            }
            case 9:
                push_string(results_.empty()
                                ? std::string()
                                : results_[results_.size() - 1 - in.byte() % results_.size()]);
                break;
            case 10:
                lua_newtable(L_);
                break;
            case 11:
                lua_pushvalue(L_, md5_);
                break;
            case 12:
                lua_getfield(L_, md5_, "sum");
                break;
            case 13:
                luaL_loadstring(L_, "return ...");
                break;
            case 14:
                lua_newuserdata(L_, 8);
                break;
            case 15:
                lua_pushlightuserdata(L_, this);
                break;
            default:
                lua_newthread(L_);
                break;
        }
        argument a;
        a.type = lua_type(L_, -1);
        if (a.is_string()) {
            // The string form of a copy, so that the argument itself stays a number.
            lua_pushvalue(L_, -1);
            std::size_t length;
            const char* bytes = lua_tolstring(L_, -1, &length);
            a.bytes.assign(bytes, length);
            lua_pop(L_, 1);
        }
        return a;
    }

    void push_string(const std::string& s) { fuzz::push_string(L_, s); }

    // Calls md5[name] on the n values on top of the stack and takes them off again.
    outcome invoke(const char* name, int n) {
        const int base = lua_gettop(L_) - n;
        lua_getfield(L_, md5_, name);
        lua_insert(L_, base + 1);
        const int status = lua_pcall(L_, n, LUA_MULTRET, 0);
        const int results = lua_gettop(L_) - base;
        if ((status != 0 && status != LUA_ERRRUN) || results != 1 ||
            lua_type(L_, -1) != LUA_TSTRING)
            fuzz::fail(std::string("md5.") + name + ": status " + std::to_string(status) + ", " +
                       std::to_string(results) + " values, the last a " + luaL_typename(L_, -1));
        std::size_t length;
        const char* bytes = lua_tolstring(L_, -1, &length);
        outcome got{status == 0, std::string(bytes, length)};
        lua_settop(L_, base);
        return got;
    }

    outcome call_with(const char* name, const std::vector<std::string>& args) {
        for (const std::string& s : args) push_string(s);
        return invoke(name, static_cast<int>(args.size()));
    }

    std::string type_error(const std::vector<argument>& args, int position) const {
        const int type =
            position <= static_cast<int>(args.size()) ? args[position - 1].type : LUA_TNONE;
        return bad_argument(position,
                            std::string("string expected, got ") + lua_typename(L_, type));
    }

    static std::string bad_argument(int position, const std::string& reason) {
        // Called from C, the function has no name for Lua to give.
        return "bad argument #" + std::to_string(position) + " to '?' (" + reason + ")";
    }

    // The error the call must raise, checks in the module's order, or "" when it must succeed.
    std::string expected_error(function f, const std::vector<argument>& args) const {
        const int n = static_cast<int>(args.size());
        const auto bad = [&](int position) {
            return position > n || !args[position - 1].is_string();
        };
        if (bad(1)) return type_error(args, 1);
        switch (f) {
            case SUM:
                return "";
            case EXOR:
                if (bad(2)) return type_error(args, 2);
                if (args[0].bytes.size() != args[1].bytes.size())
                    return bad_argument(2, "lengths must be equal");
                return "";
            case CRYPT:
                // With the message alone, the clock seed lands at 2 and 3 stays empty.
                if (n == 1) return type_error(args, 3);
                if (n >= 3 && bad(3)) return type_error(args, 3);
                if (n >= 3 && args[2].bytes.size() > MAX_SEED) return "seed too long (> 16)";
                break;
            case DECRYPT: {
                const std::string& text = args[0].bytes;
                if (text.empty() || static_cast<unsigned char>(text[0]) > MAX_SEED ||
                    text.size() < std::size_t{static_cast<unsigned char>(text[0])} + 1)
                    return bad_argument(1, "invalid cyphered string");
                break;
            }
        }
        if (bad(2)) return type_error(args, 2);
        if (args[1].bytes.size() > MAX_KEY) return "key too long (> 256)";
        return "";
    }

    static std::uint32_t clock_seconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

    // before: the clock just before the call, for the seed that crypt takes from it.
    void check(function f, const std::vector<argument>& args, const outcome& got,
               std::uint32_t before) {
        const auto failed = [&](const std::string& how) {
            fuzz::fail(std::string("md5.") + FUNCTIONS[f] + "(" + describe(L_, args) + ") " + how);
        };
        const auto quoted = [](const outcome& o) {
            return o.ok ? shown(o.text) : "the error \"" + o.text + "\"";
        };
        const std::string error = expected_error(f, args);
        if (!error.empty()) {
            if (got.ok || got.text != error)
                failed("gave " + quoted(got) + ", not \"" + error + "\"");
            return;
        }
        if (!got.ok) failed("raised \"" + got.text + "\"");
        const std::string& r = got.text;
        switch (f) {
            case SUM:
                if (r != oracle::md5(args[0].bytes.data(), args[0].bytes.size()))
                    failed("gave " + shown(r));
                break;
            case EXOR:
                if (r != oracle::exclusive_or(args[0].bytes, args[1].bytes))
                    failed("gave " + shown(r));
                break;
            case CRYPT: {
                const std::string& message = args[0].bytes;
                const std::size_t length = args.size() >= 3 ? args[2].bytes.size() : CLOCK_SEED;
                if (r.size() != 1 + length + message.size())
                    failed("gave " + std::to_string(r.size()) + " bytes");
                const std::string seed = r.substr(1, length);
                if (static_cast<unsigned char>(r[0]) != length ||
                    // A clock seed lies between the clock before and after the call.
                    (args.size() >= 3 ? seed != args[2].bytes
                                      : clock_seed(seed) - before > clock_seconds() - before) ||
                    r.compare(1 + length, std::string::npos,
                              oracle::cipher_body(message, args[1].bytes, seed, true)) != 0)
                    failed("gave " + shown(r));
                const outcome back = call_with("decrypt", {r, args[1].bytes});
                if (!back.ok || back.text != message)
                    failed("gave " + shown(r) + ", which decrypts to " + quoted(back));
                break;
            }
            case DECRYPT: {
                const std::string& text = args[0].bytes;
                const std::size_t length = static_cast<unsigned char>(text[0]);
                if (r != oracle::cipher_body(text.substr(1 + length), args[1].bytes,
                                             text.substr(1, length), false))
                    failed("gave " + shown(r));
                break;
            }
        }
    }

    lua_State* L_;
    int md5_ = 0;
    std::vector<std::string> results_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::run_in_new_state<harness>(data, size, MAX_CALLS);
}
