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
end)
