-- The calling frame shared by every function: argument types, numbers and result count.
local support = require "support"
local md5 = require "zevadavo5"
local unpack = unpack or table.unpack

-- For each function, a valid call; every argument position is replaced in turn by a bad value.
-- The calls name their field and are no tail calls, so that Lua can name the function.
local valid_calls = {
  { name = "sum", args = { "abc" }, call = function(...) local r = md5.sum(...) return r end },
  { name = "exor", args = { "ab", "cd" }, call = function(...) local r = md5.exor(...) return r end },
  { name = "crypt", args = { "msg", "key", "seed" }, call = function(...) local r = md5.crypt(...) return r end,
    seed_from_clock = true },
  { name = "decrypt", args = { "\0ab", "key" }, call = function(...) local r = md5.decrypt(...) return r end },
}

local bad_values = {
  { value = nil, type = "nil" },
  { value = true, type = "boolean" },
  { value = {}, type = "table" },
  { value = print, type = "function" },
  { value = coroutine.create(function() end), type = "thread" },
}

local function call(case, args, n)
  return function() return case.call(unpack(args, 1, n)) end
end

describe("argument checks", function()
  for _, case in ipairs(valid_calls) do
    local arity = #case.args
    for position = 1, arity do
      for _, bad in ipairs(bad_values) do
        it(case.name .. " rejects a " .. bad.type .. " at argument " .. position, function()
          local args = { unpack(case.args) }
          args[position] = bad.value
          assert.equal(
            ("bad argument #%d to '%s' (string expected, got %s)"):format(position, case.name, bad.type),
            support.error_of(call(case, args, arity)))
        end)
      end
      -- A missing seed of crypt is taken from the clock; its own tests cover what follows.
      if not (case.seed_from_clock and position > 1) then
      it(case.name .. " rejects a missing argument " .. position, function()
        assert.equal(
          ("bad argument #%d to '%s' (string expected, got no value)"):format(position, case.name),
          support.error_of(call(case, case.args, position - 1)))
      end)
      end
    end

    it(case.name .. " returns one value and ignores extra arguments", function()
      local args = { unpack(case.args) }
      local expected = md5[case.name](unpack(args))
      args[arity + 1], args[arity + 2] = "extra", {}
      local results = { md5[case.name](unpack(args, 1, arity + 2)) }
      assert.equal(1, select("#", md5[case.name](unpack(args, 1, arity + 2))))
      assert.equal(expected, results[1])
    end)
  end

  it("takes numbers in their string form", function()
    assert.equal(md5.sum("10"), md5.sum(10))
    assert.equal(md5.sum("123"), md5.sum(123))
    assert.equal(md5.sum(tostring(1.5)), md5.sum(1.5))
    assert.equal("\3", md5.exor(1, 2))
  end)

  -- The module writes a number's form itself: it must be the host's own, for every kind of number
  -- (Lua 5.3 and later's integers and the ".0" of their integral floats, Lua 5.5's longer forms
  -- where 14 digits do not read back, LuaJIT's words for infinities and NaN), and under a locale
  -- whose decimal point is a comma, where the system has one.
  it("writes every number as the host's tostring does", function()
    local stream = require "zevadavo5.stream"
    local numbers = { 0, -0.0, 1, -1, 0.1, -0.1, 1 / 3, 2 / 3, 0.1 + 0.2, 1e14, 1e15, 1e16, 1e17,
      99999999999999.9, 123456.789e3, 2 ^ 31, -2 ^ 31, 2 ^ 32, 2 ^ 53, 2 ^ 53 + 1, 2 ^ 63, -2 ^ 63,
      2 ^ 64, 1e100, 1e308, 1.7976931348623157e308, 1e-5, 1e-300, 2.5e-310, 5e-324, 100, 100.0,
      -100.0, 3.14159265358979, 123456789012345678, 1 / 0, -1 / 0, 0 / 0, -(0 / 0) }
    if math.type then
      for _, n in ipairs { math.maxinteger, math.mininteger, math.maxinteger + 0.0, -0, math.tointeger(2 ^ 53) } do
        numbers[#numbers + 1] = n
      end
    end
    -- And numbers at random over the whole range: any bits where the host can read them
    -- (string.unpack), else a 53-bit mantissa at any binary exponent; decimals of a few digits.
    math.randomseed(31)
    for _ = 1, 2000 do
      numbers[#numbers + 1] = string.unpack and string.unpack("<d", string.char(
        math.random(0, 255), math.random(0, 255), math.random(0, 255), math.random(0, 255),
        math.random(0, 255), math.random(0, 255), math.random(0, 255), math.random(0, 255)))
        or (math.random(0, 2 ^ 26 - 1) * 2 ^ 27 + math.random(0, 2 ^ 27 - 1)) * 2 ^ math.random(-1126, 971)
      numbers[#numbers + 1] = math.random(-10 ^ 7, 10 ^ 7) / 10 ^ math.random(0, 9)
    end
    local function check()
      for i, n in ipairs(numbers) do
        assert.equal(tostring(n), support.unhex(stream.hex(n)), "number " .. i)
        assert.equal(md5.sum(tostring(n)), md5.sum(n), "number " .. i)
      end
    end
    check()
    local saved = os.setlocale(nil, "numeric")
    for _, name in ipairs { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" } do
      if os.setlocale(name, "numeric") then
        local ok, err = pcall(check)
        os.setlocale(saved, "numeric")
        assert(ok, err)
        break
      end
    end
  end)
end)
