-- The data that stream.digest and stream.hmac take at once: each constructor gives what the same
-- constructor without it gives after update with the same arguments.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local unpack = unpack or table.unpack

local function digest(...) local r = stream.digest(...) return r end
local function hmac(...) local r = stream.hmac(...) return r end

-- Each constructor, its arguments after any key.
local kinds = {
  digest = function(...) return stream.digest(...) end,
  hmac = function(...) return stream.hmac("a key", ...) end,
  ["hmac with a long key"] = function(...) return stream.hmac(support.bytes(100, 3), ...) end,
}

-- What make(...) gives, and what make() gives after update(...).
local function same(make, ...)
  return make():update(...):digest(), make(...):digest()
end

describe("the data a constructor takes", function()
  it("is taken as update takes it, for every i and j in -20..20 of a 16-byte string", function()
    local s = support.bytes(16, 17, 3)
    for name, make in pairs(kinds) do
      for i = -20, 20 do
        for j = -20, 20 do
          local expected, got = same(make, s, i, j)
          assert.equal(expected, got, name .. " " .. i .. ", " .. j)
        end
        local expected, got = same(make, s, i)
        assert.equal(expected, got, name .. " " .. i)
      end
    end
  end)

  it("is taken around the block edges, numbers in their string form, nil for i or j", function()
    local s = support.bytes(300, 13, 1)
    for name, make in pairs(kinds) do
      for _, args in ipairs { { s }, { s, 56, 64 }, { s, 2, 129 }, { s, -65 }, { s, nil, 70 },
                              { s, 10, nil }, { 12.5 }, { "" } } do
        for n = #args, 3 do
          local expected, got = same(make, unpack(args, 1, n))
          assert.equal(expected, got, name .. ", " .. n .. " arguments")
        end
      end
    end
  end)

  it("is nothing when absent or nil, and the object goes on, copies and resets as before", function()
    for name, make in pairs(kinds) do
      local empty = make():digest()
      assert.equal(empty, make(nil):digest(), name)
      assert.equal(empty, make(nil, nil, nil):digest(), name)
      local o = make("ab")
      local c = o:copy()
      assert.equal(make("abc"):digest(), o:update("c"):digest(), name)
      assert.equal(make("ab"):digest(), c:digest(), name)
      assert.equal(empty, o:reset():digest(), name)
    end
    assert.equal(md5.sum("abc"), stream.digest("abc"):digest())
    assert.equal("80070713463e7749b90c2dc24911e275",
                 stream.hmac("key", "The quick brown fox jumps over the lazy dog"):hexdigest())
  end)

  support.error_cases(it, {
    { "a table", digest, { {} }, "bad argument #1 to 'digest' (string expected, got table)" },
    { "i without the string", digest, { nil, 2, n = 2 },
      "bad argument #1 to 'digest' (string expected, got nil)" },
    { "a table for i", digest, { "abc", {} }, "bad argument #2 to 'digest' (number expected, got table)" },
    { "a boolean after the key", hmac, { "k", true },
      "bad argument #2 to 'hmac' (string expected, got boolean)" },
    { "a word for j", hmac, { "k", "abc", 1, "x" }, "bad argument #4 to 'hmac' (number expected, got string)" },
    { "the key first", hmac, { {}, {} }, "bad argument #1 to 'hmac' (string expected, got table)" },
  })
end)
