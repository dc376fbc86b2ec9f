rockspec_format = "3.0"
package = "zevadavo5"
version = "0.1.0-1"
-- The release archive that scripts/release makes (git archive), beside this rockspec; the copy
-- that scripts/release writes into dist/ and packs names it by its full path. The source rock
-- carries the archive, so installing that needs neither the checkout nor the network.
source = {
  url = "zevadavo5-0.1.0.tar.gz",
  dir = "zevadavo5-0.1.0",
}
description = {
  summary = "MD5 digest and a small MD5-based stream cipher, as a native module",
  detailed = [[
    require "zevadavo5" gives the table md5 with md5.sum (the MD5 digest as 16 raw bytes),
    md5.exor (byte-wise XOR of equal-length strings), md5.crypt and md5.decrypt.
    require "zevadavo5.stream" gives digest, encryptor and decryptor objects that take their
    input in pieces, in constant memory (installed as zevadavo5/stream.so beside zevadavo5.so).
    Types for lua-language-server are in the rock's types directory.
    MD5 is broken for collision resistance and the cipher has no integrity check.
  ]],
  license = "MIT",
  -- No homepage yet: the project has no public address.
  maintainer = "the zevadavo5 authors",
  labels = { "md5", "digest", "hash", "cipher", "crypto" },
}
-- Windows through MinGW-w64 (GCC's vector extensions); macOS and FreeBSD built by design, untested.
supported_platforms = { "linux", "macosx", "freebsd", "windows" }
dependencies = {
  "lua >= 5.1, < 5.5",
}
build = {
  type = "cmake",
  -- LuaRocks names the headers of the Lua it builds for and where the rock's files go.
  variables = {
    LUA_INCDIR = "$(LUA_INCDIR)",
    CMAKE_INSTALL_PREFIX = "$(PREFIX)",
    ZEVADAVO5_INSTALL_CMOD = "$(LIBDIR)",
    BUILD_TESTING = "OFF",
  },
  -- Settings for one platform go in build.platforms.NAME, merged over the ones above: a Windows
  -- DLL links the Lua DLL's import library.
  platforms = { windows = { variables = { LUA_LIBRARIES = "$(LUA_LIBDIR)/$(LUALIB)" } } },
  copy_directories = { "docs", "examples", "types" },
}
-- The Lua suite, run by the interpreter of the Lua that the rock was built for, against the
-- modules on its package.cpath (see the script).
test = {
  type = "command",
  script = "tests/run_suite.lua",
}
