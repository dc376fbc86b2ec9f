-- zevadavo5.stream's many-at-once functions, its HMAC and the range of an update: each against
-- its serial form (md5.sum, stream.hmac, update after update, string.sub), the HMAC against
-- RFC 2202 and an HMAC built from md5.sum and md5.exor.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

-- Debian's LuaJIT miscompiles s:sub(i, j) with j before i inside a trace.
local function sub(s, i, j)
  if jit then jit.off() end
  local r = s:sub(i, j)
  if jit then jit.on() end
  return r
end

local function sums(...) local r = stream.sums(...) return r end
local function hmac_sums(...) local r = stream.hmac_sums(...) return r end
local function update_each(...) local r = stream.update_each(...) return r end
local function update(o, ...) local r = o:update(...) return r end

describe("zevadavo5.stream.sums", function()
  it("gives md5.sum of each message, in order, in a new array", function()
    local messages = {}
    for n = 0, 300 do messages[#messages + 1] = support.bytes(n, 7, n) end
    for _, n in ipairs { 100000, 3, 65536, 0 } do messages[#messages + 1] = support.bytes(n, 3) end
    local digests = stream.sums(messages)
    assert.are_not.equal(messages, digests)
    assert.equal(#messages, #digests)
    for i, m in ipairs(messages) do assert.equal(md5.sum(m), digests[i], "message " .. i) end
    assert.same({}, stream.sums {})
  end)

  it("takes numbers in their string form", function()
    local messages = { 12, -7.5, 2 ^ 40, "x" }
    local digests = stream.sums(messages)
    for i, m in ipairs(messages) do assert.equal(md5.sum(tostring(m)), digests[i]) end
    assert.equal(12, messages[1])
  end)

  support.error_cases(it, {
    { "not a table", sums, { "abc" }, "bad argument #1 to 'sums' (table expected, got string)" },
    { "a table element", sums, { { "a", {}, "b" } },
      "bad argument #1 to 'sums' (string expected at index 2, got table)" },
    { "a boolean element", sums, { { true } },
      "bad argument #1 to 'sums' (string expected at index 1, got boolean)" },
    { "a digest element", sums, { { "a", "b", stream.digest() } },
      "bad argument #1 to 'sums' (string expected at index 3, got " .. support.got(stream.digest()) .. ")" },
  })
end)

describe("zevadavo5.stream.hmac_sums", function()
  -- Keys around the block's length and beyond it (hashed first); messages around the block edges
  -- and a long one, in counts around the lane counts.
  it("gives stream.hmac(key, m):digest() of each message, raw or in hex", function()
    for _, key_length in ipairs { 0, 1, 63, 64, 65, 200, 1000 } do
      local key = support.bytes(key_length, 3, key_length)
      for _, count in ipairs { 0, 1, 15, 16, 17, 33, 64, 65, 130 } do
        local messages = {}
        for i = 1, count do messages[i] = support.bytes((i * 29 + key_length) % 200, 7, i) end
        if count > 2 then messages[2] = support.bytes(70000, 5) end
        local macs, hex = stream.hmac_sums(key, messages), stream.hmac_sums(key, messages, "hex")
        assert.equal(count, #macs)
        assert.equal(count, #hex)
        for i, m in ipairs(messages) do
          local h = stream.hmac(key, m)
          assert.equal(h:digest(), macs[i], "key of " .. key_length .. ", message " .. i .. " of " .. count)
          assert.equal(h:hexdigest(), hex[i])
        end
      end
    end
  end)

  it("agrees with the known answers (RFC 2202's test cases)", function()
    for i, case in ipairs(support.known_answers("HMAC-MD5")) do
      assert.equal(case.Output, stream.hmac_sums(case.Key, { case.Input })[1], "case " .. i)
    end
  end)

  it("takes numbers in their string form, the key's too", function()
    local messages = { 12, -7.5, 2 ^ 40, "x" }
    local macs = stream.hmac_sums(42, messages)
    for i, m in ipairs(messages) do assert.equal(stream.hmac("42", tostring(m)):digest(), macs[i]) end
    assert.equal(12, messages[1])
  end)

  support.error_cases(it, {
    { "no key", hmac_sums, {}, "bad argument #1 to 'hmac_sums' (string expected, got no value)" },
    { "a table for the key", hmac_sums, { {}, { "a" } },
      "bad argument #1 to 'hmac_sums' (string expected, got table)" },
    { "messages not a table", hmac_sums, { "k", "abc" },
      "bad argument #2 to 'hmac_sums' (table expected, got string)" },
    { "a table element", hmac_sums, { "k", { "a", {}, "b" } },
      "bad argument #2 to 'hmac_sums' (string expected at index 2, got table)" },
    { "another form", hmac_sums, { "k", { "a" }, "HEX" },
      "bad argument #3 to 'hmac_sums' (invalid option 'HEX')" },
  })
end)

describe("zevadavo5.stream.update_each", function()
  -- Digests that have taken prefixes of every open length, and pieces of lengths around the
  -- block edges, against the same updates made one by one.
  local function digests_and_copies(count)
    local digests, copies = {}, {}
    for i = 1, count do
      digests[i] = stream.digest():update(support.bytes((i * 13) % 130, 5, i))
      copies[i] = digests[i]:copy()
    end
    return digests, copies
  end

  it("gives what the updates one after another give", function()
    for _, count in ipairs { 0, 1, 2, 7, 16, 17, 33, 64 } do
      local digests, copies = digests_and_copies(count)
      local pieces = {}
      for i = 1, count do pieces[i] = support.bytes(({ 0, 1, 9, 63, 64, 65, 127, 128, 1000, 70000 })[i % 10 + 1], 11, i) end
      assert.is_nil(stream.update_each(digests, pieces))
      for i = 1, count do
        assert.equal(copies[i]:update(pieces[i]):hexdigest(), digests[i]:hexdigest(), count .. " digests, " .. i)
      end
    end
  end)

  it("takes HMACs among the digests, each its piece as its own update takes it", function()
    for _, count in ipairs { 1, 2, 16, 17, 33, 64, 65 } do
      local objects, copies, pieces = {}, {}, {}
      for i = 1, count do
        local start = support.bytes((i * 13) % 130, 5, i)
        objects[i] = i % 2 == 0 and stream.hmac(support.bytes(i * 7 % 201, 3, i), start) or stream.digest(start)
        copies[i] = objects[i]:copy()
        pieces[i] = support.bytes(({ 0, 1, 9, 63, 64, 65, 127, 1000 })[i % 8 + 1], 11, i)
      end
      assert.is_nil(stream.update_each(objects, pieces))
      for i = 1, count do
        assert.equal(copies[i]:update(pieces[i]):digest(), objects[i]:digest(), count .. " objects, " .. i)
      end
    end
    local h, d = stream.hmac("key"), stream.digest()
    stream.update_each({ h, d, h }, { ("p"):rep(100), "x", 7 })
    assert.equal(stream.hmac("key", ("p"):rep(100) .. "7"):digest(), h:digest())
    assert.equal(md5.sum("x"), d:digest())
  end)

  it("takes the same digest twice as two updates, and numbers in their string form", function()
    local a, b = stream.digest(), stream.digest():update("x")
    stream.update_each({ a, b, a, a }, { ("p"):rep(100), 5, ("q"):rep(30), 2.5 })
    assert.equal(md5.sum(("p"):rep(100) .. ("q"):rep(30) .. "2.5"), a:digest())
    assert.equal(md5.sum("x5"), b:digest())
  end)

  local function unchanged(args)
    local digests = {}
    for _, d in ipairs(args[1]) do
      if type(d) == "userdata" and d.digest then digests[#digests + 1] = d end
    end
    local before = {}
    for i, d in ipairs(digests) do before[i] = d:digest() end
    return function()
      for i, d in ipairs(digests) do assert.equal(before[i], d:digest()) end
    end
  end

  local cases = {
    { "not a table", update_each, { 5, { "a" } },
      "bad argument #1 to 'update_each' (table expected, got number)" },
    { "pieces not a table", update_each, { { stream.digest() }, "a" },
      "bad argument #2 to 'update_each' (table expected, got string)" },
    { "fewer pieces", update_each, { { stream.digest(), stream.digest() }, { ("a"):rep(100) } },
      "bad argument #2 to 'update_each' (1 piece for 2 digests)" },
    { "more pieces", update_each, { { stream.digest() }, { "a", "b" } },
      "bad argument #2 to 'update_each' (2 pieces for 1 digest)" },
    { "an encryptor among the digests", update_each, { { stream.hmac("k"), stream.encryptor("k", "s") }, { ("a"):rep(100), "b" } },
      "bad argument #1 to 'update_each' (zevadavo5.digest or zevadavo5.hmac expected at index 2, got "
        .. support.got(stream.encryptor("k", "s")) .. ")" },
    { "a string among the digests", update_each, { { stream.digest(), "d" }, { ("a"):rep(100), "b" } },
      "bad argument #1 to 'update_each' (zevadavo5.digest or zevadavo5.hmac expected at index 2, got string)" },
    { "a table piece last", update_each, { { stream.digest(), stream.digest() }, { ("a"):rep(100), {} } },
      "bad argument #2 to 'update_each' (string expected at index 2, got table)" },
  }
  support.error_cases(it, cases)

  it("changes no digest when it fails", function()
    for _, case in ipairs(cases) do
      if type(case[3][1]) == "table" then
        local check = unchanged(case[3])
        support.error_of(case[2], case[3][1], case[3][2])
        check()
      end
    end
  end)
end)

describe("zevadavo5.stream.hmac", function()
  it("agrees with the known answers (RFC 2202's test cases), fed whole and in pieces", function()
    for i, case in ipairs(support.known_answers("HMAC-MD5")) do
      assert.equal(support.hex(case.Output), stream.hmac(case.Key):update(case.Input):hexdigest(),
        "case " .. i)
      local h = stream.hmac(case.Key)
      for _, piece in ipairs(support.pieces(case.Input, { 1, 0, 5, 3 })) do h:update(piece) end
      assert.equal(case.Output, h:digest(), "case " .. i .. " in pieces")
    end
  end)

  -- RFC 2104 written with md5.sum and md5.exor.
  local function lua_hmac(key, message)
    if #key > 64 then key = md5.sum(key) end
    key = key .. ("\0"):rep(64 - #key)
    local inner = md5.sum(md5.exor(key, ("\54"):rep(64)) .. message)
    return md5.sum(md5.exor(key, ("\92"):rep(64)) .. inner)
  end

  it("agrees with an HMAC built from md5.sum and md5.exor for keys of 0 to 200 bytes", function()
    for n = 0, 200 do
      local key, message = support.bytes(n, 3, n), support.bytes(n % 150, 5)
      assert.equal(lua_hmac(key, message), stream.hmac(key):update(message):digest(), "key " .. n)
    end
  end)

  it("goes on after a digest, copies, and resets to the state right after the key", function()
    local h = stream.hmac("key"):update("abc")
    assert.equal(lua_hmac("key", "abc"), h:digest())
    assert.equal(h:digest(), h:digest())
    local c = h:copy()
    assert.equal(h, h:update("def"))
    assert.equal(lua_hmac("key", "abcdef"), h:digest())
    assert.equal(lua_hmac("key", "abc"), c:digest())
    assert.equal(h, h:reset())
    assert.equal(lua_hmac("key", ""), h:digest())
    assert.equal(lua_hmac("key", "xyz"), h:update("xyz"):digest())
    assert.equal(support.hex(h:digest()), h:hexdigest())
  end)

  support.error_cases(it, {
    { "no key", function(...) local r = stream.hmac(...) return r end, {},
      "bad argument #1 to 'hmac' (string expected, got no value)" },
  })
end)

describe("an update over a range", function()
  -- An object of each type, and one fed the same substring: what each gives for a piece.
  local kinds = {
    digest = function() return stream.digest() end,
    hmac = function() return stream.hmac("k") end,
    encryptor = function() return stream.encryptor("k", "seed") end,
    -- A valid header first, so that the range is the body.
    decryptor = function() local d = stream.decryptor("k") d:update("\4seed") return d end,
  }
  local function result(kind, object, r)
    if kind == "digest" or kind == "hmac" then return object:digest() end
    return r
  end

  it("takes the bytes s:sub(i, j) for every i and j in -20..20 of a 16-byte string", function()
    local s = support.bytes(16, 17, 3)
    for kind, make in pairs(kinds) do
      for i = -20, 20 do
        for j = -20, 20 do
          local a, b = make(), make()
          local ra, rb = a:update(s, i, j), b:update(sub(s, i, j))
          assert.equal(result(kind, b, rb), result(kind, a, ra), kind .. " " .. i .. ", " .. j)
        end
      end
    end
  end)

  it("takes ranges around the block edges, i alone, and nil for i", function()
    local s = support.bytes(300, 13, 1)
    for kind, make in pairs(kinds) do
      for _, i in ipairs { 1, 2, 55, 56, 57, 64, 65, 120, 129, -1, -64, -65 } do
        for _, j in ipairs { 0, 63, 64, 65, 128, 200, 299, 300, 301, -1, -2, -64 } do
          local a, b = make(), make()
          local ra, rb = a:update(s, i, j), b:update(sub(s, i, j))
          assert.equal(result(kind, b, rb), result(kind, a, ra), kind .. " " .. i .. ", " .. j)
        end
        local a, b = make(), make()
        assert.equal(result(kind, b, b:update(sub(s, i))), result(kind, a, a:update(s, i)), kind .. " " .. i)
      end
      local a, b = make(), make()
      assert.equal(result(kind, b, b:update(sub(s, 1, 70))), result(kind, a, a:update(s, nil, 70)), kind)
    end
  end)

  support.error_cases(it, {
    { "a table for i", update, { stream.digest(), "abc", {} },
      "bad argument #2 to 'update' (number expected, got table)" },
    { "a word for j", update, { stream.hmac("k"), "abc", 1, "x" },
      "bad argument #3 to 'update' (number expected, got string)" },
  })
end)
