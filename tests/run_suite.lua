-- Runs the Lua suite (tests/lua, busted) in the interpreter that runs this script, against the
-- zevadavo5 that this interpreter finds on its package.cpath. `luarocks test` runs it with the
-- Lua that the rock was built for; for a rock in a tree of its own, set the paths first:
--   eval "$(luarocks --lua-version=5.4 --tree TREE path)" && luarocks --lua-version=5.4 test
local suite = ((arg and arg[0] or ""):match("^(.*)[/\\]") or ".") .. "/lua"
package.path = suite .. "/?.lua;" .. package.path

local found, module = pcall(require("support").module_path)
if not found then
  io.stderr:write("zevadavo5 is not on package.cpath; for a rock in a tree of its own, first: ",
                  'eval "$(luarocks --tree TREE path)"\n')
  os.exit(1)
end
local have_busted, runner = pcall(require, "busted.runner")
if not have_busted then
  io.stderr:write("the suite needs busted (Debian's lua-busted, or the busted rock): ", runner,
                  "\n")
  os.exit(1)
end
print(("Lua suite under %s, on %s"):format(jit and jit.version or _VERSION, module))
arg = { [0] = "busted", suite }
runner({ standalone = false })
