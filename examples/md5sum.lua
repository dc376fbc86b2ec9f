-- md5sum in Lua: prints the MD5 digest of each file as coreutils md5sum does, the digest in
-- lowercase hex, two spaces and the name. No name, or "-", reads standard input. A file that
-- cannot be read is reported on stderr; the others are still done and the exit status is 1.
-- Files are read in blocks through a stream.digest, so memory stays the same for any size.
--
--     lua5.1 examples/md5sum.lua [FILE]...
local stream = require "zevadavo5.stream"

local BLOCK = 64 * 1024

-- Like coreutils: a name holding a backslash, newline or carriage return is written escaped,
-- and its line starts with a backslash.
local escapes = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }

local function line_for(hexdigest, name)
  local escaped, count = name:gsub("[\\\n\r]", escapes)
  return (count > 0 and "\\" or "") .. hexdigest .. "  " .. escaped
end

-- The digest in hex of a named file, or of standard input for "-"; nil and a message on failure.
local function digest_of(name)
  local file, err = io.stdin, nil
  if name ~= "-" then file, err = io.open(name, "rb") end
  if not file then return nil, err end
  local d = stream.digest()
  local block, read_err
  repeat
    block, read_err = file:read(BLOCK)
    if block then d:update(block) end
  until not block
  if file ~= io.stdin then file:close() end
  if read_err then return nil, name .. ": " .. tostring(read_err) end
  return d:hexdigest()
end

local names = { ... }
if #names == 0 then names[1] = "-" end

local failed = false
for _, name in ipairs(names) do
  local hexdigest, err = digest_of(name)
  if hexdigest then
    io.write(line_for(hexdigest, name), "\n")
  else
    io.stderr:write("md5sum.lua: ", err, "\n")
    failed = true
  end
end
if failed then os.exit(1) end
