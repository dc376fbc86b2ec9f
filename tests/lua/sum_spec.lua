local support = require "support"
local md5 = require "zevadavo5"
local hex = support.hex

describe("md5.sum", function()
  it("gives the known digests (RFC 1321's test suite) as 16 raw bytes", function()
    for _, case in ipairs(support.known_answers("MD5")) do
      local digest = md5.sum(case.Input)
      assert.equal(16, #digest)
      assert.equal(hex(case.Output), hex(digest))
    end
  end)

  it("digests zero bytes and bytes above 127 at every block edge", function()
    -- Reference digests from an independent MD5 over the same bytes.
    local cases = {
      { 1, "93b885adfe0da089cdf634904fd59f71" },
      { 55, "94547360afd92a27850d16e32d14c445" },
      { 56, "d8b26c30e907ae405b581a02e8a976e1" },
      { 63, "95ed95025fc61e86816e873b2a15614b" },
      { 64, "543faeacda37eef7bf1d36b5b1e602c3" },
      { 65, "30b3b7bb110de0c3f8f5054f841bf029" },
      { 300, "5758f2585a80c51cab9140ddc8efce02" },
    }
    for _, case in ipairs(cases) do
      assert.equal(case[2], hex(md5.sum(support.bytes(case[1], 131, 0))), "length " .. case[1])
    end
  end)

  it("digests the bytes behind a zero byte", function()
    assert.are_not.equal(md5.sum("a"), md5.sum("a\0"))
    assert.are_not.equal(md5.sum("a\0b"), md5.sum("a\0c"))
  end)
end)
