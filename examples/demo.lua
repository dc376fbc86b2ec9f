-- A first look at the module: digests in hex and a byte-wise XOR.
local md5 = require "zevadavo5"

local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

for _, message in ipairs { "", "abc", "message digest", "The quick brown fox jumps over the lazy dog" } do
  print(string.format("md5(%q) = %s", message, hex(md5.sum(message))))
end

local a, b = "secret", "\1\2\3\4\5\6"
print(string.format("exor(%q, %s) = %s", a, hex(b), hex(md5.exor(a, b))))
print(string.format("exor twice gives back %q", md5.exor(md5.exor(a, b), b)))
