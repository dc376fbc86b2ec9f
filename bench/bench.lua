-- Lua-level figures for one interpreter: per call, throughput, md5.exor against string.upper,
-- and peak resident memory over a large message. Every call is given other bytes than the calls
-- before it and makes a new result (measure.bytes): Lua 5.1 and LuaJIT would find an equal string
-- interned and measure a lookup.
-- Usage: bench.lua full|smoke, with zevadavo5.so on package.cpath.
-- Internally: bench.lua peak crypt|exor|upper MIB, in a process of its own.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local measure = require "measure"

local MIB = 1024 * 1024

-- Resident memory that one call adds at its peak, above what its inputs already hold, in MiB.
measure.serve_peak(function(what, mib)
    local message = measure.bytes(mib * MIB, "peak message")
    local other = what == "exor" and measure.bytes(mib * MIB, "peak other") or nil
    local added = measure.peak_added(function()
        if what == "crypt" then
            return md5.crypt(message, "key", "seed")
        elseif what == "exor" then
            return md5.exor(message, other)
        end
        return string.upper(message)
    end)
    return math.floor(added / MIB + 0.5)
end)

local run = measure.run(0.05)
local smoke, row = run.smoke, run.row

-- Median seconds of each of fs, single calls in turn, round after round, a full collection
-- before each (measure.interleaved); each f makes `calls` calls.
local function medians(fs, calls)
    local t = measure.interleaved(fs, run.minimum_seconds, run.rounds)
    for k = 1, #t do t[k] = t[k] / calls end
    return t
end

-- 16-byte messages: a batch of calls over as many different ones, the digest, cyphertext or
-- plaintext of each new. The cyphertexts' plaintexts are not kept, and their decryption under
-- the key that made them gives strings collected long before. 10,000 of them, with their results,
-- stay in the processor's cache (with 100,000 a call waits on memory, 1.5 to 3 times longer).
local SHORTS = smoke and 100 or 10000
local key, seed = measure.bytes(16, "key"), measure.bytes(4, "seed")
local shorts, others = measure.pieces(SHORTS, 16, "short"), measure.pieces(SHORTS, 16, "other")
local short_cyphertexts = {}
for i, plain in ipairs(measure.pieces(SHORTS, 16, "plain")) do
    short_cyphertexts[i] = md5.crypt(plain, key, seed)
end
local short_times = medians({
    function() for i = 1, SHORTS do md5.sum(shorts[i]) end end,
    function() for i = 1, SHORTS do md5.crypt(shorts[i], key, seed) end end,
    function() for i = 1, SHORTS do md5.decrypt(short_cyphertexts[i], key) end end,
    function() for i = 1, SHORTS do md5.exor(shorts[i], others[i]) end end,
}, SHORTS)
for k, name in ipairs({ "md5.sum", "md5.crypt", "md5.decrypt", "md5.exor" }) do
    row(name .. " 16 B", short_times[k] * 1e9, "ns/call")
end

-- Large messages: single calls, each over another of 16 messages, md5.decrypt with another of 16
-- keys (none the one that made the cyphertext), md5.exor of another pair; string.upper of the
-- same string as md5.exor's first, its result kept, as LuaJIT's compiler drops an unused one.
local size = smoke and 4096 or MIB
local large_name = smoke and "4 KiB" or "1 MiB"
local larges, rights = measure.pieces(16, size, "large"), measure.pieces(16, size, "right")
local large_cyphertext = md5.crypt(measure.bytes(size, "large plain"), key, seed)
local next_large, next_right = measure.each_of(larges), measure.each_of(rights)
local next_key = measure.each_of(measure.pieces(16, 16, "keys"))
local next_left, next_upper = measure.each_of(larges), measure.each_of(larges)
local kept
local large_times = medians({
    function() md5.sum(next_large()) end,
    function() md5.crypt(next_large(), key, seed) end,
    function() md5.decrypt(large_cyphertext, next_key()) end,
    function() md5.exor(next_left(), next_right()) end,
    function() kept = string.upper(next_upper()) end,
}, 1)
for k, name in ipairs({ "md5.sum", "md5.crypt", "md5.decrypt" }) do
    row(name .. " " .. large_name, size / large_times[k] / 1e6, "MB/s")
end
local exor, upper = large_times[4], large_times[5]
row("md5.exor " .. large_name, exor * 1e3, "ms")
row("string.upper " .. large_name, upper * 1e3, "ms")
row("string.upper time / md5.exor time", upper / exor, "")

local mib = smoke and 4 or 256
for _, what in ipairs({ "crypt", "exor", "upper" }) do
    local name = what == "upper" and "string.upper" or "md5." .. what
    row("peak memory added by " .. name .. " of " .. mib .. " MiB",
        measure.peak_in_own_process(what, mib) or -1, "MiB")
end

run.print()
