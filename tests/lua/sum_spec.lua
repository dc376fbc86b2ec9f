local support = require "support"
local md5 = require "zevadavo5"
local hex = support.hex

describe("md5.sum", function()
  it("gives the digests of RFC 1321's test suite as 16 raw bytes", function()
    local cases = {
      { "", "d41d8cd98f00b204e9800998ecf8427e" },
      { "a", "0cc175b9c0f1b6a831c399e269772661" },
      { "abc", "900150983cd24fb0d6963f7d28e17f72" },
      { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
      { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
      { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
        "d174ab98d277d9f5a5611c2c9f419d9f" },
      { ("1234567890"):rep(8), "57edf4a22be3c955ac49da2e2107b67a" },
      { ("a"):rep(1000000), "7707d6ae4e027c70eea2a935c2296f21" },
    }
    for _, case in ipairs(cases) do
      local digest = md5.sum(case[1])
      assert.equal(16, #digest)
      assert.equal(case[2], hex(digest))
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
