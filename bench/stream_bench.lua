-- zevadavo5.stream against the one-shot functions over the same bytes, each ratio from figures
-- taken side by side.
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

local function median_of(f) return measure.median(measure.each_call(f, run.minimum_seconds, run.rounds)) end

-- Each call's result kept until the next, as a caller would keep its output.
local kept
local function compare(name, whole_seconds, pieces_seconds, bar)
    row(name .. ": one-shot time / pieces time", whole_seconds / pieces_seconds, "", bar)
end

local message = measure.bytes(smoke and MIB or 64 * MIB)
local mib_pieces = cut(message, MIB)
compare("stream.digest, 1 MiB pieces, " .. #message / MIB .. " MiB",
    median_of(function() kept = md5.sum(message) end),
    median_of(function()
        local d = stream.digest()
        for i = 1, #mib_pieces do d:update(mib_pieces[i]) end
        kept = d:digest()
    end), ">= 0.97")

local key, seed = string.rep("k", 16), "seed"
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
    median_of(function() kept = md5.crypt(plain, key, seed) end),
    median_of(function() through(stream.encryptor(key, seed), plain_pieces) end), ">= 0.95")
compare("decryptor" .. label,
    median_of(function() kept = md5.decrypt(cyphertext, key) end),
    median_of(function() through(stream.decryptor(key), cyphered_pieces) end), ">= 0.95")
run.print()
