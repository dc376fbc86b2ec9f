-- Helpers shared by the Lua suites: hex, a pure-Lua XOR, pieces of a string, the known answers,
-- error capture, and the module's open function called with the md5 table's places set as a test
-- needs.
local support = {}

function support.hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

function support.unhex(h)
  return (h:gsub("%x%x", function(pair) return string.char(tonumber(pair, 16)) end))
end

local function xor_byte(x, y)
  local result, bit = 0, 1
  while x > 0 or y > 0 do
    if x % 2 ~= y % 2 then result = result + bit end
    x, y, bit = math.floor(x / 2), math.floor(y / 2), bit * 2
  end
  return result
end

-- Byte-wise XOR written without the module, as an independent check.
function support.xor(a, b)
  local out = {}
  for i = 1, #a do out[i] = string.char(xor_byte(a:byte(i), b:byte(i))) end
  return table.concat(out)
end

-- A string of n bytes that runs through every byte value, zero and 128..255 included.
function support.bytes(n, step, start)
  local out = {}
  for i = 1, n do out[i] = string.char(((start or 0) + (i - 1) * (step or 1)) % 256) end
  return table.concat(out)
end

-- tests/known_answers.txt, beside this file's directory (in a checkout and in the release alike).
local known_answers_file = (debug.getinfo(1, "S").source:match("^@(.*)[/\\]") or ".")
  .. "/../known_answers.txt"

local function known_answers_fault(line, what)
  error(("known_answers.txt:%d: %s"):format(line, what), 0)
end

-- The bytes of a value: the text between double quotes, or two hex digits a byte.
local function known_bytes(value, line)
  local text = value:match('^"(.*)"$')
  if text then return text end
  if #value % 2 ~= 0 or value:find("[^0-9a-f]") then
    known_answers_fault(line, "neither text nor hex: " .. value)
  end
  return support.unhex(value)
end

-- The cases of one Algorithm in tests/known_answers.txt (its format is written at its top), in
-- the file's order: each a table of its values by name, Input repeated as Repeat says.
function support.known_answers(algorithm)
  local file = assert(io.open(known_answers_file, "rb"))
  local text = file:read("*a")
  file:close()
  local cases, open, line_number = {}, {}, 0
  local function close()
    if open.Repeat then open.Input, open.Repeat = open.Input:rep(tonumber(open.Repeat)), nil end
    if open.Algorithm == algorithm then cases[#cases + 1] = open end
    open = {}
  end
  for line in (text .. "\n"):gmatch("(.-)\r?\n") do
    line_number = line_number + 1
    if line == "" then
      close()
    elseif line:sub(1, 1) ~= "#" then
      local name, value = line:match("^(.-) = (.*)$")
      if not name then known_answers_fault(line_number, "no ` = `: " .. line) end
      if name == "Algorithm" or name == "Repeat" then
        open[name] = value
      else
        open[name] = (open[name] or "") .. known_bytes(value, line_number)
      end
    end
  end
  close()
  assert(#cases > 0, "known_answers.txt: no " .. algorithm .. " case")
  return cases
end

-- The names of a table's fields, sorted.
function support.names(t)
  local names = {}
  for name in pairs(t) do names[#names + 1] = name end
  table.sort(names)
  return names
end

-- The type of an object as this host's errors name it after "got": Lua 5.3 and later by its
-- metatable's __name, Lua 5.1, LuaJIT and 5.2 as a userdata.
function support.got(object)
  if not jit and _VERSION >= "Lua 5.3" then return (tostring(object):match("^(.-):")) end
  return "userdata"
end

-- A name for a file of a test's own: os.tmpname's, but on Windows in the user's TEMP, where
-- Lua 5.1's os.tmpname names a file at the root of the drive.
local temporaries = 0
function support.temporary_name()
  local temp = package.config:sub(1, 1) == "\\" and os.getenv("TEMP")
  if not temp then return os.tmpname() end
  temporaries = temporaries + 1
  return string.format("%s\\zevadavo5-%d-%d", temp, os.time(), temporaries)
end

-- A seed and a key one byte past the cipher's limits of 16 and 256 bytes.
support.long_seed, support.long_key = ("s"):rep(17), ("k"):rep(257)

-- An error's text without the position of the calling code.
function support.message(err)
  return (tostring(err):gsub("^[^:]*:%d+: ", ""))
end

-- The error text of a call that must fail, without the position of the calling code.
function support.error_of(f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, "the call did not fail")
  return support.message(err)
end

-- s cut into pieces whose lengths run through sizes again and again, empty pieces included; the
-- last piece takes what is left. With no sizes, s is one piece (none when it is empty).
function support.pieces(s, sizes)
  local out, at, i = {}, 1, 0
  if #sizes == 0 then return #s > 0 and { s } or {} end
  while at <= #s do
    i = i % #sizes + 1
    out[#out + 1] = s:sub(at, at + sizes[i] - 1)
    at = at + sizes[i]
  end
  return out
end

-- One test (busted's it, from the suite's own environment) for each case { label, f, args,
-- message }: f(args) must fail with that message. A trailing nil argument is counted by args.n.
function support.error_cases(it, cases)
  local unpack, assert = unpack or table.unpack, require "luassert"
  for _, case in ipairs(cases) do
    it(case[1], function()
      local f, args = case[2], case[3]
      assert.equal(case[4], support.error_of(function() return f(unpack(args, 1, args.n or #args)) end))
    end)
  end
end

-- The file of a native module on package.cpath: zevadavo5's, or the one named.
function support.module_path(name)
  local file_name = (name or "zevadavo5"):gsub("%.", "/")
  for template in package.cpath:gmatch("[^;]+") do
    local path = template:gsub("%?", file_name)
    local file = io.open(path, "rb")
    if file then
      file:close()
      return path
    end
  end
  error((name or "zevadavo5") .. " not found on package.cpath")
end

-- The module's open function itself, to be called again outside require.
function support.open_function()
  return assert(package.loadlib(support.module_path(), "luaopen_zevadavo5"))
end

-- Runs the open function with package.loaded.md5 and the global md5 set as given, and returns
-- its result, or its error, with both places as it left them; then puts both back as they were.
function support.open_with(loaded, global)
  local open = support.open_function()
  local saved_loaded, saved_global = package.loaded["md5"], _G.md5
  package.loaded["md5"], _G.md5 = loaded, global
  local ok, result = pcall(open, "zevadavo5")
  local after_loaded, after_global = package.loaded["md5"], _G.md5
  package.loaded["md5"], _G.md5 = saved_loaded, saved_global
  return ok, result, after_loaded, after_global
end

return support
