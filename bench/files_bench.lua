-- Files read in C: d:update_file on a file in the page cache against md5.sum of the same bytes
-- already in memory (the processor's time of each, interleaved in one process), and
-- stream.file_sums over many files against coreutils md5sum (the wall time of each, in a process
-- of its own, run in turn). The files' bytes never repeat: the keystream of md5.crypt under a
-- fixed key and seed. Run pinned to one core (scripts/bench does), with a full run or "smoke".
-- `files_bench.lua sums DIR COUNT` is the process that file_sums is timed in, over DIR/f00001 to
-- DIR/fCOUNT (names that no command line of Lua 5.1 could carry by the ten thousand), printing
-- their digests in hex.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local measure = require "measure"

local function file_names(dir, count)
    local names = {}
    for i = 1, count do names[i] = string.format("%s/f%05d", dir, i) end
    return names
end

if arg[1] == "sums" then
    local digests = stream.file_sums(file_names(arg[2], tonumber(arg[3])), "hex")
    io.write(table.concat(digests, "\n"), "\n")
    return
end

local run = measure.run(1, true)
local MIB = 1024 * 1024

-- n bytes that never repeat, the same at every run.
local function random_bytes(n, seed)
    return md5.crypt(("\0"):rep(n), "files_bench", seed):sub(2 + #seed)
end

local function cpu_name()
    local file = io.open("/proc/cpuinfo")
    if not file then return "unknown processor" end
    local text = file:read("*a")
    file:close()
    return string.format("%s, family %s model %s", text:match("model name%s*: ([^\n]*)") or "?",
        text:match("cpu family%s*: (%d+)") or "?", text:match("\nmodel%s*: (%d+)") or "?")
end

local dir = os.tmpname()
os.remove(dir)
assert(os.execute("mkdir " .. dir))

local function write(name, bytes)
    local file = assert(io.open(name, "wb"))
    assert(file:write(bytes))
    file:close()
end

-- update_file against md5.sum of the same bytes in memory.
local size = run.smoke and MIB or 64 * MIB
local bytes = random_bytes(size, "one")
local name = dir .. "/one"
write(name, bytes)
local medians = measure.interleaved({
    function() local r = md5.sum(bytes) end,
    function()
        local file = assert(io.open(name, "rb"))
        local r = assert(stream.digest():update_file(file)):digest()
        file:close()
    end,
}, run.minimum_seconds, run.rounds)
local label = string.format("%d MiB", size / MIB)
run.row("md5.sum of " .. label .. " in memory", medians[1] * 1000, "ms")
run.row("d:update_file of a file of " .. label, medians[2] * 1000, "ms")
run.row("md5.sum time / update_file time, " .. label, medians[1] / medians[2], "", ">= 0.95")
bytes = nil
os.remove(name)

-- file_sums in a process of its own against md5sum, run in turn: medians of the wall times.
local function files_case(count, file_size, bar)
    local names = file_names(dir, count)
    for i = 1, count do write(names[i], random_bytes(file_size, string.format("%08d", i))) end
    local list = dir .. "/f*"
    local script = string.format("%s %s sums %s %d", arg[-1], arg[0], dir, count)
    -- Both give the same digests.
    local pipe = assert(io.popen(script))
    local ours = pipe:read("*a")
    pipe:close()
    pipe = assert(io.popen("md5sum " .. list .. " | cut -c1-32"))
    assert(pipe:read("*a") == ours, "file_sums and md5sum differ")
    pipe:close()
    local sums_times, md5sum_times = {}, {}
    measure.timed_command("md5sum " .. list)
    for r = 1, run.rounds do
        md5sum_times[r] = measure.timed_command("md5sum " .. list)
        sums_times[r] = measure.timed_command(script)
    end
    for i = 1, count do os.remove(names[i]) end
    table.sort(sums_times)
    table.sort(md5sum_times)
    local what = string.format("%d files of %s", count,
        file_size >= MIB and file_size / MIB .. " MiB" or file_size / 1024 .. " KiB")
    local sums_seconds, md5sum_seconds = measure.median(sums_times), measure.median(md5sum_times)
    run.row("stream.file_sums over " .. what, sums_seconds, "s")
    run.row("coreutils md5sum over " .. what, md5sum_seconds, "s")
    run.row("md5sum time / file_sums time, " .. what, md5sum_seconds / math.max(sums_seconds, 1e-9), "", bar)
end
files_case(16, run.smoke and MIB or 32 * MIB, "")
files_case(run.smoke and 20 or 10000, 4096, "")
os.remove(dir)

print("processor: " .. cpu_name())
run.print()
