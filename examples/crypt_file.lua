-- Encrypts or decrypts a file of any size in blocks, in constant memory, through the encryptor
-- and decryptor of zevadavo5.stream. The key is the contents of KEYFILE (at most 256 bytes), so
-- that it shows in no process list; the encryptor takes a random 16-byte seed. "key" writes a
-- new KEYFILE of 32 random bytes from the operating system (stream.random_bytes).
--
--     lua5.1 examples/crypt_file.lua key KEYFILE
--     lua5.1 examples/crypt_file.lua encrypt|decrypt KEYFILE INPUT OUTPUT
local stream = require "zevadavo5.stream"

local BLOCK = 64 * 1024

local function fail(message)
  io.stderr:write("crypt_file.lua: ", message, "\n")
  os.exit(1)
end

local mode, key_name, input_name, output_name = ...
if not (mode == "key" and key_name or (mode == "encrypt" or mode == "decrypt") and output_name) then
  fail("usage: crypt_file.lua key KEYFILE | encrypt|decrypt KEYFILE INPUT OUTPUT")
end

local function open(name, how)
  local file, err = io.open(name, how)
  if not file then fail(err) end
  return file
end

if mode == "key" then
  local file = open(key_name, "wb")
  assert(file:write(stream.random_bytes(32)))
  assert(file:close())
  return
end

local key_file = open(key_name, "rb")
local key = key_file:read("*a")
key_file:close()

local input, output = open(input_name, "rb"), open(output_name, "wb")
-- Errors such as a bad key or an invalid cyphertext are raised by the module; reported here.
local ok, err = pcall(function()
  local cipher = mode == "encrypt" and stream.encryptor(key) or stream.decryptor(key)
  while true do
    local block = input:read(BLOCK)
    if not block then break end
    assert(output:write(cipher:update(block)))
  end
  assert(output:write(cipher:finish()))
end)
input:close()
assert(output:close())
if not ok then
  os.remove(output_name)
  fail(tostring(err))
end
