-- The large calls as a loop of a program makes them, 1 MiB each, and md5.decrypt against its
-- serial floor: the compressions it needs one after another, as md5.sum of 1 MiB makes them
-- (16,385; a decryption needs four times as many with a 16-byte key, twenty times with a 256-byte
-- key). Interleaved rounds of a batch of a few calls of each, the median of each; a full
-- collection before each batch but none between its calls, so that the memory of the results
-- comes and goes as in a program. Every call is given another message, key or seed, made
-- beforehand, so that every result is new: Lua 5.1 and LuaJIT would find an equal one interned.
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

-- A key or seed for every call, 16 or 256 bytes, a pool for each kind of call (md5.decrypt and a
-- decryptor under one key would give one plaintext); md5.sum a message for each call of a batch,
-- whose digests would otherwise be one and the same.
local calls_each = rounds * batch
local function keys(size, tag) return measure.each_of(measure.pieces(calls_each, size, tag)) end
local decrypt_key16, decrypt_key256 = keys(16, "decrypt keys"), keys(256, "decrypt keys 256")
local decryptor_key = keys(16, "decryptor keys")
local crypt_seed, encryptor_seed = keys(16, "crypt seeds"), keys(16, "encryptor seeds")
local next_sum = measure.each_of(measure.pieces(batch, MIB, "sums"))

local message = measure.bytes(MIB)
local cyphertext = md5.crypt(measure.bytes(MIB + 1):sub(2), "key", "0123456789abcdef")
-- md5.exor of 16 x 16 pairs: an equal result comes back 256 calls later.
local lefts, rights, pair = {}, {}, 0
for i = 1, 16 do
    lefts[i] = measure.bytes(MIB + 2 * i):sub(2 * i + 1)
    rights[i] = measure.bytes(MIB + 2 * i + 1):sub(2 * i + 2)
end

-- Name, the serial floor in md5.sum calls and its bar (decryption only), how many calls a batch
-- has for one of md5.sum, the call, and the bar of an AVX-512 processor (decryption only).
local calls = {
    { "md5.sum", nil, nil, 1, function() return md5.sum(next_sum()) end },
    { "md5.decrypt 16-byte key", 4, 5, 1, function()
        return md5.decrypt(cyphertext, decrypt_key16())
    end, 12 },
    { "md5.decrypt 256-byte key", 20, 5.5, 0.25, function()
        return md5.decrypt(cyphertext, decrypt_key256())
    end, 18 },
    { "md5.crypt 16-byte key", nil, nil, 1, function()
        return md5.crypt(message, "0123456789abcdef", crypt_seed())
    end },
    { "md5.exor", nil, nil, 1, function()
        pair = pair + 1
        return md5.exor(lefts[pair % 16 + 1], rights[math.floor(pair / 16) % 16 + 1])
    end },
    { "decryptor update 16-byte key", nil, nil, 1, function()
        return stream.decryptor(decryptor_key()):update(cyphertext)
    end },
    { "encryptor update 16-byte key", nil, nil, 1, function()
        return stream.encryptor("0123456789abcdef", encryptor_seed()):update(message)
    end },
}

local times = {}
for _, call in ipairs(calls) do
    times[call[1]] = {}
end
for r = 1, rounds do
    for _, call in ipairs(calls) do
        local f, n = call[5], math.max(1, batch * call[4])
        collectgarbage("collect")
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
