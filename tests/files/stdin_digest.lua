-- Standard input's digest through update_file, in hex: what stdin_test.sh holds to md5sum's.
local stream = require "zevadavo5.stream"
io.write(assert(stream.digest():update_file(io.stdin)):hexdigest(), "\n")
