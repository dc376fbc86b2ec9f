-- Lua-level figures for one interpreter: per call, throughput, md5.exor against string.upper,
-- and peak resident memory over a large message.
-- Usage: bench.lua full|smoke, with zevadavo5.so on package.cpath.
-- Internally: bench.lua peak crypt|exor|upper MIB, in a process of its own.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local measure = require "measure"

local MIB = 1024 * 1024

-- Resident memory that one call adds at its peak, above what its inputs already hold, in MiB.
measure.serve_peak(function(what, mib)
    local message = string.rep("m", mib * MIB)
    local other = what == "exor" and string.rep("x", mib * MIB) or nil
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

-- Median seconds per call of f(i).
local function per_call(f)
    return measure.median(measure.per_call(f, run.minimum_seconds, run.rounds))
end

local short = string.rep("s", 16)
local large = string.rep("l", smoke and 4096 or MIB)
local large_name = smoke and "4 KiB" or "1 MiB"
local key, seed = string.rep("k", 16), "seed"
local short_cyphertext = md5.crypt(short, key, seed)
local large_cyphertext = md5.crypt(large, key, seed)

local calls = {
    { "md5.sum", function() md5.sum(short) end, function() md5.sum(large) end },
    { "md5.crypt", function() md5.crypt(short, key, seed) end,
      function() md5.crypt(large, key, seed) end },
    { "md5.decrypt", function() md5.decrypt(short_cyphertext, key) end,
      function() md5.decrypt(large_cyphertext, key) end },
}
for _, call in ipairs(calls) do
    row(call[1] .. " 16 B", per_call(call[2]) * 1e9, "ns/call")
end
row("md5.exor 16 B", per_call(function() md5.exor(short, seed .. seed .. seed .. seed) end) * 1e9,
    "ns/call")
for _, call in ipairs(calls) do
    row(call[1] .. " " .. large_name, #large / per_call(call[3]) / 1e6, "MB/s")
end

-- Two inputs taken in turn and each result kept, so that no compiler may hoist or drop a call.
local other = string.rep("x", #large)
local texts = { large, other }
local kept
local exor = per_call(function(i) kept = md5.exor(texts[i % 2 + 1], texts[2 - i % 2]) end)
local upper = per_call(function(i) kept = string.upper(texts[i % 2 + 1]) end)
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
