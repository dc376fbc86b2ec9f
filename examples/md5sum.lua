-- md5sum in Lua: prints the MD5 digest of each file as coreutils md5sum does, the digest in
-- lowercase hex, two spaces and the name, in the order the names are given. No name, or "-",
-- reads standard input. A file that cannot be read is reported on stderr as md5sum reports it;
-- the others are still done and the exit status is 1.
-- Many files are open at once, each read in pieces, and each round's pieces go through
-- stream.update_each, which digests them side by side in lanes; a file that ends frees its lane
-- for the next. Memory stays the same for any size of file.
--
--     lua5.1 examples/md5sum.lua [FILE]...
local stream = require "zevadavo5.stream"

local LANES = 16
local PIECE = 64 * 1024

-- Like coreutils: a name holding a backslash, newline or carriage return is written escaped,
-- and its line starts with a backslash.
local escapes = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }

local function line_for(hexdigest, name)
  local escaped, count = name:gsub("[\\\n\r]", escapes)
  return (count > 0 and "\\" or "") .. hexdigest .. "  " .. escaped .. "\n"
end

local names = { ... }
if #names == 0 then names[1] = "-" end

-- Standard input as bytes. POSIX systems have no other way to read it; Windows' C runtime opens
-- it in text mode, where CR LF reads as LF and byte 26 ends the input, and Lua has no function
-- that changes a file's mode. Under LuaJIT the FFI calls the runtime's _setmode(0, _O_BINARY);
-- under any other Lua on Windows, standard input is what the host made of it (binary in the
-- lua.exe of scripts/cross, which sets it so before it runs the script, as an application that
-- embeds Lua would; text in a stock lua.exe, where a file is best named instead of piped in).
local function binary_stdin()
  if package.config:sub(1, 1) ~= "\\" then return end
  local has_ffi, ffi = pcall(require, "ffi")
  if has_ffi then
    ffi.cdef "int _setmode(int fd, int mode);"
    ffi.C._setmode(0, 0x8000)
  end
end
for _, name in ipairs(names) do
  if name == "-" then
    binary_stdin()
    break
  end
end

-- results[i]: the line for names[i], or false and errors[i] its message; printed in order.
local results, errors, printed = {}, {}, 0
local failed = false

local function print_ready()
  while results[printed + 1] ~= nil do
    printed = printed + 1
    if results[printed] then
      io.stdout:write(results[printed])
    else
      io.stdout:flush()
      io.stderr:write("md5sum: ", errors[printed], "\n")
      failed = true
    end
  end
end

-- The files being read: each with its index, file and digest. Standard input is read by one at
-- a time: a second "-" waits for the first to end.
local open, next_name, reading_stdin = {}, 1, false

local function finish(slot, err)
  if slot.file == io.stdin then
    reading_stdin = false
  else
    slot.file:close()
  end
  if err then
    results[slot.index], errors[slot.index] = false, names[slot.index] .. ": " .. tostring(err)
  else
    results[slot.index] = line_for(slot.digest:hexdigest(), names[slot.index])
  end
end

local function fill()
  while #open < LANES and next_name <= #names do
    local name = names[next_name]
    if name == "-" and reading_stdin then return end
    local file, err = io.stdin, nil
    if name ~= "-" then file, err = io.open(name, "rb") end
    if file then
      reading_stdin = reading_stdin or file == io.stdin
      open[#open + 1] = { index = next_name, file = file, digest = stream.digest() }
    else
      results[next_name], errors[next_name] = false, err
    end
    next_name = next_name + 1
  end
end

-- A round: a piece of each open file, digested together; a piece shorter than asked for is a
-- file's last (read fills it unless the file ends or fails).
fill()
while #open > 0 do
  local digests, pieces, still = {}, {}, {}
  for _, slot in ipairs(open) do
    local piece, err = slot.file:read(PIECE)
    if err then
      finish(slot, err)
    else
      if piece then
        digests[#digests + 1], pieces[#pieces + 1] = slot.digest, piece
      end
      slot.last = not piece or #piece < PIECE
      still[#still + 1] = slot
    end
  end
  stream.update_each(digests, pieces)
  open = {}
  for _, slot in ipairs(still) do
    if slot.last then finish(slot) else open[#open + 1] = slot end
  end
  fill()
  print_ready()
end
print_ready()
if failed then os.exit(1) end
