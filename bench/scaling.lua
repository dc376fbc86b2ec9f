-- How the cost of one call grows with its message, for one interpreter: time per byte of each
-- call at several sizes beside string.sub(s, 2), which makes one fresh string of the same size
-- (the floor of any new result), the peak resident memory one call adds over its result's
-- size, and the targets on both. Prints markdown; writes the times for a chart when asked.
-- Usage: scaling.lua full|smoke [DATA_FILE], with zevadavo5.so on package.cpath.
-- Internally: scaling.lua peak CALL BYTES, in a process of its own.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local measure = require "measure"
-- LuaJIT's compiler would drop a call whose result is never used, string.sub's among them.
if jit then jit.off() end

local KIB, MIB = 1024, 1024 * 1024
local key, seed = measure.bytes(16, "key"), measure.bytes(16, "seed")
-- A new seed for each md5.crypt and a new key for each md5.decrypt, so that each result is new;
-- no key is the one that made the cyphertext.
local next_seed = measure.each_of(measure.pieces(64, 16, "seeds"))
local next_key = measure.each_of(measure.pieces(64, 16, "keys"))

-- Each call over a message of n bytes, made with the inputs it needs (made beforehand).
local calls = {
    { name = "md5.sum", make = function(message)
        return function() return md5.sum(message) end
    end },
    { name = "md5.crypt", make = function(message)
        return function() return md5.crypt(message, key, next_seed()) end
    end },
    { name = "md5.decrypt", make = function(message)
        local cyphertext = md5.crypt(message, key, seed)
        return function() return md5.decrypt(cyphertext, next_key()) end
    end },
    { name = "md5.exor", make = function(message)
        local other = measure.bytes(#message, "other")
        return function() return md5.exor(message, other) end
    end },
    { name = "string.sub", make = function(message)
        return function() return string.sub(message, 2) end
    end },
}

-- The resident memory one call over a message of `bytes` bytes adds at its peak, over its result's
-- size.
measure.serve_peak(function(name, bytes)
    for _, call in ipairs(calls) do
        if call.name == name then
            local added, result = measure.peak_added(call.make(measure.bytes(bytes, "message")))
            return added / #result
        end
    end
end)

local options = measure.run(0)
local smoke, rounds, host = options.smoke, options.rounds, options.host
local sizes = smoke and { 4 * KIB, 64 * KIB } or { 64 * KIB, MIB, 16 * MIB, 128 * MIB }

local function size_name(n)
    return n >= MIB and string.format("%d MiB", n / MIB) or string.format("%d KiB", n / KIB)
end

-- Median nanoseconds per byte of each call at each size, ns[call name][size index]: the calls of
-- a size taken in turn, round after round, a full collection before each (measure.interleaved).
-- No result is kept into the next call: Lua 5.1 and LuaJIT would find an equal one interned, a
-- comparison in place of a fresh string (md5.sum, md5.exor and string.sub give each round's
-- result again, collected before the next).
local ns = {}
for _, call in ipairs(calls) do
    ns[call.name] = {}
end
for s, n in ipairs(sizes) do
    local message = measure.bytes(n, "message")
    local runs = {}
    for k, call in ipairs(calls) do
        local run = call.make(message)
        runs[k] = function() run() end
    end
    local t = measure.interleaved(runs, 0, rounds)
    for k, call in ipairs(calls) do
        ns[call.name][s] = t[k] / n * 1e9
    end
    runs, message = nil, nil
    collectgarbage("collect")
end

-- Peak memory at the largest size, each call in a process of its own.
local largest = sizes[#sizes]
local peak = {}
for _, call in ipairs(calls) do
    if call.name ~= "md5.sum" then
        peak[call.name] = measure.peak_in_own_process(call.name, largest)
    end
end

local header = { "call" }
for s, n in ipairs(sizes) do
    header[s + 1] = size_name(n)
end
header[#header + 1] = "peak added / result, " .. size_name(largest)
print(string.format("### %s: ns per byte, median of %d rounds", host, rounds))
print()
print("| " .. table.concat(header, " | ") .. " |")
print(string.rep("|---", #header) .. "|")
for _, call in ipairs(calls) do
    local cells = { call.name == "string.sub" and "string.sub(s, 2)" or call.name }
    for s = 1, #sizes do
        cells[s + 1] = string.format("%.2f", ns[call.name][s])
    end
    cells[#cells + 1] = peak[call.name] and string.format("%.2f", peak[call.name]) or "-"
    print("| " .. table.concat(cells, " | ") .. " |")
end
print()

local floor = ns["string.sub"][#sizes]
print(string.format("| %s, %s | value | bar | result |", host, size_name(largest)))
print("|---|---|---|---|")
local function target(measure_name, value, bar, unit)
    print(string.format("| %s | %.2f%s | <= %.2f%s | %s |", measure_name, value, unit, bar, unit,
        value <= bar and "pass" or "miss"))
end
for _, name in ipairs({ "md5.crypt", "md5.decrypt" }) do
    target(string.format("%s ns/byte %s minus %s (bar 2.5 x string.sub)", name,
        size_name(largest), size_name(sizes[1])), ns[name][#sizes] - ns[name][1], 2.5 * floor,
        " ns")
end
target("md5.exor ns/byte (bar 3.0 x string.sub)", ns["md5.exor"][#sizes], 3.0 * floor, " ns")
for _, name in ipairs({ "md5.crypt", "md5.exor" }) do
    target("peak memory added by " .. name .. " / its result", peak[name] or math.huge, 2.2, "")
end
print()

if arg[2] then
    local data = assert(io.open(arg[2], "w"))
    data:write("bytes")
    for _, call in ipairs(calls) do
        data:write(" ", call.name)
    end
    data:write("\n")
    for s, n in ipairs(sizes) do
        data:write(n)
        for _, call in ipairs(calls) do
            data:write(string.format(" %.4f", ns[call.name][s]))
        end
        data:write("\n")
    end
    data:close()
end
