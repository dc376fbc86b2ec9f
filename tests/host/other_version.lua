-- Run by a Lua of another version than the one the modules were built for (Lua 5.2 and later):
-- each require fails with Lua's own error, either the open function's check of the version or
-- the loader's for a function that this Lua lacks, and the interpreter lives on.
-- Usage: lua5.X other_version.lua CPATH
package.cpath = assert(arg[1], "usage: other_version.lua CPATH")
for _, name in ipairs { "zevadavo5", "zevadavo5.stream" } do
  local loaded, message = pcall(require, name)
  assert(not loaded, name .. " loaded by " .. _VERSION)
  message = tostring(message)
  local known = { "version mismatch", "incompatible numeric types", "undefined symbol" }
  local found = false
  for _, text in ipairs(known) do found = found or message:find(text, 1, true) ~= nil end
  assert(found, name .. ": " .. message)
  print(_VERSION .. ", " .. name .. ": " .. message:gsub("%s+", " "))
end
