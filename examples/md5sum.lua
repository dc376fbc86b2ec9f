-- md5sum in Lua: prints the MD5 digest of each file as coreutils md5sum does, the digest in
-- lowercase hex, two spaces and the name. No name, or "-", reads standard input. A file that
-- cannot be read is reported on stderr; the others are still done and the exit status is 1.
--
--     lua5.1 examples/md5sum.lua [FILE]...
local md5 = require "zevadavo5"

local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

-- Like coreutils: a name holding a backslash, newline or carriage return is written escaped,
-- and its line starts with a backslash.
local escapes = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }

local function line_for(digest, name)
  local escaped, count = name:gsub("[\\\n\r]", escapes)
  return (count > 0 and "\\" or "") .. hex(digest) .. "  " .. escaped
end

-- The whole contents of a named file, or of standard input for "-"; nil and a message on failure.
local function contents(name)
  if name == "-" then return io.stdin:read("*a") end
  local file, err = io.open(name, "rb")
  if not file then return nil, err end
  local data, read_err = file:read("*a")
  file:close()
  if not data then return nil, name .. ": " .. tostring(read_err) end
  return data
end

local names = { ... }
if #names == 0 then names[1] = "-" end

local failed = false
for _, name in ipairs(names) do
  local data, err = contents(name)
  if data then
    io.write(line_for(md5.sum(data), name), "\n")
  else
    io.stderr:write("md5sum.lua: ", err, "\n")
    failed = true
  end
end
if failed then os.exit(1) end
