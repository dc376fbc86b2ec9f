-- Helpers shared by the Lua suites: hex, a pure-Lua XOR, error capture and the module's path.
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

function support.module_path()
  for template in package.cpath:gmatch("[^;]+") do
    local path = template:gsub("%?", "zevadavo5")
    local file = io.open(path, "rb")
    if file then
      file:close()
      return path
    end
  end
  error("zevadavo5 not found on package.cpath")
end

return support
