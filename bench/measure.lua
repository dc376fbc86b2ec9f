-- What the Lua-level benchmarks share: the run that the command line asks for and its table,
-- timing a call, the resident memory one call adds (in a process of its own), and their bytes.
local md5 = require "zevadavo5"

local measure = {}

-- The run that the command line asks for, "full" or "smoke" (one round, no minimum time): its
-- rounds, minimum seconds, host and table rows. With bars, each row has a column for its bar.
function measure.run(minimum_seconds, bars)
    local smoke = arg[1] == "smoke"
    local run = {
        smoke = smoke,
        rounds = smoke and 1 or 7,
        minimum_seconds = smoke and 0 or minimum_seconds,
        host = jit and jit.version or _VERSION,
        rows = {},
    }
    function run.row(figure, value, unit, bar)
        local row = string.format("| %s | %s | %.4g %s |", run.host, figure, value, unit)
        run.rows[#run.rows + 1] = bars and row .. " " .. (bar or "") .. " |" or row
    end
    function run.print() print(table.concat(run.rows, "\n")) end
    return run
end

-- The median seconds of single calls of each of fs, taken in turn, round after round, at least
-- `rounds` rounds and as many more as fit in minimum_seconds: a busy spell of the machine falls on
-- all of them alike. Each call starts with a full collection, outside the clock.
function measure.interleaved(fs, minimum_seconds, rounds)
    local times, total = {}, 0
    for k = 1, #fs do times[k] = {} end
    while #times[1] < rounds or total < minimum_seconds do
        for k, f in ipairs(fs) do
            collectgarbage("collect")
            local start = os.clock()
            f()
            local seconds = os.clock() - start
            times[k][#times[k] + 1] = seconds
            total = total + seconds
        end
    end
    local medians = {}
    for k = 1, #fs do
        table.sort(times[k])
        medians[k] = measure.median(times[k])
    end
    return medians
end

function measure.median(times)
    return times[math.floor(#times / 2) + 1]
end

local function status_kib(field)
    local file = assert(io.open("/proc/self/status"))
    local text = file:read("*a")
    file:close()
    return tonumber(text:match(field .. ":%s*(%d+) kB"))
end

-- Bytes of resident memory that call() adds at its peak, above what is resident before it; what
-- call returns is kept until the peak is read.
function measure.peak_added(call)
    collectgarbage("collect")
    local before = status_kib("VmRSS")
    -- Restarts the peak count from here; where that is not allowed, the peak since the start
    -- is taken, which overstates what the call adds.
    local reset = io.open("/proc/self/clear_refs", "w")
    if reset then
        reset:write("5")
        reset:close()
    end
    local result = call()
    local added = (status_kib("VmHWM") - before) * 1024
    return added, result
end

-- The figure that this same script gives, run as `SCRIPT peak WHAT SIZE` in a process of its own,
-- so that nothing of this process's memory counts; nil if it gives none.
function measure.peak_in_own_process(what, size)
    local pipe = assert(io.popen(string.format("%s %s peak %s %d", arg[-1], arg[0], what, size)))
    local figure = tonumber(pipe:read("*a"))
    pipe:close()
    return figure
end

-- When this process is one that peak_in_own_process started: writes figure(WHAT, SIZE) and
-- exits.
function measure.serve_peak(figure)
    if arg[1] ~= "peak" then return end
    io.write(string.format("%.17g\n", figure(arg[2], tonumber(arg[3]))))
    os.exit(0)
end

-- A command's wall seconds, to the millisecond (bash's time), and its peak resident KiB (GNU
-- time); its output is dropped.
function measure.timed_command(command)
    local peak_file = os.tmpname()
    local pipe = assert(io.popen("bash -c 'TIMEFORMAT=%3R; { time /usr/bin/time -o " .. peak_file ..
        " -f %M " .. command .. " > /dev/null 2>&1; } 2>&1'"))
    local seconds = tonumber(pipe:read("*a"):match("([%d.]+)%s*$"))
    pipe:close()
    local file = assert(io.open(peak_file))
    local kib = tonumber(file:read("*a"):match("(%d+)%s*$"))
    file:close()
    os.remove(peak_file)
    return seconds, kib
end

-- n bytes of the benchmarks' data: md5.crypt's keystream over zeros, a chain of digests each of
-- the one before, so that no piece of it repeats anywhere (an equal piece would be found interned
-- by Lua 5.1 and LuaJIT, and measure a lookup). The same n and tag give the same bytes; another
-- tag gives other bytes. About 150 MB a second.
function measure.bytes(n, tag)
    local cyphertext = md5.crypt(string.rep("\0", n), "benchmark data " .. (tag or ""), "")
    return cyphertext:sub(2)
end

-- A function that gives the strings of `pool` one after another, the first again after the last:
-- a new key, seed or message at each call, taken from what was made beforehand.
function measure.each_of(pool)
    local at = 0
    return function()
        at = at % #pool + 1
        return pool[at]
    end
end

-- `count` strings of `size` bytes each, cut one after another from measure.bytes(count * size,
-- tag): no two are equal and none repeats inside, so a call given each in turn makes a new result
-- each time. Keys, seeds and messages that change from call to call are made so, beforehand.
function measure.pieces(count, size, tag)
    local bytes, pieces = measure.bytes(count * size, tag), {}
    for i = 1, count do
        pieces[i] = bytes:sub((i - 1) * size + 1, i * size)
    end
    return pieces
end

return measure
