// What the test hosts share: a Lua state that loads the built module through require, and
// calls of its functions under lua_pcall.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::exit(1);
}

inline void* plain_allocate(void*, void* block, std::size_t, std::size_t new_size) {
    if (new_size != 0) return std::realloc(block, new_size);
    std::free(block);
    return nullptr;
}

// A state on the given allocator. Lua 5.5 takes the seed of its string hashes too: a fixed one,
// so that a run allocates the same each time and every state traverses a table in one order (an
// argument error names the function as found in package.loaded).
inline lua_State* new_state(lua_Alloc allocate = plain_allocate, void* ud = nullptr) {
#if LUA_VERSION_NUM >= 505
    return lua_newstate(allocate, ud, 0);
#else
    return lua_newstate(allocate, ud);
#endif
}

// Opens the standard libraries and requires "zevadavo5" through the given package.cpath.
inline void open_module(lua_State* L, const char* cpath) {
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_pushstring(L, cpath);
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "zevadavo5");
    if (lua_pcall(L, 1, 0, 0) != 0) fail(std::string("require: ") + lua_tostring(L, -1));
}

// zevadavo5.stream driven as functions of strings, in the host's global table `pieces`: each
// cuts its input into pieces of `size` bytes, feeds them to one object and returns all that the
// object gave, joined. An update or finish that fails leaves its object as it was, so each is
// made once more after a failure, and must then give what it would have given.
inline void open_pieces(lua_State* L) {
    static const char chunk[] = R"(
local stream = require "zevadavo5.stream"
local function again(object, method, ...)
  local ok, out = pcall(object[method], object, ...)
  if ok then return out end
  return object[method](object, ...)
end
local function run(object, input, size)
  local out = {}
  for at = 1, #input, size do out[#out + 1] = again(object, "update", input:sub(at, at + size - 1)) end
  out[#out + 1] = again(object, "finish")
  return table.concat(out)
end
pieces = {
  digest = function(message, size)
    local d = stream.digest()
    for at = 1, #message, size do again(d, "update", message:sub(at, at + size - 1)) end
    return d:copy():digest() .. d:hexdigest()
  end,
  crypt = function(message, key, size, seed) return run(stream.encryptor(key, seed), message, size) end,
  decrypt = function(cyphertext, key, size) return run(stream.decryptor(key), cyphertext, size) end,
  hmac = function(message, key, size)
    local h = stream.hmac(key)
    for at = 1, #message, size do again(h, "update", message, at, at + size - 1) end
    return h:copy():digest() .. h:hexdigest()
  end,
  -- The message cut into messages of `size` bytes, after a number.
  sums = function(message, size)
    local list = { 12.5 }
    for at = 1, #message, size do list[#list + 1] = message:sub(at, at + size - 1) end
    return table.concat(stream.sums(list)) .. table.concat(stream.sums(list, "hex"))
  end,
  hex = stream.hex,
  -- A digest and an HMAC made with data, a range of the message.
  made_with = function(message, key, i)
    return stream.digest(message, i, -i):hexdigest() .. stream.hmac(key, message, i):hexdigest()
  end,
  -- Digests that have taken prefixes of several lengths, each given a piece of `size` bytes: a
  -- failed call must leave every digest as it was, and is then made once more.
  update_each = function(message, size)
    local digests, list, before = {}, {}, {}
    for at = 1, #message, size do
      local d = stream.digest():update(message, at, at + at % 70)
      digests[#digests + 1], list[#list + 1], before[#before + 1] = d, message:sub(at, at + size - 1), d:digest()
    end
    if not pcall(stream.update_each, digests, list) then
      for i, d in ipairs(digests) do
        if d:digest() ~= before[i] then return "digest " .. i .. " advanced by a failed call" end
      end
      stream.update_each(digests, list)
    end
    local out = {}
    for i, d in ipairs(digests) do out[i] = d:hexdigest() end
    return table.concat(out)
  end,
  -- A digest and an HMAC given the file through update_file: a failed call must leave each as
  -- it was, and is then made once more from the start of the file.
  update_file = function(name)
    local file, out = assert(io.open(name, "rb")), {}
    for _, object in ipairs { stream.digest("x"), stream.hmac("k") } do
      local before = object:digest()
      if not pcall(object.update_file, object, file) then
        if object:digest() ~= before then return "advanced by a failed call" end
        file:seek("set", 0)
        assert(object:update_file(file))
      end
      out[#out + 1] = object:hexdigest()
      file:seek("set", 0)
    end
    file:close()
    return table.concat(out)
  end,
  -- The file's digests by name `count` times after a missing one, in hex.
  file_sums = function(name, count)
    local names = { name .. ".missing" }
    for i = 2, count do names[i] = name end
    local digests, failures = stream.file_sums(names, "hex")
    return tostring(digests[1]) .. failures[1] .. table.concat(digests, "", 2)
  end,
}
)";
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        fail(std::string("pieces: ") + lua_tostring(L, -1));
}

inline std::string to_string(lua_State* L, int index) {
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    return bytes ? std::string(bytes, length) : std::string();
}

// An argument of a call: a string, a number, or absent once the list ends.
struct value {
    enum kind { string, number } kind;
    std::string bytes;
    double x;
    static value of(std::string s) { return {string, std::move(s), 0}; }
    static value num(double x) { return {number, {}, x}; }
};

inline void push(lua_State* L, const value& v) {
    if (v.kind == value::number)
        lua_pushnumber(L, v.x);
    else
        lua_pushlstring(L, v.bytes.data(), v.bytes.size());
}

// Pushes md5[name], or for "table.name" that global table's field, and then the arguments;
// returns how many arguments were pushed.
template <class Args>
int push_call(lua_State* L, const std::string& name, const Args& args) {
    const std::size_t dot = name.find('.');
    lua_getglobal(L, dot == std::string::npos ? "md5" : name.substr(0, dot).c_str());
    lua_getfield(L, -1, name.c_str() + (dot == std::string::npos ? 0 : dot + 1));
    lua_remove(L, -2);
    for (const value& v : args) push(L, v);
    return static_cast<int>(args.size());
}

}  // namespace host
