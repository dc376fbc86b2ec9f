-- The lua-language-server types in types/ name exactly the functions and methods that the modules
-- have, so that they cannot drift: each class's members against the real table or metatable.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

local types = debug.getinfo(1, "S").source:match("^@(.*)[/\\]") .. "/../../types/"

-- { class = { member names, sorted } } from a types file, and each function's doc lines must
-- give its result types (---@return); a class is bound to the table on the line after ---@class.
local function declared(file)
  local classes, class, bound, doc = {}, nil, {}, {}
  for line in assert(io.open(types .. file)):lines() do
    local name = line:match("^%-%-%-@class ([%w_.]+)")
    local table_name = line:match("^local ([%w_]+) = {}") or line:match("^([%w_]+) = {}")
    local owner, member = line:match("^function ([%w_]+)[.:]([%w_]+)%(")
    if name then
      class, classes[name] = name, {}
    elseif table_name and class then
      bound[table_name], class = class, nil
    elseif owner then
      assert(bound[owner], file .. ": " .. owner .. " is no class")
      local results = table.concat(doc):find("---@return", 1, true)
      assert(results, file .. ": " .. member .. " has no @return")
      classes[bound[owner]][member] = true
    end
    if line:match("^%-%-%-") then doc[#doc + 1] = line else doc = {} end
  end
  for name, members in pairs(classes) do classes[name] = support.names(members) end
  return classes
end

local function type_name(object)
  return tostring(object):match("^(.-):")
end

describe("the types for lua-language-server", function()
  it("declare the md5 functions", function()
    assert.same({ zevadavo5 = support.names(md5) }, declared("zevadavo5.lua"))
  end)

  it("declare the stream constructors and each object's methods", function()
    local objects = { stream.digest(), stream.hmac("k"), stream.encryptor("k", "s"), stream.decryptor("k") }
    local expected = { ["zevadavo5.stream"] = support.names(stream) }
    for _, object in ipairs(objects) do
      expected[type_name(object)] = support.names(getmetatable(object).__index)
    end
    assert.same(expected, declared("zevadavo5/stream.lua"))
  end)
end)
