-- Runs the Lua suite's files where busted's native modules are not built (Windows, Lua 5.5):
-- busted's describe and it, luassert's assertions, each file insulated as busted insulates it, a
-- line for each failure and the counts at the end.
-- Usage: suite_runner.lua --cpath=PATHS --lpath=PATHS FILE...
local files = {}
for _, argument in ipairs(arg) do
  local option, value = argument:match("^%-%-(%a+)=(.*)$")
  if option == "cpath" then
    package.cpath = value .. ";" .. package.cpath
  elseif option == "lpath" then
    package.path = value .. ";" .. package.path
  else
    files[#files + 1] = argument
  end
end

assert = require "luassert"
local names, passed, failures = {}, 0, {}

local function fail(name, err)
  failures[#failures + 1] = table.concat(names, " ") .. " " .. name .. ": " .. tostring(err)
end

-- Each describe's teardowns, run as it ends.
local teardowns = {}

function describe(name, body)
  names[#names + 1] = name
  teardowns[#names] = {}
  local ok, err = xpcall(body, debug.traceback)
  if not ok then fail("(describe)", err) end
  for _, f in ipairs(teardowns[#names]) do
    ok, err = xpcall(f, debug.traceback)
    if not ok then fail("(teardown)", err) end
  end
  names[#names] = nil
end

function teardown(f)
  table.insert(teardowns[#names], f)
end

function it(name, body)
  local ok, err = xpcall(body, debug.traceback)
  if ok then passed = passed + 1 else fail(name, err) end
end

-- What a file adds to the globals and to package.loaded goes when it ends, and what it changed
-- there is put back.
local function insulated(run)
  local saved = {}
  for _, t in ipairs { _G, package.loaded } do
    local copy = {}
    for k, v in pairs(t) do copy[k] = v end
    saved[t] = copy
  end
  run()
  for t, copy in pairs(saved) do
    for k in pairs(t) do
      if copy[k] == nil then t[k] = nil end
    end
    for k, v in pairs(copy) do t[k] = v end
  end
end

for _, file in ipairs(files) do
  insulated(function()
    local chunk, err = loadfile(file)
    if chunk then chunk, err = xpcall(chunk, debug.traceback) end
    if not chunk then fail(file, err) end
  end)
end
for _, failure in ipairs(failures) do io.stderr:write(failure, "\n") end
print(("%d passed, %d failed"):format(passed, #failures))
os.exit(#failures == 0 and 0 or 1)
