-- stream.sums in hex against its raw digests, and hex in C against the gsub idiom a script writes
-- without it; each ratio from single calls of the sides taken in turn, round after round, as
-- medians. Usage: hex_bench.lua full|smoke, with zevadavo5/stream.so on package.cpath.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local stream = require "zevadavo5.stream"
local measure = require "measure"

local run = measure.run(2, true)
local smoke, row = run.smoke, run.row

-- { figure, the slower side, the faster, bar }. Neither side keeps its results: a live equal
-- string would let Lua 5.1 and LuaJIT intern each new digest by a comparison.
local ratios = {}
local function ratio(...) ratios[#ratios + 1] = { ... } end

local function gsub_hex(s)
    return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

local data = measure.bytes(1024 * 1024)
local count = smoke and 100 or 10000
-- Cache keys of 24 to 39 bytes, and messages of 1 KiB.
for _, case in ipairs { { 24, 16, "24 to 39 bytes" }, { 1024, 1, "1 KiB" } } do
    local messages = {}
    for i = 1, count do
        local length, offset = case[1] + i % case[2], (i * 4099) % (#data - 2048)
        messages[i] = data:sub(offset + 1, offset + length)
    end
    ratio(("stream.sums(m, \"hex\") / stream.sums(m), %d messages of %s"):format(count, case[3]),
        function() local out = stream.sums(messages, "hex") end,
        function() local out = stream.sums(messages) end, "<= 1.10")
    ratio(("stream.sums(m) then the gsub idiom / stream.sums(m, \"hex\"), %d messages of %s"):format(count, case[3]),
        function()
            local out = stream.sums(messages)
            for i = 1, #out do out[i] = gsub_hex(out[i]) end
        end,
        function() local out = stream.sums(messages, "hex") end, "")
end

local mib = data:sub(1, smoke and 4096 or #data)
ratio("the gsub idiom / stream.hex, " .. (smoke and "4 KiB" or "1 MiB"),
    function() local r = gsub_hex(mib) end,
    function() local r = stream.hex(mib) end, "")

for _, r in ipairs(ratios) do
    local t = measure.interleaved({ r[2], r[3] }, run.minimum_seconds, run.rounds)
    row(r[1], t[1] / t[2], "", r[4])
end
run.print()
