-- md5.decrypt of 1 MiB with a 16-byte key, once; with the argument "baseline", everything but
-- that call (the modules loaded, the cyphertext made), to be subtracted. The cyphertext has no
-- seed and a body of the benchmarks' bytes.
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local md5 = require "zevadavo5"
local measure = require "measure"
local cyphertext = "\0" .. measure.bytes(1024 * 1024)
if arg[1] ~= "baseline" then md5.decrypt(cyphertext, "sixteen byte key") end
