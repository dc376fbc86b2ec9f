-- The large calls as a loop of a program makes them, 1 MiB each, and md5.decrypt against its
-- serial floor: the compressions it needs one after another, as md5.sum of 1 MiB makes them
-- (16,385; a decryption needs four times as many with a 16-byte key, twenty times with a 256-byte
-- key). Interleaved rounds of a few calls of each, the median of each; no full collection between
-- calls, so that the memory of the results comes and goes as in a program. Every result differs
-- from every result still alive: Lua 5.1 and LuaJIT would find an equal one interned.
-- Usage: floor.lua full|smoke, with zevadavo5.so and zevadavo5/stream.so on package.cpath.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local measure = require "measure"
if jit then jit.off() end

local MIB = 1024 * 1024
local run = measure.run(0, true)
local rounds = run.smoke and 1 or 21
local batch = run.smoke and 1 or 8

-- A new key or seed at each call, so that each result is new.
local count = 0
local function fresh(bytes)
    count = count + 1
    return string.rep(string.format("%016d", count), bytes / 16)
end

local message = measure.bytes(MIB)
local cyphertext = md5.crypt(measure.bytes(MIB + 1):sub(2), "key", "0123456789abcdef")
-- md5.exor of 16 x 16 pairs: an equal result comes back 256 calls later, long collected.
local lefts, rights, pair = {}, {}, 0
for i = 1, 16 do
    lefts[i] = measure.bytes(MIB + 2 * i):sub(2 * i + 1)
    rights[i] = measure.bytes(MIB + 2 * i + 1):sub(2 * i + 2)
end
collectgarbage("collect")

-- Name, the serial floor in md5.sum calls and its bar (decryption only), how many calls a batch
-- has for one of md5.sum, the call, and the bar of an AVX-512 processor (decryption only).
local calls = {
    { "md5.sum", nil, nil, 1, function() return md5.sum(message) end },
    { "md5.decrypt 16-byte key", 4, 5, 1, function() return md5.decrypt(cyphertext, fresh(16)) end, 12 },
    { "md5.decrypt 256-byte key", 20, 5.5, 0.25, function()
        return md5.decrypt(cyphertext, fresh(256))
    end, 18 },
    { "md5.crypt 16-byte key", nil, nil, 1, function()
        return md5.crypt(message, "0123456789abcdef", fresh(16))
    end },
    { "md5.exor", nil, nil, 1, function()
        pair = pair + 1
        return md5.exor(lefts[pair % 16 + 1], rights[math.floor(pair / 16) % 16 + 1])
    end },
    { "decryptor update 16-byte key", nil, nil, 1, function()
        return stream.decryptor(fresh(16)):update(cyphertext)
    end },
    { "encryptor update 16-byte key", nil, nil, 1, function()
        return stream.encryptor("0123456789abcdef", fresh(16)):update(message)
    end },
}

local times = {}
for _, call in ipairs(calls) do
    times[call[1]] = {}
end
for r = 1, rounds do
    for _, call in ipairs(calls) do
        local f, n = call[5], math.max(1, batch * call[4])
        local start = os.clock()
        for _ = 1, n do
            f()
        end
        times[call[1]][r] = (os.clock() - start) / n
    end
end

local medians = {}
for _, call in ipairs(calls) do
    table.sort(times[call[1]])
    medians[call[1]] = measure.median(times[call[1]])
    run.row(call[1] .. ", 1 MiB", medians[call[1]] * 1e3, "ms")
end
for _, call in ipairs(calls) do
    if call[2] then
        local ratio = call[2] * medians["md5.sum"] / medians[call[1]]
        run.row(call[1] .. ", 1 MiB: serial floor / time", ratio, "",
            string.format(">= %g: %s; AVX-512 >= %g: %s", call[3], ratio >= call[3] and "pass" or "miss",
                call[6], ratio >= call[6] and "pass" or "miss"))
    end
end
run.print()
