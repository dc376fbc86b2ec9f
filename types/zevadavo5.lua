---@meta zevadavo5
-- Types of require "zevadavo5" for lua-language-server: add this directory (types/) to
-- workspace.library.

---MD5 digest and a small MD5-based stream cipher. `require "zevadavo5"` returns this table and
---also sets it as the global `md5` and as `package.loaded["md5"]`. Every argument and result is a
---string of raw bytes; a number is taken in the host's string form (`10/2` is "5" on Lua 5.1, 5.2
---and LuaJIT, "5.0" on Lua 5.3, 5.4 and 5.5).
---@class zevadavo5
md5 = {}

---The RFC 1321 MD5 digest of `message`, as 16 raw bytes (not hex).
---@nodiscard
---@param message string|number
---@return string digest
function md5.sum(message) end

---The byte-wise XOR of `a` and `b`, which must be of equal length.
---@nodiscard
---@param a string|number
---@param b string|number
---@return string xor as long as `a` and `b`
function md5.exor(a, b) end

---`message` encrypted under `key`, with `seed` in clear at the front. Without a seed, 4 bytes of
---the clock; an explicit `nil` seed is an error.
---@overload fun(message: string|number, key: string|number): string
---@nodiscard
---@param message string|number
---@param key string|number 0 to 256 bytes
---@param seed string|number 0 to 16 bytes
---@return string cyphertext 1 + seed length + message length bytes
function md5.crypt(message, key, seed) end

---The message back from a cyphertext that `md5.crypt` made under `key`. A wrong key gives a wrong
---message of the right length, without an error.
---@nodiscard
---@param cyphertext string|number
---@param key string|number 0 to 256 bytes
---@return string message
function md5.decrypt(cyphertext, key) end

return md5
