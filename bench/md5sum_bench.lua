-- examples/md5sum.lua against coreutils md5sum over files in the page cache, under each host
-- given: 16 files of 32 MiB, 10,000 files of 4 KiB, one file of 512 MiB. Each round runs
-- coreutils and then md5sum.lua under each host, one command after another, so that a busy spell
-- of the machine falls on all alike; each figure is the median of the rounds, and the peak
-- resident memory of md5sum.lua the largest of them (GNU time). md5sum.lua takes the 10,000 names
-- from a list (--files0-from), as Lua 5.1 cannot start with them; coreutils from its command line.
-- Usage: md5sum_bench.lua full|smoke INTERPRETER=MODULE_DIR..., e.g. lua5.1=build-bench/lua5.1;
-- pinned (taskset), the commands run on the same processors.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local measure = require "measure"

local MIB = 1024 * 1024
local run = measure.run(0, true)
local smoke = run.smoke
local script = arg[0]:gsub("[^/]*$", "") .. "../examples/md5sum.lua"

local dir = os.tmpname()
os.remove(dir)
assert(os.execute("mkdir " .. dir))

-- Each host runs through a script of its own that sets its package.cpath (a plain command for
-- measure.timed_command, which quotes nothing), and coreutils through one alike, so that both
-- sides pay the same start.
local function runner(name, text)
    local path = string.format("%s/run-%s.sh", dir, name)
    local file = assert(io.open(path, "w"))
    file:write("#!/bin/sh\n", text, ' "$@"\n')
    file:close()
    assert(os.execute("chmod +x " .. path))
    return path
end
local md5sum = runner("md5sum", "exec md5sum")
local hosts = {}
for k = 2, #arg do
    local interpreter, modules = arg[k]:match("^([^=]+)=(.+)$")
    hosts[#hosts + 1] = {
        name = interpreter:match("[^/]*$"),
        runner = runner(k, string.format("LUA_CPATH='%s/?.so;;' exec %s %s", modules, interpreter,
            script)),
    }
end

local function write_file(name, size, tag)
    local file = assert(io.open(name, "wb"))
    for at = 0, size - 1, MIB do
        file:write(measure.bytes(math.min(MIB, size - at), tag .. " " .. at))
    end
    file:close()
end

-- The cases: what coreutils is given, what md5sum.lua is given, the bar.
local cases = {}
do
    local count, size = smoke and 4 or 16, smoke and MIB or 32 * MIB
    local names = {}
    for i = 1, count do
        names[i] = string.format("%s/large%02d", dir, i)
        write_file(names[i], size, names[i])
    end
    local list = table.concat(names, " ")
    cases[#cases + 1] = { string.format("%d files of %d MiB", count, size / MIB), list, list,
        "Zen 3 >= 5; AVX-512 >= 8" }
end
do
    local count = smoke and 100 or 10000
    assert(os.execute("mkdir " .. dir .. "/small"))
    local names = {}
    for i = 1, count do
        names[i] = string.format("%s/small/f%05d", dir, i)
        write_file(names[i], 4096, names[i])
    end
    local list = assert(io.open(dir .. "/small.list", "wb"))
    list:write(table.concat(names, "\0"), "\0")
    list:close()
    cases[#cases + 1] = { string.format("%d files of 4 KiB", count), dir .. "/small/f*",
        "--files0-from=" .. dir .. "/small.list", ">= 2.5" }
end
do
    local size = smoke and 4 * MIB or 512 * MIB
    local name = dir .. "/one"
    write_file(name, size, name)
    cases[#cases + 1] = { string.format("one file of %d MiB", size / MIB), name, name, ">= 1.0" }
end

local timed = measure.timed_command
for _, case in ipairs(cases) do
    local label, theirs, ours, bar = case[1], case[2], case[3], case[4]
    local times, peaks = { {} }, {}
    -- Once each first: the programs and the files in memory.
    timed(md5sum .. " " .. theirs)
    for k, host in ipairs(hosts) do
        timed(host.runner .. " " .. ours)
        times[k + 1], peaks[k] = {}, 0
    end
    for r = 1, smoke and 1 or 7 do
        times[1][r] = timed(md5sum .. " " .. theirs)
        for k, host in ipairs(hosts) do
            local seconds, kib = timed(host.runner .. " " .. ours)
            times[k + 1][r], peaks[k] = seconds, math.max(peaks[k], kib)
        end
    end
    for _, t in ipairs(times) do table.sort(t) end
    local md5sum_seconds = measure.median(times[1])
    run.host = "coreutils"
    run.row("md5sum over " .. label, md5sum_seconds, "s")
    for k, host in ipairs(hosts) do
        local seconds = measure.median(times[k + 1])
        run.host = host.name
        run.row("md5sum.lua over " .. label, seconds, "s")
        run.row("md5sum time / md5sum.lua time, " .. label, md5sum_seconds / math.max(seconds, 1e-9), "",
            bar)
        run.row("peak resident memory of md5sum.lua, " .. label, peaks[k] / 1024, "MiB",
            label:find("^one") and "< 16" or "")
    end
end
os.execute("rm -r " .. dir)
run.print()
