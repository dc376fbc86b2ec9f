-- md5sum in Lua: coreutils md5sum's output, messages and exit status, with the files digested
-- side by side in lanes by stream.file_sums, which reads them in C.
--
--     lua5.4 examples/md5sum.lua [OPTION]... [FILE]...      (--help says the rest)
local stream = require "zevadavo5.stream"

-- The name in messages: coreutils' own, so that scripts reading them see no difference.
local PROGRAM = "md5sum"
-- Names given to one stream.file_sums call: enough to keep its lanes full, few enough that the
-- first lines come early and a list of any length takes bounded memory.
local BATCH = 16384
-- The piece in which a list is read.
local PIECE = 64 * 1024

local USAGE = [[
Usage: md5sum.lua [OPTION]... [FILE]...
Print or check MD5 (128-bit) checksums, as coreutils md5sum does.

With no FILE, or when FILE is -, read standard input.
  -b, --binary          read in binary mode (the same as text mode here; written as '*')
  -c, --check           read checksums from the FILEs and check them
      --tag             create a BSD-style checksum
  -t, --text            read in text mode (default)
  -z, --zero            end each output line with NUL, not newline,
                          and disable file name escaping
      --files0-from=F   digest (or with --check, check) the files whose names are in
                          file F, each ended by a NUL byte; F - reads them from standard
                          input: for more names than a command line holds (Lua 5.1
                          starts with no more than a few thousand), as in
                          find . -type f -print0 | lua md5sum.lua --files0-from=-

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet           don't print OK for each successfully verified file
      --status          don't output anything, status code shows success
      --strict          exit non-zero for improperly formatted checksum lines
  -w, --warn            warn about improperly formatted checksum lines

      --help            display this help and exit

Output, messages and exit status are those of coreutils md5sum (9.1), whose program name the
messages give, in English; the exit status is 1 if any file could not be read or did not match.
]]

local failed, write_failed = false, false

-- Output gathered and written a few thousand lines at a time: a write a line costs more than
-- the digest of a small file.
local pending_output, pending_count = {}, 0

local function flush_output()
  if not io.stdout:write(table.concat(pending_output, "", 1, pending_count))
    or not io.stdout:flush() then
    write_failed = true
  end
  pending_output, pending_count = {}, 0
end

-- A line's pieces (one to four), kept apart: a line made one string first costs Lua an
-- allocation.
local function put(a, b, c, d)
  local n = pending_count + 1
  pending_output[n] = a
  if b then
    pending_output[n + 1], pending_output[n + 2], pending_output[n + 3] = b, c, d
    n = n + 3
  end
  pending_count = n
  if n >= 16384 then flush_output() end
end

-- As coreutils' error(): standard output first, so that the two keep their order.
local function complain(text)
  flush_output()
  io.stderr:write(PROGRAM, ": ", text, "\n")
end

local function usage_error(text)
  complain(text)
  io.stderr:write("Try '", PROGRAM, " --help' for more information.\n")
  os.exit(1)
end

-- A name in a message, quoted as coreutils' quotef quotes it: left as it is if nothing in it
-- means anything to a shell, else in single quotes, with $'\ooo' for the bytes that do not
-- print, and in double quotes if only single quotes made it need them. What prints depends on
-- the locale that md5sum would take from the environment: in a UTF-8 one, the characters from
-- U+00A0 on but the separators U+2028 and U+2029, the noncharacters and the unassigned planes 4
-- to 13 (glibc also escapes the unassigned code points of the other planes, which this does
-- not know); elsewhere ASCII's alone.
local utf8_locale
do
  local previous = os.setlocale(nil, "ctype")
  local chosen = os.setlocale("", "ctype")
  os.setlocale(previous, "ctype")
  utf8_locale = chosen ~= nil and (chosen:lower():gsub("-", "")):find("utf8") ~= nil
end

local LEAD_BITS = { [2] = 0xC0, [3] = 0xE0, [4] = 0xF0 }

-- The printable UTF-8 character at byte i of name, or nil.
local function printable_character(name, i)
  local b = name:byte(i)
  local length = (b >= 0xC2 and b <= 0xDF and 2) or (b >= 0xE0 and b <= 0xEF and 3)
    or (b >= 0xF0 and b <= 0xF4 and 4)
  if not length then return nil end
  local code = b - LEAD_BITS[length]
  for k = 1, length - 1 do
    local c, low, high = name:byte(i + k), 0x80, 0xBF
    if k == 1 then
      low = (b == 0xE0 and 0xA0) or (b == 0xF0 and 0x90) or 0x80
      high = (b == 0xED and 0x9F) or (b == 0xF4 and 0x8F) or 0xBF
    end
    if not c or c < low or c > high then return nil end
    code = code * 64 + c - 0x80
  end
  if code < 0xA0 or code == 0x2028 or code == 0x2029 or (code >= 0xFDD0 and code <= 0xFDEF)
    or code % 0x10000 >= 0xFFFE or (code >= 0x40000 and code < 0xE0000) then
    return nil
  end
  return name:sub(i, i + length - 1)
end

-- The name as md5sum's quoting reads it: printable characters, and single bytes.
local function units(name)
  local list, i = {}, 1
  while i <= #name do
    local unit = utf8_locale and name:byte(i) >= 0x80 and printable_character(name, i)
      or name:sub(i, i)
    list[#list + 1] = unit
    i = i + #unit
  end
  return list
end

local named_escapes = { ["\a"] = "a", ["\b"] = "b", ["\f"] = "f", ["\n"] = "n", ["\r"] = "r",
  ["\t"] = "t", ["\v"] = "v" }

local function printable(unit) return #unit > 1 or (unit >= " " and unit <= "~") end

-- Whether a printable unit at position i of n bytes leaves a name unquoted, or lets it go in
-- double quotes.
local function plain_unit(unit, i, n)
  return #unit > 1 or unit:find("[%w%%+,%-./@%]_]") or (i > 1 and unit:find("[#~]"))
    or (n > 1 and unit:find("[{}]"))
end

local function double_quotable_unit(unit, i, n)
  return #unit > 1 or unit:find("[%w%%+,%-./:%]_@ ]") or (i == 1 and unit:find("[#~]"))
    or (n == 1 and unit:find("[{}]"))
end

-- One pass of the quoting, the $'' form open from the start if escaping: coreutils quotes a name
-- again so when its single quotes could not go in double quotes, the form left open by its end.
local function single_quoted(list, n, escaping)
  local out, single, double_fits = { "'" }, false, true
  for i, unit in ipairs(list) do
    if not printable(unit) then
      if not escaping then out[#out + 1], escaping = "'$'", true end
      out[#out + 1] = "\\" .. (named_escapes[unit] or string.format("%03o", unit:byte()))
      double_fits = false
    elseif unit == "'" then
      out[#out + 1], single, escaping = "'\\''", true, false
    else
      if escaping then out[#out + 1], escaping = "''", false end
      out[#out + 1] = unit
      double_fits = double_fits and double_quotable_unit(unit, i, n) and true or false
    end
  end
  out[#out + 1] = "'"
  return table.concat(out), single, double_fits, escaping
end

local function quoted(name)
  if name == "" then return "''" end
  local list, plain = units(name), true
  for i, unit in ipairs(list) do
    plain = plain and printable(unit) and plain_unit(unit, i, #name) and true or false
  end
  if plain then return name end
  local text, single, double_fits, escaping = single_quoted(list, #name, false)
  if not single then return text end
  if double_fits then return '"' .. name .. '"' end
  return (single_quoted(list, #name, escaping))
end

-- The reason in the io library's "NAME: reason".
local function reason_of(name, message)
  if message:sub(1, #name + 2) == name .. ": " then return message:sub(#name + 3) end
  return message
end

local function report(name, message) complain(quoted(name) .. ": " .. reason_of(name, message)) end

-- Standard input as bytes, for lists read from it (digest:update_file reads any stream as bytes
-- itself). POSIX systems have no other way to read it; Windows' C runtime opens it in text mode,
-- where CR LF reads as LF and byte 26 ends the input, and Lua has no function that changes a
-- file's mode. Under LuaJIT the FFI calls the runtime's _setmode(0, _O_BINARY); under any other
-- Lua on Windows, standard input is what the host made of it (binary in the lua.exe of
-- scripts/cross, which sets it so before it runs the script, as an application that embeds Lua
-- would; text in a stock lua.exe, where a list is best named instead of piped in).
local stdin_binary = package.config:sub(1, 1) ~= "\\"
local function binary_stdin()
  if stdin_binary then return io.stdin end
  stdin_binary = true
  local has_ffi, ffi = pcall(require, "ffi")
  if has_ffi then
    ffi.cdef "int _setmode(int fd, int mode);"
    ffi.C._setmode(0, 0x8000)
  end
  return io.stdin
end

-- Digests names in order, "-" as standard input, calling done(i, hex) or done(i, false, message)
-- for each in turn.
local function digest_all(names, done)
  local start = 1
  while start <= #names do
    if names[start] == "-" then
      local digest, err = stream.digest():update_file(io.stdin)
      done(start, digest and digest:hexdigest(), err and "-: " .. err)
      start = start + 1
    else
      local batch, count = {}, 0
      while count < BATCH and names[start + count] and names[start + count] ~= "-" do
        count = count + 1
        batch[count] = names[start + count - 1]
      end
      local sums, errors = stream.file_sums(batch, "hex")
      for k = 1, count do done(start + k - 1, sums[k], errors[k]) end
      start = start + count
    end
  end
end

-- What the command line asks for: coreutils' options, parsed as getopt_long does (options and
-- names in any order, "--" ends the options, a long option by any unambiguous start of its name).
local options = { names = {} }
local long_options = {
  { "check", "c" }, { "ignore-missing" }, { "quiet" }, { "status" }, { "warn", "w" },
  { "strict" }, { "tag" }, { "zero", "z" }, { "binary", "b" }, { "text", "t" },
  { "files0-from", argument = true }, { "help" },
}
local short_options = { c = "check", w = "warn", z = "zero", b = "binary", t = "text" }

local function set_option(name, value)
  if name == "help" then
    io.stdout:write(USAGE)
    os.exit(0)
  elseif name == "binary" or name == "text" then
    options.binary = name == "binary"
  elseif name == "tag" then
    options.tag, options.binary = true, true
  elseif name == "warn" or name == "quiet" or name == "status" then
    -- Each of the three overrides the other two.
    options.warn, options.quiet, options.status = name == "warn", name == "quiet", name == "status"
  else
    options[name] = value or true
  end
end

local function long_option(text)
  local given, value = text:match("^([^=]*)=(.*)$")
  given = given or text
  local found = {}
  for _, option in ipairs(long_options) do
    if option[1] == given then
      found = { option }
      break
    end
    if option[1]:sub(1, #given) == given then found[#found + 1] = option end
  end
  if #found == 0 then usage_error("unrecognized option '--" .. text .. "'") end
  if #found > 1 then
    local names = {}
    for k, option in ipairs(found) do names[k] = " '--" .. option[1] .. "'" end
    usage_error("option '--" .. given .. "' is ambiguous; possibilities:" .. table.concat(names))
  end
  return found[1], value
end

local arguments, at = { ... }, 1
while at <= #arguments do
  local argument = arguments[at]
  at = at + 1
  if argument == "--" then
    for k = at, #arguments do options.names[#options.names + 1] = arguments[k] end
    break
  elseif argument:sub(1, 2) == "--" then
    local option, value = long_option(argument:sub(3))
    if option.argument and not value then
      value = arguments[at]
      if not value then usage_error("option '--" .. option[1] .. "' requires an argument") end
      at = at + 1
    elseif value and not option.argument then
      usage_error("option '--" .. option[1] .. "' doesn't allow an argument")
    end
    set_option(option[1], value)
  elseif argument:sub(1, 1) == "-" and #argument > 1 then
    for k = 2, #argument do
      local letter = argument:sub(k, k)
      if not short_options[letter] then usage_error("invalid option -- '" .. letter .. "'") end
      set_option(short_options[letter])
    end
  else
    options.names[#options.names + 1] = argument
  end
end

-- The same checks, in the same order, as coreutils.
if options.tag and options.binary == false then usage_error("--tag does not support --text mode") end
if options.zero and options.check then
  usage_error("the --zero option is not supported when verifying checksums")
end
if options.tag and options.check then
  usage_error("the --tag option is meaningless when verifying checksums")
end
if options.binary ~= nil and options.check then
  usage_error("the --binary and --text options are meaningless when verifying checksums")
end
for _, name in ipairs { "ignore-missing", "status", "warn", "quiet", "strict" } do
  if options[name] and not options.check then
    usage_error("the --" .. name .. " option is meaningful only when verifying checksums")
  end
end

-- The names of a --files0-from file, each ended by a NUL (the last may lack it).
local function names_from(list)
  local file, err = binary_stdin(), nil
  if list ~= "-" then file, err = io.open(list, "rb") end
  if not file then
    report(list, err)
    os.exit(1)
  end
  local text
  text, err = file:read("*a")
  if not text then
    complain(quoted(list) .. ": read error")
    os.exit(1)
  end
  if file ~= io.stdin then file:close() end
  if text ~= "" and text:sub(-1) ~= "\0" then text = text .. "\0" end
  -- Split by a plain search: a pattern's class tests every byte, a tenth of a run over small
  -- files under Lua 5.1.
  local names, start = {}, 1
  while start <= #text do
    local stop = text:find("\0", start, true)
    if stop == start then
      complain(quoted(list) .. ":" .. #names + 1 .. ": invalid zero-length file name")
      os.exit(1)
    end
    names[#names + 1] = text:sub(start, stop - 1)
    start = stop + 1
  end
  return names
end

if options["files0-from"] then
  if #options.names > 0 then
    complain("extra operand " .. quoted(options.names[1]))
    io.stderr:write("file operands cannot be combined with --files0-from\n")
    io.stderr:write("Try '", PROGRAM, " --help' for more information.\n")
    os.exit(1)
  end
  options.names = names_from(options["files0-from"])
elseif #options.names == 0 then
  options.names[1] = "-"
end

-- Digests as md5sum prints them: a name holding a backslash, newline or carriage return is
-- written escaped, and its line starts with a backslash (not with --zero).
local escapes = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }

local function must_escape(name)
  return (name:find("\\", 1, true) or name:find("\n", 1, true) or name:find("\r", 1, true)) ~= nil
end

local function escaped(name, escape)
  if not escape then return name end
  return (name:gsub("[\\\n\r]", escapes))
end

local function print_sums(names)
  local separator = options.binary and " *" or "  "
  local ending = options.zero and "\0" or "\n"
  -- One search of all the names first: most lists have no name to escape.
  local any_escaped = not options.zero and must_escape(table.concat(names))
  digest_all(names, function(i, hex, message)
    if not hex then
      report(names[i], message)
      failed = true
      return
    end
    local name = names[i]
    local escape = any_escaped and must_escape(name)
    if options.tag then
      put((escape and "\\" or "") .. "MD5 (" .. escaped(name, escape) .. ") = " .. hex .. ending)
    elseif escape then
      put("\\" .. hex .. separator .. escaped(name, escape) .. ending)
    else
      put(hex, separator, name, ending)
    end
  end)
end

-- Check mode. A line of a list, as coreutils reads it: "HEX  NAME" or "HEX *NAME", or the BSD
-- form "MD5 (NAME) = HEX", or "HEX NAME" if the first such line was so; a leading backslash
-- marks a name escaped with \\, \n and \r. Gives the name, the hex digits, or nothing.
local bsd_reversed -- nil until a line decides, as coreutils' own

local function unescape(name)
  local bad = false
  local text = name:gsub("\\(.?)", function(c)
    if c == "n" then return "\n" elseif c == "r" then return "\r" elseif c == "\\" then return "\\" end
    bad = true
  end)
  if bad or text:find("%z") then return nil end
  return text
end

local function hex_digits(s) return #s == 32 and not s:find("[^%x]") end

local function parse_line(s)
  local i = s:find("[^ \t]") or #s + 1
  local escaped_name = s:sub(i, i) == "\\"
  if escaped_name then i = i + 1 end
  if s:sub(i, i + 2) == "MD5" then
    i = i + 3
    if s:sub(i, i) == " " then i = i + 1 end
    if s:sub(i, i) ~= "(" then return nil end
    local rest = s:sub(i + 1)
    local close = rest:match(".*()%)")
    if not close then return nil end
    local name, hex = rest:sub(1, close - 1), rest:sub(close + 1):match("^[ \t]*=[ \t]*(.*)$")
    name = escaped_name and unescape(name) or not escaped_name and name:match("^[^%z]*")
    if not name or not hex or not hex_digits(hex) then return nil end
    return name, hex
  end
  if #s - i + 1 < 34 + (s:sub(i, i) == "\\" and 1 or 0) then return nil end
  local hex = s:sub(i, i + 31)
  i = i + 32
  if not s:sub(i, i):find("^[ \t]$") or not hex_digits(hex) then return nil end
  i = i + 1
  local mark = s:sub(i, i)
  if #s - i + 1 == 1 or (mark ~= " " and mark ~= "*") then
    if bsd_reversed == false then return nil end
    bsd_reversed = true
  elseif bsd_reversed ~= true then
    bsd_reversed = false
    i = i + 1
  end
  local name = s:sub(i)
  -- A name that is not escaped ends at a zero byte, as C reads it.
  name = escaped_name and unescape(name) or not escaped_name and name:match("^[^%z]*")
  if not name then return nil end
  return name, hex
end

-- The lines of a file, read in pieces (Lua 5.1 reads a line with a zero byte short), each
-- without its newline; nil at the end, false and the message on a read error.
local function lines_of(file)
  local held, at = "", 1
  return function()
    while true do
      local newline = held:find("\n", at, true)
      if newline then
        local line = held:sub(at, newline - 1)
        at = newline + 1
        return line
      end
      local piece, err = file:read(PIECE)
      if err then return false, err end
      if not piece then
        if at > #held then return nil end
        local line = held:sub(at)
        held, at = "", 1
        return line
      end
      held, at = held:sub(at) .. piece, 1
    end
  end
end

local function check_list(list)
  local file, err, shown = io.stdin, nil, "standard input"
  if list == "-" then
    binary_stdin()
  else
    shown = list
    file, err = io.open(list, "rb")
    if not file then
      report(list, err)
      return false
    end
  end
  local bad_lines, unread, mismatched, proper, matched = 0, 0, 0, false, false
  local pending, names, number = {}, {}, 0

  -- The lines read so far: each result in order, with the warnings of bad lines among them.
  local function settle()
    local sums = {}
    local messages = {}
    digest_all(names, function(k, hex, message) sums[k], messages[k] = hex, message end)
    for _, entry in ipairs(pending) do
      if not entry.name then
        if options.warn then
          complain(quoted(shown) .. ": " .. entry.number .. ": improperly formatted MD5 checksum line")
        end
      else
        local hex, message = sums[entry.index], messages[entry.index]
        local lead = not options.status and entry.name:find("\n") and "\\" or ""
        local name = escaped(entry.name, lead ~= "")
        if not hex then
          local reason = reason_of(entry.name, message)
          if not (options["ignore-missing"] and reason == "No such file or directory") then
            report(entry.name, message)
            unread = unread + 1
            if not options.status then put(lead .. name .. ": FAILED open or read\n") end
          end
        elseif hex ~= entry.hex:lower() then
          mismatched = mismatched + 1
          if not options.status then put(lead .. name .. ": FAILED\n") end
        else
          matched = true
          if not options.status and not options.quiet then put(lead .. name .. ": OK\n") end
        end
      end
    end
    pending, names = {}, {}
  end

  local next_line, read_failed = lines_of(file), false
  while true do
    local line = next_line()
    if not line then
      read_failed = line == false
      break
    end
    number = number + 1
    line = line:gsub("\r$", "")
    if line:sub(1, 1) ~= "#" and line ~= "" then
      local name, hex = parse_line(line)
      if name then
        proper = true
        names[#names + 1] = name
        pending[#pending + 1] = { name = name, hex = hex, index = #names }
      else
        bad_lines = bad_lines + 1
        pending[#pending + 1] = { number = number }
      end
      if #names >= BATCH then settle() end
    end
  end
  settle()
  if file ~= io.stdin then file:close() end
  if read_failed then
    complain(quoted(shown) .. ": read error")
    return false
  end
  if not proper then
    complain(quoted(shown) .. ": no properly formatted checksum lines found")
    return false
  end
  local function warn(count, one, many)
    if count > 0 then complain(string.format("WARNING: %d %s", count, count == 1 and one or many)) end
  end
  if not options.status then
    warn(bad_lines, "line is improperly formatted", "lines are improperly formatted")
    warn(unread, "listed file could not be read", "listed files could not be read")
    warn(mismatched, "computed checksum did NOT match", "computed checksums did NOT match")
    if options["ignore-missing"] and not matched then
      complain(quoted(shown) .. ": no file was verified")
    end
  end
  return matched and mismatched == 0 and unread == 0 and not (options.strict and bad_lines > 0)
end

if options.check then
  for _, list in ipairs(options.names) do
    if not check_list(list) then failed = true end
  end
else
  print_sums(options.names)
end
flush_output()
if write_failed then
  complain("write error")
  failed = true
end
os.exit(failed and 1 or 0)
