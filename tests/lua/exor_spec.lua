local support = require "support"
local md5 = require "zevadavo5"

describe("md5.exor", function()
  it("combines equal-length strings byte by byte", function()
    assert.equal("", md5.exor("", ""))
    assert.equal("\0\0\0", md5.exor("abc", "abc"))
    assert.equal("\255\0\128", md5.exor("\15\0\200", "\240\0\72"))
  end)

  it("matches an independent XOR over a long input", function()
    -- Every byte value in both inputs.
    local n = 3 * 16384 + 77
    local a, b = support.bytes(n, 1, 0), support.bytes(n, 7, 128)
    local result = md5.exor(a, b)
    assert.equal(n, #result)
    assert.equal(support.xor(a, b), result)
    assert.equal(result, md5.exor(b, a))
    assert.equal(a, md5.exor(result, b))
    assert.equal(("\0"):rep(n), md5.exor(a, a))
  end)

  it("matches an independent XOR at lengths around where results move out of the frame", function()
    for _, n in ipairs({ 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 4095, 4096, 4097, 8191, 8192, 8193 }) do
      local a, b = support.bytes(n, 3, 5), support.bytes(n, 11, 200)
      assert.equal(support.xor(a, b), md5.exor(a, b), "length " .. n)
    end
  end)

  -- Not a tail call, so that every host can name the function.
  local function exor(...) local r = md5.exor(...) return r end

  it("rejects unequal lengths at argument 2", function()
    assert.equal("bad argument #2 to 'exor' (lengths must be equal)", support.error_of(exor, "abc", "ab"))
    assert.equal("bad argument #2 to 'exor' (lengths must be equal)", support.error_of(exor, "", "a"))
  end)

  it("reports a bad argument 1 before anything about argument 2", function()
    assert.equal("bad argument #1 to 'exor' (string expected, got table)", support.error_of(exor, {}, "ab"))
    assert.equal("bad argument #2 to 'exor' (string expected, got table)", support.error_of(exor, "ab", {}))
  end)
end)
