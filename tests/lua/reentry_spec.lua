-- Lua code that runs inside a call of the modules: a finalizer that a collection step runs at an
-- allocation, a call hook. Each route is swept: the code is made to run at the first, the
-- second, ... collection (every allocation running a whole cycle) or call event of the call, until
-- it no longer comes within the call. A call and the code inside it must each give the right
-- result or an error, and their effects must be whole: every object's outputs joined, in the
-- order the calls finished, are what the one-shot functions give over their inputs so joined.
local support = require "support"
local md5 = require "zevadavo5"
local stream = require "zevadavo5.stream"

local unpack = unpack or table.unpack
local BIG = 5000 -- above the results made in the caller's frame: made under lua_pcall
local KEY, SEED = "a key", "a seed"

-- A value, garbage at once, whose finalizer calls f.
local function garbage_with(f)
  if newproxy then
    getmetatable(newproxy(true)).__gc = f
  else
    setmetatable({}, { __gc = f })
  end
end

-- Lua 5.2 runs no finalizer of an object made by a finalizer, as at_each_collection's
-- finalizers make the next one, and Lua 5.5 sizes each collection step by the bytes allocated,
-- so that no setting makes every allocation run a whole cycle: there the sweeps check what they
-- reach without requiring that they reach inside the call (the call hooks' sweeps reach it on
-- every host).
local SWEEPS_REACH_CALLS = _VERSION ~= "Lua 5.2" and _VERSION ~= "Lua 5.5"

-- f() with every allocation running a whole collection cycle, finalizers included.
local function collecting_at_each_allocation(f)
  if _VERSION == "Lua 5.5" then
    local old = {}
    for name, value in pairs { pause = 0, stepmul = 1e6 } do
      old[name] = collectgarbage("param", name, value)
    end
    local ok, err = pcall(f)
    for name, value in pairs(old) do collectgarbage("param", name, value) end
    return assert(ok, err)
  end
  -- 0: no limit in 5.1 and LuaJIT. Lua 5.2 and 5.3 do a step's bytes times the multiplier of
  -- work: 1e6 falls short of a whole cycle over the heap of the full suite.
  local stepmul = (_VERSION == "Lua 5.1") and 0 or 1e9
  local pause = collectgarbage("setpause", 0)
  local old_stepmul = collectgarbage("setstepmul", stepmul)
  -- Lua 5.4 takes a step size of 2^63 bytes, past what its memory counts hold on 32 and 64 bits,
  -- as no limit; a size within them (2^30, say) times the step multiplier overflows a 32-bit
  -- count, and the step then stops short of the cycle's end.
  if _VERSION == "Lua 5.4" then collectgarbage("incremental", 0, 1000, 63) end
  local ok, err = pcall(f)
  if _VERSION == "Lua 5.4" then collectgarbage("incremental", 0, 0, 13) end
  collectgarbage("setpause", pause)
  collectgarbage("setstepmul", old_stepmul)
  assert(ok, err)
end

-- pcall(call), with state.inside false as soon as call returns: Lua code run later (Lua 5.1
-- collects as pcall returns) does not count as run within the call. Each case's call ends in a
-- tail call of the method that it tries.
local function run(call, state)
  local result
  local function body()
    state.inside = true
    result = call()
    state.inside = false
  end
  local ok, err = pcall(body)
  state.inside = false
  if ok then return true, result end
  return false, err
end

-- For k = 1, 2, ...: a fresh case from make(), whose call() runs with action() in the finalizer
-- of the k-th collection from just before it, if that comes within the call; then
-- case.finished(ok, result) and case.check(); until the k-th collection no longer comes before
-- the call ends. Returns how many runs had the action within the call.
local function at_each_collection(make)
  local hits = 0
  collecting_at_each_allocation(function()
    for k = 1, math.huge do
      local case = make()
      local count, state, done, fired, ran = 0, { inside = false }, false, false, false
      local function finalizer()
        if done or fired then return end
        count = count + 1
        if count < k then return garbage_with(finalizer) end
        fired = true
        if state.inside then
          ran = true
          case.action()
        end
      end
      collectgarbage("collect")
      garbage_with(finalizer)
      local ok, result = run(case.call, state)
      done = true
      case.finished(ok, result)
      case.check()
      if not fired then break end
      if ran then hits = hits + 1 end
    end
  end)
  return hits
end

-- The same with action() in a call hook, at the k-th call event from just before the call.
local function at_each_call(make)
  local hits = 0
  for k = 1, math.huge do
    local case = make()
    local count, state, ran = 0, { inside = false }, false
    debug.sethook(function()
      count = count + 1
      if count == k and state.inside then
        debug.sethook()
        ran = true
        case.action()
      end
    end, "c")
    local ok, result = run(case.call, state)
    debug.sethook()
    case.finished(ok, result)
    case.check()
    if count < k then break end
    if ran then hits = hits + 1 end
  end
  return hits
end

-- An object's calls as they finished: the inputs of those that succeeded, joined, and their
-- outputs, joined; and whether a finish succeeded.
local function ledger()
  local l = { inputs = {}, outputs = {}, finished = false }
  function l.record(input, ok, output)
    if not ok then return end
    assert.is_false(l.finished, "a call succeeded after the finish")
    if input == nil then
      l.finished = true
    else
      l.inputs[#l.inputs + 1] = input
    end
    l.outputs[#l.outputs + 1] = output
  end
  function l.joined() return table.concat(l.inputs), table.concat(l.outputs) end
  return l
end

-- The level, as the caller names it, of the innermost running call of f; nil when none is.
local function frame_of(f)
  for level = 3, math.huge do
    local info = debug.getinfo(level, "f")
    if not info then return nil end
    if info.func == f then return level - 1 end
  end
end

-- Long strings compared without printing them.
local function same(expected, got, what)
  if expected == got then return end
  local at = 1
  while expected:byte(at) == got:byte(at) do at = at + 1 end
  error(string.format("%s: %d bytes expected, got %d, first differing at byte %d", what or "result",
    #expected, #got, at), 2)
end

local function in_use_or_finished(err, name)
  local text = support.message(err)
  return text == name .. " is in use" or text == name .. " is finished"
end

-- A number whose string form no call has made yet (Lua 5.4 finds one made before in its cache,
-- allocating nothing).
local numbers = 0
local function fresh_number()
  numbers = numbers + 1
  return 123456789 + numbers
end

-- The encryptor, an update of `outer` (a fresh number for "number") with `inner` (an update, or
-- the finish when nil) inside.
local function encryptor_case(piece, inner)
  return function()
    local outer = piece == "number" and fresh_number() or piece
    local e, l = stream.encryptor(KEY, SEED), ledger()
    local case = {}
    function case.call() return e:update(outer) end
    function case.action()
      local ok, out
      if inner then ok, out = pcall(e.update, e, inner) else ok, out = pcall(e.finish, e) end
      if not ok then assert.truthy(in_use_or_finished(out, "encryptor"), out) end
      l.record(inner, ok, out)
    end
    function case.finished(ok, out)
      if not ok then assert.truthy(in_use_or_finished(out, "encryptor"), out) end
      l.record(tostring(outer), ok, out)
    end
    function case.check()
      if not l.finished then l.record(nil, true, e:finish()) end
      local input, output = l.joined()
      same(md5.crypt(input, KEY, SEED), output, "cyphertext of " .. #input .. " bytes")
    end
    return case
  end
end

-- The decryptor, an update of `outer` with an update of `inner` inside; both begin with a valid
-- header, so that either may come first.
local function decryptor_case(outer, inner)
  return function()
    local p, l = stream.decryptor(KEY), ledger()
    local case = {}
    function case.call() return p:update(outer) end
    function case.action()
      local ok, out = pcall(p.update, p, inner)
      if not ok then assert.truthy(in_use_or_finished(out, "decryptor"), out) end
      l.record(inner, ok, out)
    end
    function case.finished(ok, out)
      if not ok then assert.truthy(in_use_or_finished(out, "decryptor"), out) end
      l.record(outer, ok, out)
    end
    function case.check()
      local input, output = l.joined()
      if #input > 0 then same(md5.decrypt(input, KEY), output .. p:finish(), "plaintext") end
    end
    return case
  end
end

-- A digest whose call(d, n) of one of its methods (taking input(n), n a fresh number) runs with
-- an update of "inner" inside; then check(result, inputs) where the result is the call's.
local function digest_case(call, input, check)
  return function()
    local d, l, result, n = stream.digest(), ledger(), nil, fresh_number()
    local case = {}
    function case.call() return call(d, n) end
    function case.action()
      local ok, out = pcall(d.update, d, "inner")
      assert(ok, out)
      l.record("inner", ok, "")
    end
    function case.finished(ok, out)
      assert(ok, out)
      l.record(input(n), ok, "")
      result = out
    end
    function case.check()
      assert.equal(md5.sum((l.joined())), d:digest())
      if check then check(result, (l.joined())) end
    end
    return case
  end
end

local plain = support.bytes(BIG, 7)
local cyphertext = md5.crypt(plain, KEY, SEED)
local inner_cyphertext = md5.crypt("inner", KEY, "s")
-- A file of the plain bytes, for update_file.
local file_name = support.temporary_name()
do
  local file = assert(io.open(file_name, "wb"))
  assert(file:write(plain))
  file:close()
end

local cases = {
  { "an encryptor's update, updated", encryptor_case(plain, "inner") },
  { "an encryptor's update, finished", encryptor_case(plain, nil) },
  { "an encryptor's update of a number, updated", encryptor_case("number", "inner") },
  { "a decryptor's update, updated", decryptor_case(cyphertext, inner_cyphertext) },
  { "a digest's update of a number", digest_case(function(d, n) return d:update(n) end, tostring) },
  { "a digest's update_file", digest_case(function(d)
    local file = assert(io.open(file_name, "rb"))
    return d:update_file(file)
  end, function() return plain end) },
  { "a digest's copy", digest_case(function(d) return d:copy() end, function() return "" end,
    function(copy, input) assert.equal(md5.sum(input), copy:digest()) end) },
  { "update_each over a digest", function()
    local a, b = stream.digest(), stream.digest()
    local la, lb = ledger(), ledger()
    local case = {}
    local n = fresh_number()
    function case.call() return stream.update_each({ a, b, a }, { n, 2.5, 3 }) end
    function case.action()
      a:update("inner")
      la.record("inner", true, "")
    end
    function case.finished(ok, err)
      assert(ok, err)
      la.record(tostring(n), true, "")
      lb.record("2.5", true, "")
      la.record("3", true, "")
    end
    function case.check()
      assert.equal(md5.sum((la.joined())), a:digest())
      assert.equal(md5.sum((lb.joined())), b:digest())
    end
    return case
  end },
}

describe("Lua code run inside a call", function()
  teardown(function() os.remove(file_name) end)
  for _, c in ipairs(cases) do
    it(c[1] .. ", from a finalizer at each collection", function()
      local hits = at_each_collection(c[2])
      assert.is_true(hits > 0 or not SWEEPS_REACH_CALLS, "the finalizer never came within the call")
    end)
    it(c[1] .. ", from a call hook at each call", function() at_each_call(c[2]) end)
  end

  -- An element already read turned into a number: taken as it was or as the number's string.
  -- Each call over many with its list of messages or pieces: its result's element i (or digest
  -- i's) and what that is for a message.
  local function many_call(f, list, digests)
    if f == "sums" then return stream.sums(list) end
    if f == "hmac_sums" then return stream.hmac_sums("key", list) end
    return stream.update_each(digests, list)
  end
  local function many_got(f, result, digests, i)
    if f == "update_each" then return digests[i]:digest() end
    return result[i]
  end
  local function many_of(f, message)
    if f == "hmac_sums" then return stream.hmac("key", message):digest() end
    return md5.sum(message)
  end
  for _, f in ipairs { "sums", "hmac_sums", "update_each" } do
    it(f .. " takes an element turned into a number while it converts others", function()
      local hits = at_each_collection(function()
        local list = { "a", "b", fresh_number(), fresh_number(), fresh_number() }
        local was = { "a", "b", tostring(list[3]), tostring(list[4]), tostring(list[5]) }
        local digests = { stream.digest(), stream.digest(), stream.digest(), stream.digest(), stream.digest() }
        local result
        local case = {}
        function case.call() result = many_call(f, list, digests) end
        function case.action() list[1], list[2] = fresh_number(), fresh_number() end
        function case.finished(ok, err) assert(ok, err) end
        function case.check()
          for i = 1, 5 do
            local got = many_got(f, result, digests, i)
            assert.truthy(got == many_of(f, was[i]) or got == many_of(f, tostring(list[i])), i)
          end
        end
        return case
      end)
      assert.is_true(hits > 0 or not SWEEPS_REACH_CALLS)
    end)
  end

  -- The tables and the userdata that the call keeps on its stack (its arrays, the table of string
  -- forms, the work area), each in turn replaced through the debug library by a string or by a
  -- table of forged strings, which a check of the type alone would take for its own.
  -- hmac_sums's key, its first argument, is not read again: its slot is left alone.
  for _, f in ipairs { "sums", "hmac_sums", "update_each" } do
    it(f .. " refuses its own values replaced while it runs", function()
      for slot = f == "hmac_sums" and 2 or 1, f == "sums" and 3 or 4 do
        for _, replacement in ipairs { "a string", "a table" } do
          local replaced = 0
          at_each_collection(function()
            local list = { "a", fresh_number(), fresh_number() }
            local was = { "a", tostring(list[2]), tostring(list[3]) }
            local digests = { stream.digest(), stream.digest(), stream.digest() }
            local case, ok, result = {}, nil, nil
            function case.call()
              if f == "sums" then return stream.sums(list) end
              if f == "hmac_sums" then return stream.hmac_sums("key", list) end
              return stream.update_each(digests, list)
            end
            function case.action()
              local level = frame_of(stream[f])
              if not level then return end
              local name, value = debug.getlocal(level, slot)
              if name and (type(value) == "table" or type(value) == "userdata") then
                local forged = replacement == "a string" and "not a table" or { "forged", "forged", "forged" }
                debug.setlocal(level, slot, forged)
                replaced = replaced + 1
              end
            end
            function case.finished(...) ok, result = ... end
            function case.check()
              if not ok then assert.equal("arguments replaced during the call", support.message(result)) end
              for i = 1, 3 do
                if f ~= "update_each" then
                  if ok then assert.equal(many_of(f, was[i]), result[i]) end
                else
                  assert.equal(md5.sum(ok and was[i] or ""), digests[i]:digest())
                end
              end
            end
            return case
          end)
          assert.is_true(replaced > 0 or not SWEEPS_REACH_CALLS, "slot " .. slot .. " never replaced")
        end
      end
    end)
  end

  -- A constructor's or a copy's new userdata, whose slot Lua code run by its allocation (Lua 5.4
  -- and 5.5 collect after the push) fills with a table or with an older object of the type: the
  -- caller gets the object made for it, or an error, and the older object stays as it was.
  local makers = {
    { "digest", stream.digest, function() return "k" end,
      function(d) return d:digest() end, md5.sum("k") },
    { "hmac", stream.hmac, function() return "k" end,
      function(h) return h:digest() end, stream.hmac("k"):digest() },
    { "encryptor", stream.encryptor, function() return "key2", SEED end,
      function(e) return e:update("m") .. e:finish() end, md5.crypt("m", "key2", SEED) },
    { "decryptor", stream.decryptor, function() return "key2" end,
      function(p) return p:update(md5.crypt("m", "key2", SEED)) .. p:finish() end, "m" },
    { "digest's copy", getmetatable(stream.digest()).__index.copy,
      function() return stream.digest("k") end, function(d) return d:digest() end, md5.sum("k") },
    { "hmac's copy", getmetatable(stream.hmac("k")).__index.copy,
      function() return stream.hmac("k") end, function(h) return h:digest() end,
      stream.hmac("k"):digest() },
  }
  local older = {
    digest = function() return stream.digest("old") end,
    hmac = function() return stream.hmac("old") end,
    encryptor = function() return stream.encryptor("key1", SEED) end,
    decryptor = function() return stream.decryptor("key1") end,
  }
  older["digest's copy"], older["hmac's copy"] = older.digest, older.hmac
  for _, m in ipairs(makers) do
    local name, make, arguments, use, expected = unpack(m)
    it("gives the " .. name .. " made for the call when its slot is filled during the allocation", function()
      for _, replacement in ipairs { "a table", "an older object" } do
        local hits = at_each_collection(function()
          local old = older[name]()
          local old_use = use(older[name]())
          local args = { arguments() }
          local case, ok, result = {}, nil, nil
          function case.call() return make(unpack(args)) end
          function case.action()
            local level = frame_of(make)
            if not level then return end
            local top = 0
            while debug.getlocal(level, top + 1) do top = top + 1 end
            debug.setlocal(level, top, replacement == "a table" and {} or old)
          end
          function case.finished(...) ok, result = ... end
          function case.check()
            if not ok then
              assert.equal("arguments replaced during the call", support.message(result))
            else
              assert.equal("userdata", type(result))
              assert.are_not.equal(old, result)
              assert.equal(expected, use(result))
            end
            assert.equal(old_use, use(old))
          end
          return case
        end)
        assert.is_true(hits > 0 or not SWEEPS_REACH_CALLS, "the finalizer never came within the call")
      end
    end)
  end

  -- A number argument made a string, replaced while the string is made (the argument alone, or
  -- with the string pushed for it too) by another number or by a table: the call gives its result
  -- for the number it was given, or an error, and never reads the replacement. (A result that such
  -- code replaces in its slot as it is pushed is that code's to change, as it could change the
  -- caller's variable after the call.)
  local number_calls = {
    { "md5.sum", md5.sum, function(n) return n end, function(r) return r end,
      function(n) return md5.sum(tostring(n)) end },
    { "md5.exor", md5.exor, function(n) return tostring(n + 1), n end, function(r) return r end,
      function(n) return md5.exor(tostring(n + 1), tostring(n)) end },
    { "md5.crypt", md5.crypt, function(n) return n, KEY, SEED end, function(r) return r end,
      function(n) return md5.crypt(tostring(n), KEY, SEED) end },
    { "stream.hex", stream.hex, function(n) return n end, function(r) return r end,
      function(n) return stream.hex(tostring(n)) end },
    { "stream.digest", stream.digest, function(n) return n end, function(d) return d:digest() end,
      function(n) return md5.sum(tostring(n)) end },
    { "stream.hmac's key", stream.hmac, function(n) return n end, function(h) return h:digest() end,
      function(n) return stream.hmac(tostring(n)):digest() end },
    { "stream.hmac's data", stream.hmac, function(n) return KEY, n end,
      function(h) return h:digest() end, function(n) return stream.hmac(KEY, tostring(n)):digest() end },
    { "stream.compare_digest", stream.compare_digest, function(n) return n, tostring(n + 1) end,
      function(r) return r end, function() return false end },
    { "a digest's update", getmetatable(stream.digest()).__index.update,
      function(n) return stream.digest(), n end, function(d) return d:digest() end,
      function(n) return md5.sum(tostring(n)) end },
  }
  for _, c in ipairs(number_calls) do
    local name, f, arguments, use, expected = unpack(c)
    it(name .. " converts a number that Lua code replaces meanwhile", function()
      for _, where in ipairs { "the argument", "every slot" } do
        for _, replacement in ipairs { "a number", "a table" } do
          local hits = at_each_collection(function()
            local n = fresh_number()
            local args = { arguments(n) }
            local case, ok, result = {}, nil, nil
            function case.call() return f(unpack(args)) end
            function case.action()
              local level = frame_of(f)
              if not level then return end
              for slot = 1, math.huge do
                local local_name, value = debug.getlocal(level, slot)
                if not local_name then break end
                -- The argument's slot holds the number, or its string once Lua's own conversion
                -- has made it there.
                local form = value == tostring(n)
                if (args[slot] == n and (value == n or form)) or (where == "every slot" and slot > #args and form) then
                  debug.setlocal(level, slot, replacement == "a number" and fresh_number() or { "forged" })
                end
              end
            end
            function case.finished(...) ok, result = ... end
            function case.check()
              if ok then
                assert.equal(expected(n), use(result))
              else
                assert.equal("arguments replaced during the call", support.message(result))
              end
            end
            return case
          end)
          assert.is_true(hits > 0 or not SWEEPS_REACH_CALLS, "the finalizer never came within the call")
        end
      end
    end)
  end

  it("leaves an encryptor as it was when a finalizer raises inside its update", function()
    at_each_collection(function()
      local e, l = stream.encryptor(KEY, SEED), ledger()
      local case = {}
      function case.call() return e:update(plain) end
      function case.action() error("from a finalizer") end
      function case.finished(ok, out)
        if not ok then assert.truthy(tostring(out):find("from a finalizer", 1, true), out) end
        l.record(plain, true, ok and out or e:update(plain))
      end
      function case.check()
        l.record(nil, true, e:finish())
        local input, output = l.joined()
        same(md5.crypt(input, KEY, SEED), output, "cyphertext of " .. #input .. " bytes")
      end
      return case
    end)
  end)

  it("keeps a large result's string maker out of a call hook's reach", function()
    local calls = {
      { md5.exor, plain, plain },
      { md5.crypt, plain, KEY, SEED },
      { md5.decrypt, cyphertext, KEY },
      { function(...) return stream.encryptor(KEY, SEED):update(...) end, plain },
      { function(...) return stream.decryptor(KEY):update(...) end, cyphertext },
    }
    local expected = { md5.exor(plain, plain), cyphertext, plain, cyphertext, plain }
    local captured = {}
    for round = 1, 2 do
      local values = { n = 3, nil, io.stdout, stream.digest() }
      if round == 2 then
        for _, v in ipairs(captured) do values.n, values[values.n + 1] = values.n + 1, v end
      end
      for i, call in ipairs(calls) do
        for v = 1, values.n do
          local own = { [call[1]] = true, [pcall] = true, [debug.sethook] = true }
          local f, a, b, c = unpack(call)
          debug.sethook(function()
            local info = debug.getinfo(2, "Sf")
            if info.what ~= "C" or own[info.func] then return end
            local name, value = debug.getlocal(2, 1)
            if name then
              if round == 1 then captured[#captured + 1] = value end
              debug.setlocal(2, 1, values[v])
            end
          end, "c")
          local ok, result = pcall(f, a, b, c)
          debug.sethook()
          if ok then same(expected[i], result, "call " .. i) end
        end
      end
    end
  end)

  it("refuses a constructor's metatable replaced by a non-table", function()
    local makers = {
      { stream.digest, nil, "digest" },
      { stream.hmac, "k", "hmac" },
      { stream.encryptor, "k", "encryptor" },
      { stream.decryptor, "k", "decryptor" },
      { getmetatable(stream.digest()).__index.copy, stream.digest(), "digest" },
      { getmetatable(stream.hmac("k")).__index.copy, stream.hmac("k"), "hmac" },
    }
    for _, m in ipairs(makers) do
      local name, saved = debug.getupvalue(m[1], 1)
      if name then -- Lua 5.1's debug library does not reach a C function's upvalues
        debug.setupvalue(m[1], 1, "not a table")
        local ok, err = pcall(m[1], m[2])
        debug.setupvalue(m[1], 1, saved)
        assert.is_false(ok)
        assert.equal("bad metatable for zevadavo5." .. m[3], support.message(err))
        collectgarbage()
      end
    end
  end)

  it("keeps the objects made before a reopening, whatever the registry then held", function()
    local registry = debug.getregistry()
    local open = assert(package.loadlib(support.module_path("zevadavo5.stream"), "luaopen_zevadavo5_stream"))
    local names = { "zevadavo5.digest", "zevadavo5.hmac", "zevadavo5.encryptor" }
    local saved = {}
    for _, n in ipairs(names) do saved[n] = registry[n] end
    local d, h, e = stream.digest(), stream.hmac("k"), stream.encryptor("k", "s")
    local ok, err = pcall(function()
      registry["zevadavo5.digest"], registry["zevadavo5.hmac"] = saved["zevadavo5.hmac"], saved["zevadavo5.digest"]
      local again = open("zevadavo5.stream")
      assert.equal(md5.sum("abc"), d:update("abc"):digest())
      assert.equal(stream.hmac("k"):update("abc"):digest(), h:update("abc"):digest())
      assert.equal(md5.sum("x"), again.digest():update("x"):digest())
      assert.equal(stream.hmac("k"):update("y"):digest(), again.hmac("k"):update("y"):digest())
      registry["zevadavo5.digest"] = saved["zevadavo5.encryptor"]
      again = open("zevadavo5.stream")
      assert.equal(md5.sum("z"), again.digest():update("z"):digest())
      assert.equal(md5.crypt("m", "k", "s"), e:update("m") .. e:finish())
    end)
    for _, n in ipairs(names) do registry[n] = saved[n] end
    assert(ok, err)
  end)
end)

-- The maker of a large result's string, and the state's record that it is given, taken by a
-- finalizer that runs while the maker runs (debug.getinfo(2, "f").func, debug.getlocal(2, 1)):
-- called then, or later, with that record or anything else, it makes no string; the calls made
-- meanwhile, nested ones included, give their results; so they do when the finalizer also drops
-- the record from the registry and collects it.
describe("A large result's string maker", function()
  local a, b = support.bytes(BIG, 3), support.bytes(BIG, 5)
  local calls = {
    { "md5.exor", function() return md5.exor(a, b) end, md5.exor },
    { "md5.crypt", function() return md5.crypt(a, KEY, SEED) end, md5.crypt },
    { "md5.decrypt", function() return md5.decrypt(cyphertext, KEY) end, md5.decrypt },
    { "stream.hex", function() return stream.hex(a) end, stream.hex },
    { "an encryptor's update", function() return stream.encryptor(KEY, SEED):update(a) end,
      getmetatable(stream.encryptor(KEY)).__index.update },
  }
  local expected = { md5.exor(a, b), md5.crypt(a, KEY, SEED), plain, stream.hex(a),
    stream.encryptor(KEY, SEED):update(a) }
  local REFUSED = "bad argument #1 to '?' (no result being made)"

  -- The function that the finalizer interrupts, where the call's own function called it (the
  -- maker), as a level of the case's action, which the finalizer calls.
  local function maker_frame(own)
    local info, caller = debug.getinfo(4, "f"), debug.getinfo(5, "f")
    if info and caller and caller.func == own then return 3, info.func end
  end

  for _, drop in ipairs { false, true } do
    it("makes no string for a finalizer that takes it" .. (drop and ", the record dropped" or ""), function()
      local taken = {}
      for i, c in ipairs(calls) do
        local hits = at_each_collection(function()
          local case = {}
          case.call = c[2]
          function case.action()
            local level, maker = maker_frame(c[3])
            if not level then return end
            local _, record = debug.getlocal(level, 1)
            taken[#taken + 1] = { maker, record }
            assert.equal(REFUSED, support.error_of(maker, record))
            same(expected[1], md5.exor(a, b), "a nested result")
            if drop then
              local registry = debug.getregistry()
              for k, v in pairs(registry) do
                if v == record then registry[k] = nil end
              end
              collectgarbage()
              collectgarbage()
            end
          end
          function case.finished(ok, result)
            assert(ok, result)
            same(expected[i], result, c[1])
          end
          function case.check() end
          return case
        end)
        assert.is_true(hits > 0 or not SWEEPS_REACH_CALLS, c[1] .. ": the finalizer never came within the call")
      end
      assert.is_true(#taken > 0 or not SWEEPS_REACH_CALLS, "the maker never taken")
      for _, t in ipairs(taken) do
        for _, v in ipairs { t[2], io.stdout, stream.digest(), "x", {} } do
          assert.equal(REFUSED, support.error_of(t[1], v))
        end
        assert.equal(REFUSED, support.error_of(t[1]))
        -- From a coroutine, and while another large result is made.
        assert.equal(REFUSED, select(2, coroutine.resume(coroutine.create(function()
          return support.error_of(t[1], t[2])
        end))))
        same(expected[1], md5.exor(a, b), "a result after")
      end
    end)
  end
end)
