-- md5.decrypt of 1 MiB with a 16-byte key, once; with the argument "baseline", everything but
-- that call (the module loaded, the cyphertext made), to be subtracted.
local md5 = require "zevadavo5"
local cyphertext = "\0" .. string.rep("0123456789abcdef", 65536)
if arg[1] ~= "baseline" then md5.decrypt(cyphertext, "sixteen byte key") end
