-- What the Lua-level benchmarks share: timing a call, and the resident memory one call adds.
local measure = {}

-- Seconds per call of f(i), one figure for each of `rounds` batches, sorted. The clock is read
-- around a batch of calls, never inside it, and the batch doubles until one batch lasts at least
-- minimum_seconds.
function measure.per_call(f, minimum_seconds, rounds)
    local calls = 1
    local function batch()
        local start = os.clock()
        for i = 1, calls do
            f(i)
        end
        return os.clock() - start
    end
    while batch() < minimum_seconds do
        calls = calls * 2
    end
    local times = {}
    for r = 1, rounds do
        times[r] = batch() / calls
    end
    table.sort(times)
    return times
end

-- Seconds of single calls of f, sorted: at least `rounds` of them and as many more as fit in
-- minimum_seconds. Each call starts with a full collection, outside the clock, so that no result
-- of an earlier call is left for Lua 5.1 or LuaJIT to find when they intern the new one.
function measure.each_call(f, minimum_seconds, rounds)
    local times, total = {}, 0
    while #times < rounds or total < minimum_seconds do
        collectgarbage("collect")
        local start = os.clock()
        f()
        local seconds = os.clock() - start
        times[#times + 1] = seconds
        total = total + seconds
    end
    table.sort(times)
    return times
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

return measure
