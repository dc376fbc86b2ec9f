-- stream.compare_digest's time against the position of the difference: for strings of a digest's
-- length, an HMAC's hex and 1 MiB, the time with the first, the middle or the last byte changed,
-- or none, each over the time with the last changed. Every figure near 1 shows that the time does
-- not depend on where the strings differ. Calls of the four taken in turn, round after round, as
-- medians. Usage: compare_bench.lua full|smoke, with zevadavo5/stream.so on package.cpath.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local stream = require "zevadavo5.stream"
local measure = require "measure"

local run = measure.run(2, true)
local smoke, row = run.smoke, run.row
local compare_digest = stream.compare_digest

local function changed(s, place)
    return s:sub(1, place - 1) .. string.char((s:byte(place) + 1) % 256) .. s:sub(place + 1)
end

for _, case in ipairs { { 16, 100000 }, { 32, 100000 }, { 1024 * 1024, 20 } } do
    local length, calls = case[1], smoke and 10 or case[2]
    local a = measure.bytes(length)
    local positions = { { "the first", 1 }, { "the middle", math.floor(length / 2) + 1 }, { "no", nil },
                        { "the last", length } }
    local fs = {}
    for k, position in ipairs(positions) do
        local b = position[2] and changed(a, position[2]) or a:sub(1, -1)
        fs[k] = function() for _ = 1, calls do local r = compare_digest(a, b) end end
    end
    local t = measure.interleaved(fs, run.minimum_seconds, run.rounds)
    local size = length >= 1024 and length / 1024 / 1024 .. " MiB" or length .. " bytes"
    for k = 1, 3 do
        -- Equal strings are one string on Lua 5.1 and LuaJIT, whose bytes are read from one place.
        local bar = positions[k][2] and "0.95 to 1.05" or ""
        row(("%s, %s byte changed / the last"):format(size, positions[k][1]), t[k] / t[4], "", bar)
    end
    row(("%s, one call"):format(size), t[4] / calls * 1e9, "ns")
end

run.print()
