-- zevadavo5.stream's lanes and HMAC against what a script does without them; each ratio from
-- figures taken in turn in one process, round after round, as medians.
-- Usage: many_bench.lua full|smoke [lanes], with zevadavo5.so and zevadavo5/stream.so on
-- package.cpath; with "lanes", the lanes' figures alone (for a build pinned to one path).
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local measure = require "measure"

local MIB = 1024 * 1024
local run = measure.run(2, true)
local smoke, row = run.smoke, run.row

-- Neither side keeps its results: a live equal string would let Lua 5.1 and LuaJIT intern each
-- new digest by a comparison.
local function ratio(name, theirs, ours, bar)
    local t = measure.interleaved({ theirs, ours }, run.minimum_seconds, run.rounds)
    row(name, t[1] / t[2], "", bar)
end

local data = measure.bytes(smoke and MIB or 16 * MIB)

-- The bars of an AVX2 processor, then of an AVX-512 one.
for _, case in ipairs { { 1024, ">= 4; AVX-512 >= 10" }, { 64, ">= 2; AVX-512 >= 4" } } do
    local length, bar = case[1], case[2]
    local messages = {}
    for i = 1, smoke and 100 or 10000 do
        local offset = (i * 4099) % (#data - length)
        messages[i] = data:sub(offset + 1, offset + length)
    end
    ratio(string.format("Lua loop of md5.sum / stream.sums, %d messages of %d bytes", #messages, length),
        function()
            local out = {}
            for i = 1, #messages do out[i] = md5.sum(messages[i]) end
        end,
        function() local out = stream.sums(messages) end, bar)
end

-- Sixteen digests and sixteen pieces of 1 MiB; 64 of 256 KiB.
local pieces
for _, case in ipairs { { 16, MIB, ">= 4; AVX-512 >= 7" }, { 64, MIB / 4, "AVX-512 >= 10" } } do
    local count, size, bar = case[1], smoke and 4096 or case[2], case[3]
    local digests = {}
    pieces = {}
    for i = 1, count do pieces[i] = data:sub(1 + (i - 1) * 1021, (i - 1) * 1021 + size) end
    for i = 1, count do digests[i] = stream.digest() end
    ratio(string.format("%d updates one after another / stream.update_each, %d pieces of %d KiB",
            count, count, size / 1024),
        function() for i = 1, count do digests[i]:update(pieces[i]) end end,
        function() stream.update_each(digests, pieces) end, bar)
end

-- HMACs of many messages under one key: one object reset for each message, or a new one each.
local hmac_messages = {}
for i = 1, smoke and 100 or 10000 do
    local at = (i * 4111) % (#data - 64)
    hmac_messages[i] = data:sub(at + 1, at + 64)
end
local hmac_key = data:sub(7, 26)
local reused = stream.hmac(hmac_key)
local function hmac_sums() local out = stream.hmac_sums(hmac_key, hmac_messages) end
ratio(string.format("Lua loop of h:reset():update(m):digest() / stream.hmac_sums, %d messages of 64 bytes",
        #hmac_messages),
    function()
        for i = 1, #hmac_messages do local r = reused:reset():update(hmac_messages[i]):digest() end
    end, hmac_sums, ">= 3")
ratio(string.format("Lua loop of stream.hmac(key, m):digest() / stream.hmac_sums, %d messages of 64 bytes",
        #hmac_messages),
    function()
        for i = 1, #hmac_messages do local r = stream.hmac(hmac_key, hmac_messages[i]):digest() end
    end, hmac_sums, ">= 6")
hmac_messages = nil

if arg[2] == "lanes" then
    run.print()
    return
end

local mib = data:sub(1, MIB)
local hmac = stream.hmac("a key of some length")
ratio("md5.sum / stream.hmac, 1 MiB",
    function() local r = md5.sum(mib) end,
    function() local r = hmac:reset():update(mib):digest() end, ">= 0.97")

-- RFC 2104 written with md5.sum and md5.exor, the key's blocks made once as a script would.
local key = ("k"):rep(20) .. ("\0"):rep(44)
local inner_key, outer_key = md5.exor(key, ("\54"):rep(64)), md5.exor(key, ("\92"):rep(64))
local function lua_hmac(message) return md5.sum(outer_key .. md5.sum(inner_key .. message)) end
local shorts = {}
for i = 1, 1000 do shorts[i] = data:sub(i * 16 + 1, i * 16 + 16) end
local keyed = stream.hmac(("k"):rep(20))
ratio("HMAC from md5.sum and md5.exor / stream.hmac, 1000 messages of 16 bytes",
    function() for i = 1, #shorts do local r = lua_hmac(shorts[i]) end end,
    function() for i = 1, #shorts do local r = keyed:reset():update(shorts[i]):digest() end end, ">= 3")
run.print()
