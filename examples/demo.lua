-- A first look at the module: digests in hex, a byte-wise XOR and the cipher.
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

-- A given seed makes the cyphertext repeatable; without one, md5.crypt takes 4 clock bytes.
local message, key, seed = "a message", "a key", "seed"
local text = md5.crypt(message, key, seed)
local header = text:sub(1, 1 + #seed)
print(string.format("crypt(%q, %q, %q) = %s", message, key, seed, hex(text)))
print(string.format("  header %s: the seed length %d, then the seed %q in clear",
  hex(header), #seed, seed))
print(string.format("  body   %s: as long as the message", hex(text:sub(#header + 1))))
print(string.format("decrypt with %q gives back %q", key, md5.decrypt(text, key)))
-- Nothing checks the key: a wrong one gives garbage of the right length, not an error.
local wrong = md5.decrypt(text, "a wrong key")
print(string.format("decrypt with a wrong key gives %s: %d bytes, no error",
  hex(wrong), #wrong))
