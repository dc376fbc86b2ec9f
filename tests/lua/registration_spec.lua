-- Where the open function finds or puts the md5 table, on every host alike: package.loaded.md5
-- first, then the global md5, else a new table stored in both.
local support = require "support"

describe("registering the md5 table", function()
  local open_with = support.open_with

  it("reuses package.loaded.md5 and leaves the global alone", function()
    local existing, other = {}, {}
    local ok, result, loaded, global = open_with(existing, other)
    assert.is_true(ok)
    assert.equal(existing, result)
    assert.equal(existing, loaded)
    assert.equal(other, global)
    assert.equal("function", type(existing.decrypt))
  end)

  it("makes a new table in both places when neither holds one", function()
    local ok, result, loaded, global = open_with(true, nil)
    assert.is_true(ok)
    assert.equal("table", type(result))
    assert.equal(result, loaded)
    assert.equal(result, global)
  end)

  it("refuses a global md5 that is not a table", function()
    local ok, err, loaded, global = open_with(nil, "taken")
    assert.is_false(ok)
    assert.equal("name conflict for module 'md5'", support.message(err))
    assert.is_nil(loaded)
    assert.equal("taken", global)
  end)
end)
