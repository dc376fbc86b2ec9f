local support = require "support"
local md5 = require "zevadavo5"
local hex, bytes = support.hex, support.bytes

-- The cyphertext written out from its closed form with md5.sum and md5.exor: the first keystream
-- block is the digest of the zero-filled seed and the key, each later one the digest of the
-- previous body chunk and the key.
local function expected_cyphertext(message, key, seed)
  local feedback = seed .. ("\0"):rep(16 - #seed)
  local body = {}
  for i = 1, #message, 16 do
    local chunk = message:sub(i, i + 15)
    local cyphered = md5.exor(chunk, md5.sum(feedback .. key):sub(1, #chunk))
    body[#body + 1] = cyphered
    feedback = cyphered
  end
  return string.char(#seed) .. seed .. table.concat(body)
end

-- 4079, 4080, 4095 and 4096: results on either side of the size made in the frame.
local message_lengths = { 0, 1, 15, 16, 17, 32, 33, 4079, 4080, 4095, 4096 }
local key_lengths = { 0, 1, 39, 40, 48, 55, 56, 64, 255, 256 }
local seeds = { "", "\0", "\255\0\255\0", bytes(15, 17, 3), ("\255"):rep(16) }

local function each_case(f)
  for _, m in ipairs(message_lengths) do
    for _, k in ipairs(key_lengths) do
      for _, seed in ipairs(seeds) do
        f(bytes(m, 13, 200), bytes(k, 29, 7), seed)
      end
    end
  end
  -- A long message.
  for _, seed in ipairs { "", ("\255"):rep(16) } do
    f(bytes(3 * 16384 + 5, 7, 1), bytes(40, 3, 0), seed)
  end
end

describe("md5.crypt", function()
  it("writes the seed length, the seed and the keystream-combined body", function()
    each_case(function(message, key, seed)
      local cyphertext = md5.crypt(message, key, seed)
      assert.equal(#message + #seed + 1, #cyphertext)
      assert.equal(expected_cyphertext(message, key, seed), cyphertext)
    end)
  end)

  it("gives the known answers", function()
    for _, case in ipairs(support.known_answers("Cipher")) do
      assert.equal(hex(case.Output), hex(md5.crypt(case.Input, case.Key, case.Seed)))
      assert.equal(case.Input, md5.decrypt(case.Output, case.Key))
    end
  end)

  it("takes the seed from the clock when none is given", function()
    local before = os.time()
    local cyphertext = md5.crypt("attack at dawn", "key")
    local after = os.time()
    assert.equal(4, cyphertext:byte(1))
    local b1, b2, b3, b4 = cyphertext:byte(2, 5)
    local seconds = b1 + 256 * (b2 + 256 * (b3 + 256 * b4))
    assert.is_true(seconds >= before % 2 ^ 32 and seconds <= after % 2 ^ 32)
    assert.equal(expected_cyphertext("attack at dawn", "key", cyphertext:sub(2, 5)), cyphertext)
    assert.equal("attack at dawn", md5.decrypt(cyphertext, "key"))
  end)

  it("gives seeds that differ in trailing zeros the same body", function()
    assert.equal(md5.crypt("message", "key", ""):sub(2), md5.crypt("message", "key", "\0"):sub(3))
  end)
end)

describe("md5.decrypt", function()
  it("returns the message of every cyphertext that md5.crypt makes", function()
    each_case(function(message, key, seed)
      assert.equal(message, md5.decrypt(md5.crypt(message, key, seed), key))
    end)
  end)

  it("accepts a header alone and gives the empty string", function()
    assert.equal("", md5.decrypt("\0", "key"))
    assert.equal("", md5.decrypt("\16" .. ("s"):rep(16), "key"))
  end)
end)

describe("cipher errors", function()
  local long_seed, long_key = support.long_seed, support.long_key
  local function crypt(...) local r = md5.crypt(...) return r end
  local function decrypt(...) local r = md5.decrypt(...) return r end
  -- A trailing nil argument is counted by n.
  local cases = {
    { "message alone: the clock seed lands at 2",
      crypt, { "m" }, "bad argument #3 to 'crypt' (string expected, got no value)" },
    { "nil key, no seed", crypt, { "m", nil, n = 2 }, "bad argument #2 to 'crypt' (string expected, got nil)" },
    { "explicit nil seed", crypt, { "m", "k", nil, n = 3 }, "bad argument #3 to 'crypt' (string expected, got nil)" },
    { "long seed", crypt, { "m", "k", long_seed }, "seed too long (> 16)" },
    { "long seed before a bad key", crypt, { "m", nil, long_seed, n = 3 }, "seed too long (> 16)" },
    { "long key", crypt, { "m", long_key, "s" }, "key too long (> 256)" },
    { "long key, clock seed", crypt, { "m", long_key }, "key too long (> 256)" },
    { "empty cyphertext", decrypt, { "", "k" }, "bad argument #1 to 'decrypt' (invalid cyphered string)" },
    { "seed length 17", decrypt, { "\17" .. ("x"):rep(20), "k" },
      "bad argument #1 to 'decrypt' (invalid cyphered string)" },
    { "seed length 128", decrypt, { "\128" .. ("x"):rep(200), "k" },
      "bad argument #1 to 'decrypt' (invalid cyphered string)" },
    { "seed length 255", decrypt, { "\255", "k" }, "bad argument #1 to 'decrypt' (invalid cyphered string)" },
    { "shorter than its header", decrypt, { "\4abc", "k" },
      "bad argument #1 to 'decrypt' (invalid cyphered string)" },
    { "invalid header before a bad key", decrypt, { "\200", nil, n = 2 },
      "bad argument #1 to 'decrypt' (invalid cyphered string)" },
    { "bad key after a good header", decrypt, { "\0abc", nil, n = 2 },
      "bad argument #2 to 'decrypt' (string expected, got nil)" },
    { "long key", decrypt, { "\0abc", long_key }, "key too long (> 256)" },
  }
  support.error_cases(it, cases)

  it("accepts the largest seed and key", function()
    local seed, key = ("s"):rep(16), ("k"):rep(256)
    assert.equal(17 + 3, #md5.crypt("abc", key, seed))
    assert.equal("abc", md5.decrypt(md5.crypt("abc", key, seed), key))
  end)
end)

describe("tampering", function()
  local key, seed = "the key", "seed"
  local message = bytes(64, 11, 5)
  local cyphertext = md5.crypt(message, key, seed)
  local header = 1 + #seed

  local function flip(s, i) return s:sub(1, i - 1) .. string.char((s:byte(i) + 1) % 256) .. s:sub(i + 1) end
  local function differs(a, b, from, to) return a:sub(from, to) ~= b:sub(from, to) end

  it("a changed message byte changes that body byte and every later chunk", function()
    local changed = md5.crypt(flip(message, 20), key, seed):sub(header + 1)
    local body = cyphertext:sub(header + 1)
    assert.equal(body:sub(1, 19), changed:sub(1, 19))
    assert.are_not.equal(body:byte(20), changed:byte(20))
    assert.equal(body:sub(21, 32), changed:sub(21, 32))
    assert.is_true(differs(body, changed, 33, 48) and differs(body, changed, 49, 64))
  end)

  it("a changed body byte changes that plaintext byte alike and garbles the next chunk only", function()
    local tampered = flip(cyphertext, header + 20)
    local plain = md5.decrypt(tampered, key)
    assert.equal(message:sub(1, 19), plain:sub(1, 19))
    assert.equal(md5.exor(cyphertext, tampered):sub(header + 20, header + 20),
      md5.exor(message, plain):sub(20, 20))
    assert.equal(message:sub(21, 32), plain:sub(21, 32))
    assert.is_true(differs(message, plain, 33, 48))
    assert.equal(message:sub(49), plain:sub(49))
  end)

  it("a changed seed byte garbles the first chunk only", function()
    local plain = md5.decrypt(flip(cyphertext, 2), key)
    assert.is_true(differs(message, plain, 1, 16))
    assert.equal(message:sub(17), plain:sub(17))
  end)

  it("a wrong key gives a wrong plaintext of the right length, without an error", function()
    local plain = md5.decrypt(cyphertext, "another key")
    assert.equal(#message, #plain)
    assert.are_not.equal(message, plain)
  end)
end)
