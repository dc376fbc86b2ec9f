---@meta zevadavo5.stream
-- Types of require "zevadavo5.stream" for lua-language-server.

---Objects that take their input in pieces, in constant memory; their results joined are what the
---one-shot functions of `zevadavo5` give over the whole input. Sets no global.
---@class zevadavo5.stream
local stream = {}

---A digest of all the pieces given to it: `md5.sum` of their concatenation.
---@class zevadavo5.digest
local digest = {}

---An encryptor: its outputs joined are `md5.crypt` of the pieces' concatenation.
---@class zevadavo5.encryptor
local encryptor = {}

---A decryptor: its outputs joined are `md5.decrypt` of the pieces' concatenation.
---@class zevadavo5.decryptor
local decryptor = {}

---A new digest, of nothing yet.
---@return zevadavo5.digest
function stream.digest() end

---A new encryptor under `key`. Without a seed (absent or `nil`), 16 random bytes from the
---operating system.
---@param key string|number 0 to 256 bytes
---@param seed? string|number 0 to 16 bytes
---@return zevadavo5.encryptor
function stream.encryptor(key, seed) end

---A new decryptor under `key`.
---@param key string|number 0 to 256 bytes
---@return zevadavo5.decryptor
function stream.decryptor(key) end

---Takes `piece`.
---@param piece string|number
---@return zevadavo5.digest self
function digest:update(piece) end

---The 16 raw bytes of `md5.sum` of all given so far; the digest goes on as before.
---@return string digest
function digest:digest() end

---The same as `digest()`, as 32 lowercase hex digits.
---@return string hex
function digest:hexdigest() end

---A new digest, independent of this one, in the same state.
---@return zevadavo5.digest
function digest:copy() end

---Back to a digest of nothing.
---@return zevadavo5.digest self
function digest:reset() end

---The cyphertext of `piece`, as long as it; the first call's output begins with the header.
---@param piece string|number
---@return string cyphertext
function encryptor:update(piece) end

---What is still owed: the header if no update came, else `""`. The encryptor is then finished.
---@return string cyphertext
function encryptor:finish() end

---The plaintext of every body byte given so far; the header may come split over several calls.
---@param piece string|number
---@return string message
function decryptor:update(piece) end

---`""`, once the header is complete; the decryptor is then finished.
---@return string message
function decryptor:finish() end

return stream
