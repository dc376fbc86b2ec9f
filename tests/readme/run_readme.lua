-- Runs every command and snippet of a README (and of the other files given, such as the
-- maintainer's guide) as written, from the directory it is started in (the root of a fresh
-- clone): each ```sh block by bash, in order, the files' in the order given, then each ```lua
-- block on its own under each INTERPRETER=CPATH given (CPATH finds the modules that the commands
-- built). A block
-- that must not run here says why in its fence, ```sh not run: REASON. Blocks in other languages
-- (```text, ```cpp, ...) are shown only; an unfenced (indented) code block or a fence with no
-- language is an error, since nothing would run it.
-- A ```sh block that builds for a host this system lacks (-DZEVADAVO5_LUA=HOST, HOST given as
-- --without=HOST) is left out, saying so.
-- Usage: lua run_readme.lua README.md [HACKING.md...] [--without=HOST...] lua5.1=build/?.so
--        [lua5.4=CPATH...]
local files, hosts, lacking = {}, {}, {}
for i = 1, #arg do
  local without = arg[i]:match("^%-%-without=(.+)$")
  local lua, cpath = arg[i]:match("^([^=]+)=(.+)$")
  if without then
    lacking[without] = true
  elseif lua then
    hosts[#hosts + 1] = { lua = lua, cpath = cpath }
  else
    files[#files + 1] = arg[i]
  end
end
assert(#files > 0 and #hosts > 0, "usage: lua run_readme.lua README... INTERPRETER=CPATH...")

local commands = { sh = true, lua = true }
local command_aliases = { [""] = true, bash = true, shell = true, console = true, zsh = true }

-- The fenced blocks { file, line, language, note, text }, added to `blocks`, and the problems
-- found on the way, added to `problems`.
local function parse(file, blocks, problems)
  local open, n, after_blank = nil, 0, true
  for line in io.lines(file) do
    n = n + 1
    local indent, info = line:match("^(%s*)```%s*(.-)%s*$")
    if open and indent and info == "" then
      open.text = table.concat(open.lines, "\n") .. "\n"
      blocks[#blocks + 1], open = open, nil
    elseif open then
      open.lines[#open.lines + 1] = line:sub(1, #open.indent) == open.indent
          and line:sub(#open.indent + 1) or line
    elseif indent then
      local language, note = info:match("^(%S*)%s*(.*)$")
      open = { file = file, line = n, language = language, note = note, indent = indent,
               lines = {} }
      if command_aliases[language] then
        problems[#problems + 1] = ("%s:%d: fence commands as ```sh"):format(file, n)
      elseif commands[language] and note ~= "" and not note:match("^not run: %S") then
        problems[#problems + 1] = ("%s:%d: a note in a fence is 'not run: REASON'"):format(file, n)
      end
    elseif after_blank and line:match("^    ") and not line:match("^%s*[-*+] ")
        and not line:match("^%s*%d+[.)] ") then
      problems[#problems + 1] = ("%s:%d: an indented code block: fence it (```sh, ```lua or " ..
                                 "```text)"):format(file, n)
    end
    after_blank = line:match("^%s*$") ~= nil
  end
  if open then problems[#problems + 1] = ("%s:%d: a fence never closed"):format(file, open.line) end
end

local function quote(s)
  return "'" .. s:gsub("'", "'\\''") .. "'"
end

-- Runs a shell command with its output in a file; on failure shows that output.
local log = os.tmpname()
local function run(command)
  local status = os.execute(command .. " > " .. log .. " 2>&1")
  if status == true or status == 0 then return true end
  io.write(assert(io.open(log)):read("*a"))
  return false
end

-- The commands see no Lua paths of the caller's: only those that they set themselves.
local clean = "env -u LUA_PATH -u LUA_CPATH -u LUA_PATH_5_2 -u LUA_CPATH_5_2 -u LUA_PATH_5_3 " ..
              "-u LUA_CPATH_5_3 -u LUA_PATH_5_4 -u LUA_CPATH_5_4 "
local script = os.tmpname()
local function run_block(block, command)
  local file = assert(io.open(script, "w"))
  file:write(block.text)
  file:close()
  return run(clean .. command .. " " .. script)
end

local blocks, problems = {}, {}
for _, file in ipairs(files) do parse(file, blocks, problems) end
for _, problem in ipairs(problems) do print(problem) end
local passed, failed, skipped, shown = 0, #problems, 0, 0
local function report(block, ok, how)
  print(("%s:%d: %s %s%s"):format(block.file, block.line, block.language, ok and "ok" or "FAILED",
                                  how))
  if ok then
    passed = passed + 1
  else
    failed = failed + 1
    io.write((block.text:gsub("[^\n]*\n", "  | %0")))
  end
end

-- The host a block builds for, if it names one.
local function host_of(block)
  return block.text:match("%-DZEVADAVO5_LUA=(%S+)")
end

local order = { "sh", "lua" }
for _, language in ipairs(order) do
  for _, block in ipairs(blocks) do
    if block.language == language and block.note ~= "" then
      print(("%s:%d: %s %s"):format(block.file, block.line, language, block.note))
      skipped = skipped + 1
    elseif block.language == language and lacking[host_of(block)] then
      print(("%s:%d: %s not run: this system lacks the host %s"):format(block.file, block.line,
                                                                    language, host_of(block)))
      skipped = skipped + 1
    elseif block.language == language and language == "sh" then
      local start = os.time()
      report(block, run_block(block, "bash -euo pipefail"), (" (%d s)"):format(os.time() - start))
    elseif block.language == language then
      local ok, names = true, {}
      for _, host in ipairs(hosts) do
        ok = run_block(block, "LUA_CPATH=" .. quote(host.cpath .. ";;") .. " " .. host.lua) and ok
        names[#names + 1] = host.lua
      end
      report(block, ok, " under " .. table.concat(names, ", "))
    end
  end
end
for _, block in ipairs(blocks) do
  if not commands[block.language] then shown = shown + 1 end
end
os.remove(log)
os.remove(script)
print(("%d blocks shown only"):format(shown))
print(("readme: %d passed, %d failed, %d skipped"):format(passed, failed, skipped))
os.exit(failed == 0 and 0 or 1)
