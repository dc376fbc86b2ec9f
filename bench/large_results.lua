-- One-shot results of 1 MiB, each call a new result of data that never repeats: md5.exor against
-- string.upper of the same string (the host's own one-shot result of that size: its buffer kept,
-- its string new), md5.decrypt with a new key against its serial floor (four md5.sum of 1 MiB,
-- see floor.lua); and md5.exor of 4 KiB (the largest result made in the frame), 8 KiB and 64 KiB,
-- in batches of 1,024 calls. Single calls (batches) of each in turn, round after round, each after a
-- full collection outside the clock (measure.interleaved), the medians.
-- With a second argument, the directory of another build of the modules (zevadavo5.so and
-- zevadavo5/stream.so there, e.g. of the code before a change), the same calls of both builds in
-- the same rounds, and each figure's before / now.
-- Usage: large_results.lua full|smoke [BEFORE_DIR], with this build's modules on package.cpath.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local measure = require "measure"
-- The interpreter alone: LuaJIT's compiler drops a string.upper whose result goes unused.
if jit then jit.off() end

local MIB = 1024 * 1024
local run = measure.run(3, true)

-- The modules' tables as a fresh load of the files gives them: the md5 module's open fills
-- package.loaded.md5 (or the global md5) if it is there.
local function load_build(md5_path, stream_path)
    package.loaded.md5, md5 = nil, nil
    local md5_table = assert(package.loadlib(md5_path, "luaopen_zevadavo5"))("zevadavo5")
    local stream_table = assert(package.loadlib(stream_path, "luaopen_zevadavo5_stream"))("zevadavo5.stream")
    package.loaded.md5, md5 = nil, nil
    return { md5 = md5_table, stream = stream_table }
end

-- package.searchpath, which Lua 5.1 lacks.
local function search(name)
    for template in package.cpath:gmatch("[^;]+") do
        local path = template:gsub("%?", (name:gsub("%.", "/")))
        local file = io.open(path)
        if file then
            file:close()
            return path
        end
    end
    error("cannot find " .. name)
end
local builds = { { "now", load_build(search("zevadavo5"), search("zevadavo5.stream")) } }
if arg[2] then
    table.insert(builds, 1, { "before", load_build(arg[2] .. "/zevadavo5.so", arg[2] .. "/zevadavo5/stream.so") })
end

-- n x n pairs of strings that differ from each other: an equal result comes back n * n calls
-- later, long collected; each upper-cased string is one of the n left ones.
local function pairs_of(length, n)
    local lefts, rights = {}, {}
    for i = 1, n do
        lefts[i] = measure.bytes(length + 2 * i):sub(2 * i + 1)
        rights[i] = measure.bytes(length + 2 * i + 1):sub(2 * i + 2)
    end
    return lefts, rights
end
local lefts, rights = pairs_of(MIB, 16)
local BATCH = 1024
local SMALL = { 4096, 8192, 65536 }
local small = {}
for _, size in ipairs(SMALL) do small[size] = { pairs_of(size, 32) } end
local message = measure.bytes(MIB)
local count = 0
local function fresh_key()
    count = count + 1
    return string.format("%016d", count)
end
local cyphertext = builds[1][2].md5.crypt(message, "key", "0123456789abcdef")

local names, fs, batches = {}, {}, {}
local function add(name, f, batch)
    names[#names + 1], fs[#fs + 1], batches[#batches + 1] = name, f, batch or 1
end
local upper_at = 0
add("string.upper, 1 MiB", function()
    upper_at = upper_at + 1
    return string.upper(lefts[upper_at % 16 + 1])
end)
add("md5.sum, 1 MiB", function() return builds[#builds][2].md5.sum(message) end)
for _, build in ipairs(builds) do
    local md5, stream, pair = build[2].md5, build[2].stream, 0
    local suffix = #builds > 1 and " (" .. build[1] .. ")" or ""
    add("md5.exor, 1 MiB" .. suffix, function()
        pair = pair + 1
        return md5.exor(lefts[pair % 16 + 1], rights[math.floor(pair / 16) % 16 + 1])
    end)
    for _, size in ipairs(SMALL) do
        local exor, l, r = md5.exor, small[size][1], small[size][2]
        add("md5.exor, " .. size / 1024 .. " KiB" .. suffix, function()
            for i = 0, BATCH - 1 do
                exor(l[i % 32 + 1], r[math.floor(i / 32) + 1])
            end
        end, BATCH)
    end
    add("md5.decrypt, 1 MiB, new key" .. suffix, function() return md5.decrypt(cyphertext, fresh_key()) end)
    add("md5.crypt, 1 MiB, new seed" .. suffix, function() return md5.crypt(message, "key", fresh_key()) end)
    add("stream.hex, 1 MiB" .. suffix, function()
        pair = pair + 1
        return stream.hex(lefts[pair % 16 + 1])
    end)
end

local rounds = run.smoke and 1 or 101
local t = measure.interleaved(fs, run.minimum_seconds, rounds)
local at = {}
for k, name in ipairs(names) do
    at[name] = t[k] / batches[k]
    run.row(name, at[name] * 1e6, "us")
end
local now = #builds > 1 and " (now)" or ""
local upper_ratio = at["string.upper, 1 MiB"] / at["md5.exor, 1 MiB" .. now]
run.row("string.upper / md5.exor, 1 MiB", upper_ratio, "", ">= 1.5: " .. (upper_ratio >= 1.5 and "pass" or "miss"))
local floor_ratio = 4 * at["md5.sum, 1 MiB"] / at["md5.decrypt, 1 MiB, new key" .. now]
run.row("md5.decrypt, 1 MiB, new key: serial floor / time", floor_ratio, "",
    ">= 4: " .. (floor_ratio >= 4 and "pass" or "miss"))
if #builds > 1 then
    for _, name in ipairs(names) do
        local base = name:match("^(.*) %(before%)$")
        if base then
            local ratio = at[name] / at[base .. " (now)"]
            run.row(base .. ": before / now", ratio, "", ">= 0.98: " .. (ratio >= 0.98 and "pass" or "miss"))
        end
    end
end
run.print()
