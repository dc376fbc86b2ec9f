rockspec_format = "3.0"
package = "zevadavo5"
version = "0.1.0-1"
source = {
  url = "git+file://.",
}
description = {
  summary = "MD5 digest and a small MD5-based stream cipher, as a native module",
  detailed = [[
    require "zevadavo5" gives the table md5 with md5.sum (the MD5 digest as 16 raw bytes),
    md5.exor (byte-wise XOR of equal-length strings), md5.crypt and md5.decrypt.
    require "zevadavo5.stream" gives digest, encryptor and decryptor objects that take their
    input in pieces, in constant memory (installed as zevadavo5/stream.so beside zevadavo5.so).
    MD5 is broken for collision resistance and the cipher has no integrity check.
  ]],
  license = "MIT",
}
-- Windows through MinGW-w64 (GCC's vector extensions); macOS and FreeBSD built by design, untested.
supported_platforms = { "linux", "macosx", "freebsd", "windows" }
dependencies = {
  "lua >= 5.1, < 5.5",
}
build = {
  type = "cmake",
  -- LuaRocks names the headers of the Lua it builds for and where the rock's library goes.
  variables = {
    LUA_INCDIR = "$(LUA_INCDIR)",
    ZEVADAVO5_INSTALL_CMOD = "$(LIBDIR)",
    BUILD_TESTING = "OFF",
  },
  -- A DLL links the Lua DLL's import library.
  platforms = { windows = { variables = { LUA_LIBRARIES = "$(LUA_LIBDIR)/$(LUALIB)" } } },
}
