-- The large calls as a loop of a program makes them, 1 MiB each, against the serial floor: the
-- compressions a call needs one after another, as md5.sum of 1 MiB makes them (16,385; a
-- decryption with a 16-byte key needs four times as many, with a 256-byte key twenty times).
-- Interleaved rounds of a few calls of each, the median of each; no full collection between
-- calls, so the memory of the results goes back and forth as it does in a program. Every result
-- differs from every result still alive: Lua 5.1 and LuaJIT would find an equal one interned.
-- Usage: floor.lua full|smoke, with zevadavo5.so and zevadavo5/stream.so on package.cpath.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local measure = require "measure"
if jit then jit.off() end

local MIB = 1024 * 1024
local smoke = arg[1] == "smoke"
local rounds = smoke and 1 or 21
local batch = smoke and 1 or 8
local host = jit and jit.version or _VERSION

-- n bytes without a period that lines up with a chunk, different for each seed.
local function data(n, seed)
    local t = {}
    for i = 1, 4096 do
        seed = (seed * 1103515245 + 12345) % 2147483648
        t[i] = string.char(math.floor(seed / 65536) % 256)
    end
    return string.rep(table.concat(t), n / 4096)
end

-- A new 16- or 256-byte string at each call: new keys and seeds make new results.
local count = 0
local function fresh(bytes)
    count = count + 1
    local s = string.format("%016d", count)
    return string.rep(s, bytes / 16)
end

local message = data(MIB, 1)
local cyphertext = md5.crypt(data(MIB, 2), "key", "0123456789abcdef")
-- md5.exor of 16 x 16 pairs: an equal result comes back 256 calls later, long collected.
local lefts, rights, pair = {}, {}, 0
for i = 1, 16 do
    lefts[i], rights[i] = data(MIB, 10 + i), data(MIB, 40 + i)
end
collectgarbage("collect")

local calls = {
    { "md5.sum", 1, function() return md5.sum(message) end },
    { "md5.decrypt, 16-byte key", 4, function() return md5.decrypt(cyphertext, fresh(16)) end },
    { "md5.decrypt, 256-byte key", 20, function() return md5.decrypt(cyphertext, fresh(256)) end },
    { "md5.crypt, 16-byte key", nil, function()
        return md5.crypt(message, "0123456789abcdef", fresh(16))
    end },
    { "md5.exor", nil, function()
        pair = pair + 1
        return md5.exor(lefts[pair % 16 + 1], rights[math.floor(pair / 16) % 16 + 1])
    end },
    { "decryptor update, 16-byte key", nil, function()
        return stream.decryptor(fresh(16)):update(cyphertext)
    end },
    { "encryptor update, 16-byte key", nil, function()
        return stream.encryptor("0123456789abcdef", fresh(16)):update(message)
    end },
}

local times = {}
for _, call in ipairs(calls) do
    times[call[1]] = {}
end
for r = 1, rounds do
    for _, call in ipairs(calls) do
        local f = call[3]
        local n = call[2] == 20 and math.max(1, batch / 4) or batch
        local start = os.clock()
        for _ = 1, n do
            f()
        end
        times[call[1]][r] = (os.clock() - start) / n
    end
end

for _, call in ipairs(calls) do
    table.sort(times[call[1]])
end
local sum = measure.median(times["md5.sum"])
print(string.format("| %s, 1 MiB | ms per call | serial floor / time |", host))
print("|---|---|---|")
for _, call in ipairs(calls) do
    local median = measure.median(times[call[1]])
    local ratio = call[2] and string.format("%.2f", call[2] * sum / median) or ""
    print(string.format("| %s | %.3f | %s |", call[1], median * 1e3, ratio))
end
print()
