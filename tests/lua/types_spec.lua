-- The lua-language-server types in types/ name exactly the functions, methods and fields that the
-- modules have, so that they cannot drift: each class's members against the real table or
-- metatable. Each function's results are declared as the function gives them, and ---@nodiscard
-- marks every one whose result is not its object: dropping it loses data or is a mistake.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

local types = debug.getinfo(1, "S").source:match("^@(.*)[/\\]") .. "/../../types/"

-- { class = { member = doc } } from a types file, each function's doc its annotations
-- { returns = { "TYPE NAME" }, nodiscard = bool, params = { NAME = optional }, overloads = { ... } }
-- and a field's doc { field = true }. A class is bound to the table on the line after ---@class.
local function declared(file)
  local classes, class, bound, doc = {}, nil, {}, {}
  local function annotations()
    local a = { returns = {}, params = {}, overloads = {}, nodiscard = false }
    for _, line in ipairs(doc) do
      a.returns[#a.returns + 1] = line:match("^%-%-%-@return (.*)$")
      local name, optional = line:match("^%-%-%-@param ([%w_]+)(%??)")
      if name then a.params[name] = optional == "?" end
      a.overloads[#a.overloads + 1] = line:match("^%-%-%-@overload (.*)$")
      a.nodiscard = a.nodiscard or line == "---@nodiscard"
    end
    return a
  end
  for line in assert(io.open(types .. file)):lines() do
    local name = line:match("^%-%-%-@class ([%w_.]+)")
    local table_name = line:match("^local ([%w_]+) = {}") or line:match("^([%w_]+) = {}")
    local owner, member = line:match("^function ([%w_]+)[.:]([%w_]+)%(")
    local field_owner, field = line:match("^([%w_]+)%.([%w_]+) = ")
    if name then
      class, classes[name] = name, {}
    elseif table_name and class then
      bound[table_name], class = class, nil
    elseif owner or field_owner then
      assert(bound[owner or field_owner], file .. ": " .. (owner or field_owner) .. " is no class")
      classes[bound[owner or field_owner]][member or field] = owner and annotations() or { field = true }
    end
    if line:match("^%-%-%-") then doc[#doc + 1] = line else doc = {} end
  end
  return classes
end

local function type_name(object)
  return tostring(object):match("^(.-):")
end

local md5_types, stream_types = declared("zevadavo5.lua"), declared("zevadavo5/stream.lua")

-- Each function declared with no result, and a call of it: it must return nothing.
local returns_nothing = {
  ["zevadavo5.stream.update_each"] = function() return stream.update_each({}, {}) end,
}
-- A function whose result may be dropped though it is not its object, and why.
local may_drop = {
  ["zevadavo5.decryptor.finish"] = "always \"\": called for its check of the header",
}

-- f("CLASS.MEMBER", doc) for each function of both files.
local function each_function(f)
  for _, classes in ipairs { md5_types, stream_types } do
    for class, members in pairs(classes) do
      for member, doc in pairs(members) do
        if not doc.field then f(class .. "." .. member, doc) end
      end
    end
  end
end

describe("the types for lua-language-server", function()
  it("declare the md5 functions", function()
    assert.same({ zevadavo5 = support.names(md5) }, { zevadavo5 = support.names(md5_types.zevadavo5) })
  end)

  it("declare the stream functions and fields, and each object's methods", function()
    local objects = { stream.digest(), stream.hmac("k"), stream.encryptor("k", "s"), stream.decryptor("k") }
    local expected = { ["zevadavo5.stream"] = support.names(stream) }
    for _, object in ipairs(objects) do
      expected[type_name(object)] = support.names(getmetatable(object).__index)
    end
    local names = {}
    for class, members in pairs(stream_types) do names[class] = support.names(members) end
    assert.same(expected, names)
    assert.equal("string", type(stream._VERSION))
  end)

  it("give every function's results, nothing only where it returns nothing", function()
    each_function(function(name, doc)
      if #doc.returns == 0 then
        assert.truthy(returns_nothing[name], name .. " has no @return")
        assert.equal(0, select("#", returns_nothing[name]()), name)
      end
    end)
  end)

  it("mark with nodiscard every result but an object's self", function()
    each_function(function(name, doc)
      local self = #doc.returns == 1 and doc.returns[1]:match(" self$")
      assert.equal(#doc.returns > 0 and not self and not may_drop[name], doc.nodiscard, name)
    end)
  end)

  it("declare md5.crypt with its seed or without it, never with an explicit nil", function()
    local crypt = md5_types.zevadavo5.crypt
    assert.same({ message = false, key = false, seed = false }, crypt.params)
    assert.same({ "fun(message: string|number, key: string|number): string" }, crypt.overloads)
  end)
end)
