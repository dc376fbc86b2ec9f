local support = require "support"

describe("opening the module", function()
  it("gives one table through require, the global md5 and package.loaded.md5", function()
    local md5 = require "zevadavo5"
    assert.equal(md5, _G.md5)
    assert.equal(md5, package.loaded["md5"])
    assert.equal(md5, require "zevadavo5")
    for _, name in ipairs { "sum", "exor", "crypt", "decrypt" } do
      assert.equal("function", type(md5[name]))
    end
  end)

  it("reuses a global md5 table and keeps its other fields", function()
    local open = assert(package.loadlib(support.module_path(), "luaopen_zevadavo5"))
    local saved_global, saved_loaded = _G.md5, package.loaded["md5"]
    local existing = { version = "mine" }
    _G.md5, package.loaded["md5"] = existing, nil
    local result = open("zevadavo5")
    local loaded = package.loaded["md5"]
    _G.md5, package.loaded["md5"] = saved_global, saved_loaded
    assert.equal(existing, result)
    assert.equal(existing, loaded)
    assert.equal("mine", result.version)
    assert.equal("function", type(result.sum))
  end)

  it("returns the same table when opened again", function()
    local open = assert(package.loadlib(support.module_path(), "luaopen_zevadavo5"))
    local md5 = require "zevadavo5"
    assert.equal(md5, open("zevadavo5"))
    assert.equal(md5, open())
  end)

  it("exports nothing but the open function's table", function()
    local md5 = require "zevadavo5"
    local names = {}
    for name in pairs(md5) do names[#names + 1] = name end
    table.sort(names)
    assert.same({ "crypt", "decrypt", "exor", "sum" }, names)
  end)
end)
