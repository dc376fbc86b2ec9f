-- zevadavo5.stream against the one-shot functions over the same bytes, each ratio from figures
-- taken side by side. Every encryption takes a new seed and every decryption a new key (none the
-- one that made the cyphertext), so that no result equals a live string: Lua 5.1 and LuaJIT would
-- find it interned.
-- Usage: stream_bench.lua full|smoke, with zevadavo5.so and zevadavo5/stream.so on package.cpath.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local measure = require "measure"

local MIB = 1024 * 1024
local run = measure.run(0.5, true)
local smoke, row = run.smoke, run.row

local function cut(s, size)
    local out = {}
    for first = 1, #s, size do out[#out + 1] = s:sub(first, first + size - 1) end
    return out
end

-- Single calls of the one-shot function and of the object taken in turn, round after round, a
-- full collection before each (measure.interleaved): the ratio of their medians.
local function compare(name, whole, pieces, bar)
    local t = measure.interleaved({ whole, pieces }, run.minimum_seconds, run.rounds)
    row(name .. ": one-shot time / pieces time", t[1] / t[2], "", bar)
end

-- Each cipher call's output kept until the next, as a caller would keep it; not the digests, each
-- call's the same 16 bytes.
local kept

local message = measure.bytes(smoke and MIB or 64 * MIB)
local mib_pieces = cut(message, MIB)
compare("stream.digest, 1 MiB pieces, " .. #message / MIB .. " MiB",
    function() md5.sum(message) end,
    function()
        local d = stream.digest()
        for i = 1, #mib_pieces do d:update(mib_pieces[i]) end
        d:digest()
    end, ">= 0.97")

local key, seed = measure.bytes(16, "key"), measure.bytes(4, "seed")
local function pool(tag) return measure.each_of(measure.pieces(256, 16, tag)) end
local crypt_seed, encryptor_seed, decrypt_key, decryptor_key = pool("crypt seeds"),
    pool("encryptor seeds"), pool("decrypt keys"), pool("decryptor keys")
local plain = message:sub(1, smoke and MIB or 16 * MIB)
local cyphertext = md5.crypt(plain, key, seed)
local plain_pieces, cyphered_pieces = cut(plain, 64 * 1024), cut(cyphertext, 64 * 1024)
local function through(object, pieces)
    local out = {}
    for i = 1, #pieces do out[i] = object:update(pieces[i]) end
    out[#out + 1] = object:finish()
    kept = out
end
local label = ", 64 KiB pieces, " .. #plain / MIB .. " MiB, 16-byte key"
compare("encryptor" .. label,
    function() kept = md5.crypt(plain, key, crypt_seed()) end,
    function() through(stream.encryptor(key, encryptor_seed()), plain_pieces) end, ">= 0.95")
compare("decryptor" .. label,
    function() kept = md5.decrypt(cyphertext, decrypt_key()) end,
    function() through(stream.decryptor(decryptor_key()), cyphered_pieces) end, ">= 0.95")
run.print()
