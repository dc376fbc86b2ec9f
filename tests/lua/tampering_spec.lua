-- zevadavo5.stream's objects against a script that tampers with them through the debug library:
-- another type's metatable set on an object, a registry entry swapped for another type's, replaced
-- by a non-table or removed. A method then takes nothing but an object of its own type, whatever
-- its metatable says, and each constructor still makes working objects of its own type. Under the
-- sanitizers these run with no memory error.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

local registry = debug.getregistry()
local TYPES = { "zevadavo5.digest", "zevadavo5.hmac", "zevadavo5.encryptor", "zevadavo5.decryptor" }
local METHODS = {
  ["zevadavo5.digest"] = { "update", "digest", "hexdigest", "copy", "reset", "update_file" },
  ["zevadavo5.hmac"] = { "update", "digest", "hexdigest", "copy", "reset", "update_file" },
  ["zevadavo5.encryptor"] = { "update", "finish" },
  ["zevadavo5.decryptor"] = { "update", "finish" },
}

local function make(type_name)
  if type_name == "zevadavo5.digest" then return stream.digest() end
  if type_name == "zevadavo5.hmac" then return stream.hmac("k") end
  if type_name == "zevadavo5.encryptor" then return stream.encryptor("k", "s") end
  return stream.decryptor("k")
end

-- What each type's object gives for "\0" and then "abc" as it was made: proof of its state.
local function works(type_name, object)
  if type_name == "zevadavo5.digest" then
    assert.equal(md5.sum("\0abc"), object:update("\0"):update("abc"):digest())
  elseif type_name == "zevadavo5.hmac" then
    assert.equal(stream.hmac("k"):update("\0abc"):digest(), object:update("\0"):update("abc"):digest())
  elseif type_name == "zevadavo5.encryptor" then
    assert.equal(md5.crypt("\0abc", "k", "s"), object:update("\0") .. object:update("abc") .. object:finish())
  else
    assert.equal(md5.decrypt("\0abc", "k"), object:update("\0") .. object:update("abc") .. object:finish())
  end
end

-- Each of the type's methods (the __tostring through tostring) called on the value fails with
-- Lua's error for an argument of the wrong type, naming the type.
local function refused(type_name, methods, value)
  local expected = "^bad argument #1 to '[^']*' %(" .. type_name:gsub("%.", "%%.") .. " expected, got "
  for _, name in ipairs(METHODS[type_name]) do
    local f = methods[name]
    local err = support.error_of(function() local r = f(value, ("\0"):rep(5000)) return r end)
    assert.truthy(err:find(expected), name .. ": " .. err)
  end
end

local function tostring_refused(type_name, value)
  local err = support.error_of(function() local r = tostring(value) return r end)
  assert.truthy(err:find(type_name .. " expected, got ", 1, true), err)
end

-- f() with registry entries set as given, the registry as it was afterwards even when f fails.
local function with_registry(entries, f)
  local saved = {}
  for _, name in ipairs(TYPES) do saved[name] = registry[name] end
  for name, value in pairs(entries) do registry[name] = value end
  local ok, err = pcall(f, saved)
  for _, name in ipairs(TYPES) do registry[name] = saved[name] end
  assert(ok, err)
end

describe("zevadavo5.stream objects under tampering", function()
  it("refuses an object given another type's metatable, and leaves it as it was", function()
    for _, own in ipairs(TYPES) do
      for _, other in ipairs(TYPES) do
        if other ~= own then
          local object, other_metatable = make(own), getmetatable(make(other))
          local own_metatable = getmetatable(object)
          debug.setmetatable(object, other_metatable)
          refused(other, other_metatable.__index, object)
          tostring_refused(other, object)
          debug.setmetatable(object, own_metatable)
          works(own, object)
        end
      end
    end
  end)

  it("takes its own object whatever metatable it has been given", function()
    local d = stream.digest()
    local update = getmetatable(d).__index.update
    debug.setmetatable(d, getmetatable(stream.decryptor("k")))
    assert.equal(d, update(d, "abc"))
    debug.setmetatable(d, nil)
    assert.equal(d, update(d, "def"))
    debug.setmetatable(d, getmetatable(stream.digest()))
    assert.equal(md5.sum("abcdef"), d:digest())
  end)

  it("refuses a userdata of another kind and values of other types", function()
    local others = { io.stdout, {}, "s", 1, true, coroutine.create(function() end), print }
    if newproxy then others[#others + 1] = newproxy(true) end
    for _, type_name in ipairs(TYPES) do
      local methods = getmetatable(make(type_name)).__index
      for _, value in ipairs(others) do refused(type_name, methods, value) end
      local err = support.error_of(getmetatable(make(type_name)).__tostring, io.stdout)
      assert.truthy(err:find(type_name .. " expected, got ", 1, true), err)
    end
  end)

  it("refuses an object of another type when the registry's metatables are swapped", function()
    local decryptor_methods = getmetatable(stream.decryptor("k")).__index
    local decryptor_metatable = getmetatable(stream.decryptor("k"))
    with_registry({}, function(saved)
      registry["zevadavo5.decryptor"] = registry["zevadavo5.digest"]
      local d = stream.digest()
      refused("zevadavo5.decryptor", decryptor_methods, d)
      works("zevadavo5.digest", d)
      local p = stream.decryptor("k")
      assert.equal(decryptor_metatable, getmetatable(p))
      assert.equal(saved["zevadavo5.decryptor"], getmetatable(p))
      works("zevadavo5.decryptor", p)
    end)
  end)

  for _, entry in ipairs { { "a non-table", 42 }, { "nothing", nil } } do
    it("makes working objects of its own type when the registry holds " .. entry[1], function()
      for _, type_name in ipairs(TYPES) do
        local metatable = getmetatable(make(type_name))
        with_registry({}, function()
          registry[type_name] = entry[2]
          local object = make(type_name)
          assert.equal(metatable, getmetatable(object))
          assert.equal(type_name .. ": ", tostring(object):sub(1, #type_name + 2))
          if type_name == "zevadavo5.digest" then works(type_name, object:copy()) end
          works(type_name, object)
          assert.equal(entry[2], registry[type_name])
        end)
      end
    end)
  end

  it("opens again with a registry entry that is not a table, and the old objects still work", function()
    local open = assert(package.loadlib(support.module_path("zevadavo5.stream"), "luaopen_zevadavo5_stream"))
    local old = stream.digest()
    with_registry({ ["zevadavo5.digest"] = 42 }, function()
      local again = open("zevadavo5.stream")
      local d = again.digest()
      assert.equal(registry["zevadavo5.digest"], getmetatable(d))
      works("zevadavo5.digest", d)
      works("zevadavo5.digest", old)
      refused("zevadavo5.decryptor", getmetatable(again.decryptor("k")).__index, d)
    end)
  end)
end)
