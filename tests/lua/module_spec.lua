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
    local existing = { version = "mine" }
    local ok, result, loaded = support.open_with(nil, existing)
    assert.is_true(ok)
    assert.equal(existing, result)
    assert.equal(existing, loaded)
    assert.equal("mine", result.version)
    assert.equal("function", type(result.sum))
  end)

  it("returns the same table when opened again", function()
    local open = support.open_function()
    local md5 = require "zevadavo5"
    assert.equal(md5, open("zevadavo5"))
    assert.equal(md5, open())
  end)

  it("exports nothing but the open function's table", function()
    assert.same({ "crypt", "decrypt", "exor", "sum" }, support.names(require "zevadavo5"))
  end)
end)
