-- Both modules, as installed, load and work: run with package.cpath set to an install tree, or
-- with the interpreter's own paths for a system install. Given a directory, both must load from
-- there.
local support = dofile(((arg[0]):match("^(.*)[/\\]") or ".") .. "/../lua/support.lua")
local md5 = require "zevadavo5"
assert(md5 == _G.md5 and md5 == package.loaded["md5"], "the md5 table is registered")
for _, case in ipairs(support.known_answers("MD5")) do
  assert(md5.sum(case.Input) == case.Output, "md5.sum")
end
assert(md5.decrypt(md5.crypt("a message", "a key", "seed"), "a key") == "a message", "round trip")
local stream = require "zevadavo5.stream"
assert(stream.digest():update("ab"):update("c"):digest() == md5.sum("abc"), "stream.digest")
local e = stream.encryptor("a key", "seed")
assert(e:update("a message") .. e:finish() == md5.crypt("a message", "a key", "seed"), "encryptor")

local files = { support.module_path("zevadavo5"), support.module_path("zevadavo5.stream") }
for _, file in ipairs(files) do
  local within = not arg[1] or file:sub(1, #arg[1] + 1) == arg[1] .. "/"
  assert(within, file .. " is not in " .. tostring(arg[1]))
end
print(("%s loads %s and %s"):format(jit and jit.version or _VERSION, files[1], files[2]))
