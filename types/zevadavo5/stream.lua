---@meta zevadavo5.stream
-- Types of require "zevadavo5.stream" for lua-language-server.

---Objects that take their input in pieces, in constant memory; their results joined are what the
---one-shot functions of `zevadavo5` give over the whole input; and many digests at once, side by
---side in lanes. Sets no global.
---@class zevadavo5.stream
local stream = {}

---"zevadavo5 VERSION", the version of the modules.
---@type string
stream._VERSION = "zevadavo5 VERSION"

---A digest of all the pieces given to it: `md5.sum` of their concatenation.
---@class zevadavo5.digest
local digest = {}

---An RFC 2104 HMAC-MD5 of all the pieces given to it, under the key it was made with.
---@class zevadavo5.hmac
local hmac = {}

---An encryptor: its outputs joined are `md5.crypt` of the pieces' concatenation.
---@class zevadavo5.encryptor
local encryptor = {}

---A decryptor: its outputs joined are `md5.decrypt` of the pieces' concatenation.
---@class zevadavo5.decryptor
local decryptor = {}

---A new digest, having taken `s` (or `s:sub(i, j)`) as `update` takes it; of nothing when `s` is
---absent or nil.
---@nodiscard
---@param s? string|number
---@param i? integer the first byte of `s:sub(i, j)` taken, 1 when absent or nil
---@param j? integer the last, -1 when absent or nil
---@return zevadavo5.digest
function stream.digest(s, i, j) end

---A new HMAC-MD5 under `key`, of any length (longer than 64 bytes: hashed first), having taken
---`s` (or `s:sub(i, j)`) as `update` takes it.
---@nodiscard
---@param key string|number
---@param s? string|number
---@param i? integer the first byte of `s:sub(i, j)` taken, 1 when absent or nil
---@param j? integer the last, -1 when absent or nil
---@return zevadavo5.hmac
function stream.hmac(key, s, i, j) end

---A new array of the digests of `messages[1..#messages]` (`#` as the host computes it), in order,
---computed in lanes: 16 raw bytes each, or 32 lowercase hex digits with "hex".
---@nodiscard
---@param messages (string|number)[]
---@param form? "hex"
---@return string[] digests
function stream.sums(messages, form) end

---The same as `digests[i]:update(pieces[i])` for i = 1..#digests, in order, computed in lanes;
---both arrays of the same length. Returns nothing.
---@param digests zevadavo5.digest[]
---@param pieces (string|number)[]
function stream.update_each(digests, pieces) end

---The digests of the files named by `names[1..#names]`, opened in binary mode and read in C, in
---lanes, at most as many open at once as there are lanes: 16 raw bytes each, or 32 lowercase hex
---digits with "hex". A file that cannot be opened or read gives `false` in its place, and its
---message ("NAME: REASON", as io.open words it) at the same index of the second table, which is
---empty when none failed.
---@nodiscard
---@param names (string|number)[]
---@param form? "hex"
---@return (string|false)[] digests
---@return table<integer, string> failures
function stream.file_sums(names, form) end

---The lowercase hex digits of `s`, two a byte.
---@nodiscard
---@param s string|number
---@return string hex
function stream.hex(s) end

---Whether `a` and `b` are equal, in a time that depends on their length alone, not on where they
---differ: for checking a digest or an HMAC given against the one computed. Strings of different
---lengths are not equal.
---@nodiscard
---@param a string|number
---@param b string|number
---@return boolean equal
function stream.compare_digest(a, b) end

---A new encryptor under `key`. Without a seed (absent or `nil`), 16 random bytes from the
---operating system.
---@nodiscard
---@param key string|number 0 to 256 bytes
---@param seed? string|number 0 to 16 bytes
---@return zevadavo5.encryptor
function stream.encryptor(key, seed) end

---A new decryptor under `key`.
---@nodiscard
---@param key string|number 0 to 256 bytes
---@return zevadavo5.decryptor
function stream.decryptor(key) end

---Takes `piece`, or `piece:sub(i, j)` (string.sub's rules) without making that substring.
---@param piece string|number
---@param i? integer the first byte of `piece:sub(i, j)` taken, 1 when absent or nil
---@param j? integer the last, -1 when absent or nil
---@return zevadavo5.digest self
function digest:update(piece, i, j) end

---The 16 raw bytes of `md5.sum` of all given so far; the digest goes on as before.
---@nodiscard
---@return string digest
function digest:digest() end

---The same as `digest()`, as 32 lowercase hex digits.
---@nodiscard
---@return string hex
function digest:hexdigest() end

---A new digest, independent of this one, in the same state.
---@nodiscard
---@return zevadavo5.digest
function digest:copy() end

---Back to a digest of nothing.
---@return zevadavo5.digest self
function digest:reset() end

---Takes everything of `file` from where it stands to its end, read in C; on a read error
---returns `nil`, the message and the error number as the io library does, and changes nothing:
---check it (`assert(d:update_file(f))`).
---@nodiscard
---@param file file* an open handle (io.open, io.stdin, io.popen)
---@return zevadavo5.digest? self
---@return string? message
---@return integer? errno
function digest:update_file(file) end

---Takes `piece`, or `piece:sub(i, j)` (string.sub's rules) without making that substring.
---@param piece string|number
---@param i? integer the first byte of `piece:sub(i, j)` taken, 1 when absent or nil
---@param j? integer the last, -1 when absent or nil
---@return zevadavo5.hmac self
function hmac:update(piece, i, j) end

---The 16 raw bytes of the HMAC of all given so far; the HMAC goes on as before.
---@nodiscard
---@return string mac
function hmac:digest() end

---The same as `digest()`, as 32 lowercase hex digits.
---@nodiscard
---@return string hex
function hmac:hexdigest() end

---A new HMAC, independent of this one, in the same state.
---@nodiscard
---@return zevadavo5.hmac
function hmac:copy() end

---Back to the state right after the key.
---@return zevadavo5.hmac self
function hmac:reset() end

---Takes everything of `file` from where it stands to its end, read in C; on a read error
---returns `nil`, the message and the error number as the io library does, and changes nothing:
---check it (`assert(d:update_file(f))`).
---@nodiscard
---@param file file* an open handle (io.open, io.stdin, io.popen)
---@return zevadavo5.hmac? self
---@return string? message
---@return integer? errno
function hmac:update_file(file) end

---The cyphertext of `piece` (or of `piece:sub(i, j)`), as long as it; the first call's output
---begins with the header.
---@nodiscard
---@param piece string|number
---@param i? integer the first byte of `piece:sub(i, j)` taken, 1 when absent or nil
---@param j? integer the last, -1 when absent or nil
---@return string cyphertext
function encryptor:update(piece, i, j) end

---What is still owed: the header if no update came, else `""`. The encryptor is then finished.
---@nodiscard
---@return string cyphertext
function encryptor:finish() end

---The plaintext of every body byte given so far (`piece`, or `piece:sub(i, j)`); the header may
---come split over several calls.
---@nodiscard
---@param piece string|number
---@param i? integer the first byte of `piece:sub(i, j)` taken, 1 when absent or nil
---@param j? integer the last, -1 when absent or nil
---@return string message
function decryptor:update(piece, i, j) end

---`""`, once the header is complete; the decryptor is then finished. Called for its check: an
---incomplete header raises "invalid cyphered string".
---@return string message
function decryptor:finish() end

return stream
