-- Helpers shared by the Lua suites: hex, a pure-Lua XOR, pieces of a string, error capture and
-- the modules' paths.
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

-- The error text of a call that must fail, without the position of the calling code.
function support.error_of(f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, "the call did not fail")
  return (tostring(err):gsub("^[^:]*:%d+: ", ""))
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

-- The file that require takes for a native module (zevadavo5 by default): the first on
-- package.cpath.
function support.module_path(name)
  name = name or "zevadavo5"
  for template in package.cpath:gmatch("[^;]+") do
    local path = template:gsub("%?", (name:gsub("%.", "/")))
    local file = io.open(path, "rb")
    if file then
      file:close()
      return path
    end
  end
  error(name .. " not found on package.cpath")
end

return support
