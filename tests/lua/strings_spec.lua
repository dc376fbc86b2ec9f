-- zevadavo5.stream's functions of strings: hex against string.format's, the digests of sums in
-- hex, compare_digest against ==, and the version.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

local function hex(...) local r = stream.hex(...) return r end
local function sums(...) local r = stream.sums(...) return r end
local function compare_digest(...) local r = stream.compare_digest(...) return r end

describe("zevadavo5.stream.hex", function()
  it("gives string.format's two lowercase digits for every byte value", function()
    for b = 0, 255 do assert.equal(("%02x"):format(b), stream.hex(string.char(b))) end
    for _, n in ipairs { 0, 1, 15, 16, 17, 256, 2047, 2048, 2049, 100000 } do
      local s = support.bytes(n, 37, n)
      assert.equal(support.hex(s), stream.hex(s), n .. " bytes")
    end
  end)

  it("takes a number in its string form", function()
    assert.equal(support.hex(tostring(12.5)), stream.hex(12.5))
  end)

  support.error_cases(it, {
    { "no string", hex, {}, "bad argument #1 to 'hex' (string expected, got no value)" },
    { "a table", hex, { {} }, "bad argument #1 to 'hex' (string expected, got table)" },
  })
end)

describe("zevadavo5.stream.sums with \"hex\"", function()
  it("gives each digest as the hex of md5.sum's, in order; nil gives the raw bytes", function()
    local messages = { "", "abc", 12 }
    for n = 1, 100 do messages[#messages + 1] = support.bytes(n * 7, 3, n) end
    local digests = stream.sums(messages, "hex")
    assert.equal(#messages, #digests)
    for i, m in ipairs(messages) do assert.equal(support.hex(md5.sum(m)), digests[i], "message " .. i) end
    assert.same(stream.sums(messages), stream.sums(messages, nil))
    assert.same({}, stream.sums({}, "hex"))
  end)

  support.error_cases(it, {
    { "another word", sums, { { "a" }, "HEX" }, "bad argument #2 to 'sums' (invalid option 'HEX')" },
    -- Compared with its length: Lua's own message stops at the zero.
    { "the word and a zero", sums, { { "a" }, "hex\0" },
      "bad argument #2 to 'sums' (invalid option 'hex')" },
    { "the word and more", sums, { { "a" }, "hex\0x" },
      "bad argument #2 to 'sums' (invalid option 'hex')" },
    { "a table for the form", sums, { { "a" }, {} },
      "bad argument #2 to 'sums' (string expected, got table)" },
    { "the form before the elements", sums, { { {} }, "raw" },
      "bad argument #2 to 'sums' (invalid option 'raw')" },
  })
end)

describe("zevadavo5.stream.compare_digest", function()
  -- s with its byte at `at` changed in every bit.
  local function changed(s, at)
    return s:sub(1, at - 1) .. string.char(255 - s:byte(at)) .. s:sub(at + 1)
  end

  it("is true for equal strings of every length from 0 to 64", function()
    for n = 0, 64 do
      local s = support.bytes(n, 29, n)
      assert.is_true(stream.compare_digest(s, s), n)
      assert.is_true(stream.compare_digest(s, s:sub(1, n) .. ""), n)
    end
  end)

  it("is false for a difference at every position of every length from 1 to 64", function()
    for n = 1, 64 do
      local s = support.bytes(n, 29, n)
      for at = 1, n do
        assert.is_false(stream.compare_digest(s, changed(s, at)), n .. " bytes, at " .. at)
        assert.is_false(stream.compare_digest(changed(s, at), s), n .. " bytes, at " .. at)
        local one_bit = s:sub(1, at - 1) .. string.char((s:byte(at) + 128) % 256) .. s:sub(at + 1)
        assert.is_false(stream.compare_digest(s, one_bit), n .. " bytes, bit 7 at " .. at)
      end
    end
  end)

  it("is false for strings of different lengths, a prefix too", function()
    for n = 0, 64 do
      local s = support.bytes(n, 29, n)
      assert.is_false(stream.compare_digest(s, s .. "\0"), n)
      assert.is_false(stream.compare_digest(s .. "x", s), n)
    end
    assert.is_false(stream.compare_digest("", ("\0"):rep(16)))
  end)

  it("checks an HMAC, and takes a number in its string form", function()
    local mac = stream.hmac("key", "message"):hexdigest()
    assert.is_true(stream.compare_digest(mac, stream.hmac("key"):update("message"):hexdigest()))
    assert.is_false(stream.compare_digest(mac, stream.hmac("key", "messagE"):hexdigest()))
    assert.is_true(stream.compare_digest(12, "12"))
  end)

  support.error_cases(it, {
    { "one string", compare_digest, { "a" },
      "bad argument #2 to 'compare_digest' (string expected, got no value)" },
    { "a table first", compare_digest, { {}, "a" },
      "bad argument #1 to 'compare_digest' (string expected, got table)" },
    { "nil second", compare_digest, { "a", nil, n = 2 },
      "bad argument #2 to 'compare_digest' (string expected, got nil)" },
  })
end)

describe("zevadavo5.stream._VERSION", function()
  it("is the project's version from CMakeLists.txt", function()
    local root = debug.getinfo(1, "S").source:match("^@(.*)[/\\]") .. "/../../"
    local cmake = assert(io.open(root .. "CMakeLists.txt")):read("*a")
    local version = assert(cmake:match("\nproject%(zevadavo5 VERSION ([%d.]+)"))
    assert.equal("zevadavo5 " .. version, stream._VERSION)
  end)
end)
