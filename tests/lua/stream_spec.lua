-- zevadavo5.stream against the one-shot functions: every way of cutting the input gives, joined,
-- what md5.sum, md5.crypt and md5.decrypt give over the whole, and nothing is held back.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"
local bytes, pieces = support.bytes, support.pieces

-- Around the 16-byte chunks and the 64-byte blocks.
local lengths = { 0, 1, 2, 15, 16, 17, 31, 32, 33, 55, 56, 63, 64, 65, 127, 128, 129, 300 }
-- Piece lengths, taken in turn: whole, one byte at a time, empty pieces between others, and
-- sizes around chunks and blocks.
local cut_sizes = {
  {}, { 1 }, { 0, 1 }, { 3, 0, 0 }, { 15 }, { 16 }, { 17 }, { 63 }, { 64 }, { 65 }, { 1, 15, 48 },
  { 7, 57, 0 },
}

-- f(pieces) for each cutting of s: the sizes above, and two pieces split at every byte of the
-- first 40 (so at every byte of any header).
local function each_cutting(s, f)
  for _, sizes in ipairs(cut_sizes) do f(pieces(s, sizes)) end
  for at = 0, math.min(#s, 40) do f({ s:sub(1, at), s:sub(at + 1) }) end
end

-- Feeds the pieces to update one by one; each output must be exactly the next bytes of expected.
-- Then finish must give the rest of expected.
local function check_cutting(object, cut, expected)
  local given = 0
  for i, piece in ipairs(cut) do
    local out = object:update(piece)
    assert.equal(expected:sub(given + 1, given + #out), out, "piece " .. i)
    given = given + #out
  end
  assert.equal(expected:sub(given + 1), object:finish())
end

local keys = { "", "k", bytes(256, 29, 7) }
local seeds = { "", "s", bytes(16, 13, 250) }

describe("zevadavo5.stream", function()
  it("digests every cutting as md5.sum digests the whole, at every step", function()
    for _, n in ipairs(lengths) do
      local message = bytes(n, 131, 5)
      each_cutting(message, function(cut)
        local d, given = stream.digest(), ""
        for _, piece in ipairs(cut) do
          assert.equal(d, d:update(piece))
          given = given .. piece
          assert.equal(md5.sum(given), d:digest())
        end
        assert.equal(support.hex(md5.sum(message)), d:hexdigest())
      end)
    end
  end)

  it("encrypts every cutting as md5.crypt encrypts the whole", function()
    for i, n in ipairs(lengths) do
      local message, key, seed = bytes(n, 7, 1), keys[i % #keys + 1], seeds[i % #seeds + 1]
      local expected = md5.crypt(message, key, seed)
      each_cutting(message, function(cut)
        check_cutting(stream.encryptor(key, seed), cut, expected)
      end)
    end
  end)

  it("decrypts every cutting as md5.decrypt decrypts the whole", function()
    for i, n in ipairs(lengths) do
      local key, seed = keys[i % #keys + 1], seeds[(i + 1) % #seeds + 1]
      local cyphertext = md5.crypt(bytes(n, 11, 3), key, seed)
      each_cutting(cyphertext, function(cut)
        check_cutting(stream.decryptor(key), cut, md5.decrypt(cyphertext, key))
      end)
    end
  end)

  it("copies and resets a digest", function()
    local d = stream.digest():update("abc")
    local c = d:copy()
    assert.equal(md5.sum("abcdef"), c:update("def"):digest())
    assert.equal(md5.sum("abc"), d:digest())
    assert.equal(d, d:reset())
    assert.equal(md5.sum(""), d:digest())
    assert.equal(md5.sum("xyz"), d:update("xyz"):digest())
    assert.equal(md5.sum("abcdef"), c:digest())
  end)

  it("takes numbers in their string form", function()
    assert.equal(md5.sum("10"), stream.digest():update(10):digest())
    local e = stream.encryptor(123, 45)
    assert.equal(md5.crypt("1.5", 123, 45), e:update(1.5) .. e:finish())
    local p = stream.decryptor(123)
    assert.equal(md5.decrypt("\0" .. "12", 123), p:update("\0") .. p:update(12) .. p:finish())
  end)

  it("seeds an encryptor with 16 random bytes when the seed is absent or nil", function()
    local headers = {}
    for i, e in ipairs { stream.encryptor("key"), stream.encryptor("key", nil) } do
      local cyphertext = e:update("a message") .. e:finish()
      assert.equal(16, cyphertext:byte(1))
      assert.equal("a message", md5.decrypt(cyphertext, "key"))
      assert.equal(md5.crypt("a message", "key", cyphertext:sub(2, 17)), cyphertext)
      headers[i] = cyphertext:sub(1, 17)
    end
    assert.are_not.equal(headers[1], headers[2])
  end)

  it("gives objects of their registered types, named by tostring", function()
    local registry = debug.getregistry()
    for type_name, object in pairs {
      ["zevadavo5.digest"] = stream.digest(),
      ["zevadavo5.hmac"] = stream.hmac("k"),
      ["zevadavo5.encryptor"] = stream.encryptor("k", "s"),
      ["zevadavo5.decryptor"] = stream.decryptor("k"),
    } do
      assert.equal("userdata", type(object))
      assert.equal(registry[type_name], getmetatable(object))
      assert.equal(type_name .. ": ", tostring(object):sub(1, #type_name + 2))
    end
  end)

  it("is its own table, with no global and the md5 table untouched", function()
    assert.same({ "_VERSION", "compare_digest", "decryptor", "digest", "encryptor", "file_sums", "hex", "hmac", "sums",
                  "update_each" }, support.names(stream))
    assert.equal(stream, package.loaded["zevadavo5.stream"])
    assert.is_nil(rawget(_G, "stream"))
    assert.same({ "crypt", "decrypt", "exor", "sum" }, support.names(md5))
  end)
end)

describe("zevadavo5.stream errors", function()
  local long_seed, long_key = support.long_seed, support.long_key
  -- Non-tail calls through a field, so that Lua can name the function.
  local function encryptor(...) local r = stream.encryptor(...) return r end
  local function decryptor(...) local r = stream.decryptor(...) return r end
  local function update(object, ...) local r = object:update(...) return r end
  local function finish(object) local r = object:finish() return r end
  local function finished(object) pcall(object.finish, object) return object end
  local function after(object, ...)
    for _, piece in ipairs { ... } do pcall(object.update, object, piece) end
    return object
  end
  local invalid = "bad argument #1 to 'update' (invalid cyphered string)"
  local cases = {
    { "long key", encryptor, { long_key, "s" }, "key too long (> 256)" },
    { "long key, random seed", encryptor, { long_key }, "key too long (> 256)" },
    { "long seed", encryptor, { "k", long_seed }, "seed too long (> 16)" },
    { "long seed before a bad key", encryptor, { nil, long_seed, n = 2 }, "seed too long (> 16)" },
    { "no key", encryptor, {}, "bad argument #1 to 'encryptor' (string expected, got no value)" },
    { "table seed", encryptor, { "k", {} }, "bad argument #2 to 'encryptor' (string expected, got table)" },
    { "decryptor, long key", decryptor, { long_key }, "key too long (> 256)" },
    { "decryptor, nil key", decryptor, { nil, n = 1 }, "bad argument #1 to 'decryptor' (string expected, got nil)" },
    { "update without a piece", update, { stream.digest() }, "bad argument #1 to 'update' (string expected, got no value)" },
    { "update with a table", update, { stream.encryptor("k", ""), {} },
      "bad argument #1 to 'update' (string expected, got table)" },
    { "update of a finished encryptor", update, { finished(stream.encryptor("k", "")), "m" }, "encryptor is finished" },
    { "finish of a finished encryptor", finish, { finished(stream.encryptor("k", "")) }, "encryptor is finished" },
    { "update of a finished decryptor", update, { finished(after(stream.decryptor("k"), "\0")), "c" },
      "decryptor is finished" },
    { "finish of a finished decryptor", finish, { finished(after(stream.decryptor("k"), "\0")) }, "decryptor is finished" },
    { "seed length 17", update, { stream.decryptor("k"), "\17" .. ("x"):rep(20) }, invalid },
    { "seed length 255 after empty pieces", update, { after(stream.decryptor("k"), "", ""), "\255" }, invalid },
    { "update after an invalid first byte", update, { after(stream.decryptor("k"), "\128"), "\0" },
      "invalid cyphered string" },
    { "finish after an invalid first byte", finish, { after(stream.decryptor("k"), "\17") }, "invalid cyphered string" },
    { "finish of an empty cyphertext", finish, { stream.decryptor("k") }, "invalid cyphered string" },
    { "finish of a short header", finish, { after(stream.decryptor("k"), "\4a", "bc") }, "invalid cyphered string" },
    { "update after a short header's finish", update, { finished(after(stream.decryptor("k"), "\1")), "" },
      "invalid cyphered string" },
  }

  support.error_cases(it, cases)

  it("names the type expected when a method gets another object", function()
    local objects = {
      ["zevadavo5.digest"] = stream.digest(),
      ["zevadavo5.hmac"] = stream.hmac("k"),
      ["zevadavo5.encryptor"] = stream.encryptor("k", "s"),
      ["zevadavo5.decryptor"] = stream.decryptor("k"),
    }
    for expected, object in pairs(objects) do
      for _, method in ipairs { "update", "finish", "digest", "copy", "reset" } do
        local f = object[method]
        if f then
          for _, other in ipairs { stream.digest(), stream.hmac("k"), stream.decryptor("k"), {}, "s" } do
            if getmetatable(other) ~= getmetatable(object) then
              local err = support.error_of(function() local r = f(other, "x") return r end)
              assert.truthy(err:find("^bad argument #1 to '[^']*' %(" .. expected:gsub("%.", "%%.") .. " expected, got "), err)
            end
          end
        end
      end
      assert.truthy(support.error_of(function() local r = getmetatable(object).__tostring({}) return r end)
        :find(expected .. " expected", 1, true))
    end
  end)
end)
