-- Files read in C: update_file on io handles (from the start and from the middle, lengths around
-- the block and the read piece's edges, a pipe, a text-mode handle, read errors; standard input
-- in tests/files/stdin_test.sh, through the shell on every target)
-- and stream.file_sums over names (missing and unreadable files, many more names than lanes),
-- each against md5.sum of the file's bytes.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

local windows = package.config:sub(1, 1) == "\\"
local base = support.temporary_name()
local made = {}

local function path(name) return base .. "-" .. name end

local function write(name, bytes)
  local file = assert(io.open(path(name), "wb"))
  assert(file:write(bytes))
  file:close()
  made[#made + 1] = path(name)
  return path(name)
end

-- Bytes of every value, no two pieces alike.
local function data(n, seed) return support.bytes(n, 7, seed or n) end

-- Around the 64-byte blocks and the 64 KiB pieces of a read.
local LENGTHS = { 0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 65535, 65536, 65537, 131072 + 64, 200001 }
local PIECE = 65536

local function update_file(object, ...) local r = object:update_file(...) return r end

describe("update_file", function()
  teardown(function()
    for _, name in ipairs(made) do os.remove(name) end
    os.remove(base)
  end)

  it("takes a handle's bytes from where it stands to its end, on a digest and an HMAC", function()
    for _, n in ipairs(LENGTHS) do
      local bytes = data(n)
      local name = write("len" .. n, bytes)
      for _, at in ipairs { 0, 1, 63, 64, 100, PIECE + 1 } do
        if at <= n then
          local rest = bytes:sub(at + 1)
          local file = assert(io.open(name, "rb"))
          file:seek("set", at)
          local d = stream.digest("xyz")
          assert.equal(d, d:update_file(file), n .. " from " .. at)
          assert.equal(md5.sum("xyz" .. rest), d:digest(), n .. " from " .. at)
          assert.equal("", file:read("*a"))
          file:seek("set", at)
          assert.equal(stream.hmac("key", rest):digest(), stream.hmac("key"):update_file(file):digest())
          file:close()
        end
      end
    end
  end)

  it("reads after what the handle itself read ahead", function()
    local bytes = data(10000)
    local file = assert(io.open(write("ahead", bytes), "rb"))
    assert.equal(bytes:sub(1, 3), file:read(3))   -- the C stream now holds more than 3 bytes
    assert.equal(md5.sum(bytes:sub(4)), stream.digest():update_file(file):digest())
    file:close()
  end)

  it("reads a text-mode handle as bytes", function()
    local bytes = "a\r\nb\26c\r\n" .. data(300)
    local file = assert(io.open(write("text", bytes), "r"))
    assert.equal(md5.sum(bytes), stream.digest():update_file(file):digest())
    file:close()
  end)

  if not windows then
    it("reads a pipe to its end", function()
      local pipe = assert(io.popen("i=0; while [ $i -lt 3000 ]; do echo line $i; i=$((i+1)); done"))
      local d = stream.digest():update_file(pipe)
      pipe:close()
      local lines = {}
      for k = 0, 2999 do lines[#lines + 1] = "line " .. k .. "\n" end
      assert.equal(md5.sum(table.concat(lines)), d:digest())
    end)
  end

  -- A handle open for writing only: a read error on POSIX systems; Windows' C runtime reads it
  -- as an end, as the io library then does too.
  it("gives the io library's failure for a read error and changes nothing", function()
    local name = write("write-only", "")
    local file = assert(io.open(name, "wb"))
    local expected = { file:read(1) }
    assert.is_nil(expected[1])
    assert.equal(not windows, expected[2] ~= nil)
    for _, object in ipairs { stream.digest("abc"), stream.hmac("k", "abc") } do
      local before = object:digest()
      assert.same(windows and { object } or expected, { object:update_file(file) })
      assert.equal(before, object:digest())
    end
    file:close()
  end)

  local closed = assert(io.open(write("closed", "x"), "rb"))
  closed:close()
  local cases = {
    { "a closed handle", update_file, { stream.digest(), closed },
      "bad argument #1 to 'update_file' (attempt to use a closed file)" },
    { "a string", update_file, { stream.digest(), "file" },
      "bad argument #1 to 'update_file' (FILE* expected, got string)" },
    { "no handle", update_file, { stream.hmac("k") },
      "bad argument #1 to 'update_file' (FILE* expected, got no value)" },
    { "a digest", update_file, { stream.digest(), stream.digest() },
      "bad argument #1 to 'update_file' (FILE* expected, got " .. support.got(stream.digest()) .. ")" },
  }
  it("refuses another userdata given the handles' metatable", function()
    local forged = stream.digest()
    local own = getmetatable(forged)
    debug.setmetatable(forged, getmetatable(io.stdout))
    local err = support.error_of(update_file, stream.digest(), forged)
    debug.setmetatable(forged, own)   -- the io library's own finalizer would trust it
    -- Lua 5.3 and later name the value by its metatable's __name, the handles' "FILE*".
    local got = (not jit and _VERSION >= "Lua 5.3") and "FILE*" or "userdata"
    assert.equal("bad argument #1 to 'update_file' (FILE* expected, got " .. got .. ")", err)
  end)
  support.error_cases(it, cases)
end)

describe("zevadavo5.stream.file_sums", function()
  local function file_sums(...) local r, f = stream.file_sums(...) return r, f end

  teardown(function()
    for _, name in ipairs(made) do os.remove(name) end
  end)

  it("gives md5.sum of each file's bytes in the order of the names, more names than lanes", function()
    local names, expected = {}, {}
    for k, n in ipairs(LENGTHS) do
      local bytes = data(n, k)
      names[k], expected[k] = write("sums" .. k, bytes), md5.sum(bytes)
    end
    -- 1,000 names over the files: far more than any row's lanes, each opened in turn.
    local many, many_expected = {}, {}
    for k = 1, 1000 do
      local j = (k * 7) % #names + 1
      many[k], many_expected[k] = names[j], expected[j]
    end
    for _, list in ipairs { { names, expected }, { many, many_expected } } do
      local digests, failures = stream.file_sums(list[1])
      assert.same(list[2], digests)
      assert.same({}, failures)
      local hex = stream.file_sums(list[1], "hex")
      for k, digest in ipairs(list[2]) do assert.equal(stream.hex(digest), hex[k]) end
    end
    assert.same({ {}, {} }, { stream.file_sums {} })
  end)

  it("gives false and the io library's message for a file that cannot be opened or read", function()
    local good = write("good", "abc")
    local missing = path("missing")
    local names = { missing, good, missing, good }
    local expected_failures = { [1] = select(2, io.open(missing, "rb")), [3] = select(2, io.open(missing, "rb")) }
    assert.equal(missing .. ": No such file or directory", expected_failures[1])
    if not windows then
      -- A directory opens and fails at its first read.
      names[5], expected_failures[5] = "/", "/: Is a directory"
      local locked = write("locked", "secret")
      os.execute("chmod 000 '" .. locked .. "'")
      local opened = io.open(locked, "rb")
      if opened then
        opened:close()                                  -- run as root: readable all the same
      else
        names[6], expected_failures[6] = locked, locked .. ": Permission denied"
      end
    end
    local digests, failures = stream.file_sums(names)
    assert.same(expected_failures, failures)
    for k = 1, #names do
      assert.equal(expected_failures[k] == nil and md5.sum("abc") or false, digests[k], k)
    end
  end)

  -- What the io library makes of a name: md5.sum of its bytes, or false and its message.
  local function io_sum(name)
    local file, err = io.open(name, "rb")
    if not file then return false, err end
    local bytes, reason = file:read("*a")
    file:close()
    if not bytes then return false, name .. ": " .. reason end
    return md5.sum(bytes)
  end

  -- Directories are held on POSIX systems only (Windows opens no file within one).
  if not windows then it("opens names that follow one another in a directory as each alone", function()
    local dir = base .. "-dir"
    os.execute("mkdir '" .. dir .. "' '" .. dir .. "/sub' '" .. dir .. "/locked'")
    local function put(name, bytes)
      local file = assert(io.open(dir .. "/" .. name, "wb"))
      file:write(bytes)
      file:close()
      made[#made + 1] = dir .. "/" .. name
    end
    for k = 1, 3 do put("f" .. k, data(100 + k)) end
    put("sub/g", "g")
    put("locked/h", "h")
    os.execute("chmod 000 '" .. dir .. "/locked'")
    local d = dir .. "/"
    local names = {
      d .. "f1", d .. "f2", d .. "missing", d .. "f3", d .. "f1",   -- a run, a missing name in it
      d .. "sub/g", d .. "f2", d .. "sub/g", d .. "f3",            -- two directories in turn
      d .. "sub/", d .. "sub/", d .. "sub",                        -- a directory, opened
      d .. "none/a", d .. "none/b",                                -- a directory that is not
      d .. "f1/a", d .. "f1/b",                                    -- a file taken for one
      d .. "sub/../f1", d .. "sub/../f2", d .. "/f3", d .. "//f3", -- parents, doubled slashes
      d .. "locked/h", d .. "locked/h",                            -- no permission to search
      d .. "sub\0x/g", d .. "sub\0x/g",                            -- the path ends at a zero byte
    }
    local digests, failures = stream.file_sums(names)
    for k, name in ipairs(names) do
      local digest, message = io_sum(name)
      assert.same({ digest, message }, { digests[k], failures[k] }, name)
    end
    os.execute("chmod 700 '" .. dir .. "/locked' && rm -r '" .. dir .. "'")
  end) end

  it("takes numbers as names in their string form", function()
    local digests, failures = stream.file_sums { 12345.5 }
    assert.same({ false }, digests)
    assert.same({ tostring(12345.5) .. ": No such file or directory" }, failures)
  end)

  support.error_cases(it, {
    { "not a table", file_sums, { "name" }, "bad argument #1 to 'file_sums' (table expected, got string)" },
    { "a table element", file_sums, { { "a", {} } },
      "bad argument #1 to 'file_sums' (string expected at index 2, got table)" },
    { "another form", file_sums, { {}, "HEX" }, "bad argument #2 to 'file_sums' (invalid option 'HEX')" },
  })
end)
