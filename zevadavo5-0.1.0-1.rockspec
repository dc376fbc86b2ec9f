rockspec_format = "3.0"
package = "zevadavo5"
version = "0.1.0-1"
-- The release archive that scripts/release makes (git archive): a file beside this rockspec, by
-- its name alone, so that no path of the machine that made it is in the release. The source rock
-- carries both, and LuaRocks finds the archive beside the rockspec that it unpacks from the rock;
-- the rockspec on its own installs from the directory holding both. Neither needs the network.
source = {
  url = "zevadavo5-0.1.0.tar.gz",
  dir = "zevadavo5-0.1.0",
}
description = {
  summary = "MD5 digest and a small MD5-based stream cipher, as a native module",
  detailed = [[
    require "zevadavo5" gives the table md5: md5.sum (the MD5 digest as 16 raw bytes), md5.exor
    (byte-wise XOR of equal-length strings), md5.crypt and md5.decrypt (a stream cipher with
    cyphertext feedback, its keystream MD5 of the key and a seed).
    require "zevadavo5.stream" (zevadavo5/stream.so beside zevadavo5.so) gives objects that take
    their input in pieces, in constant memory: stream.digest, stream.hmac (HMAC-MD5), with
    update_file (an open file to its end) and the fields digest_size, block_size and name,
    stream.encryptor and stream.decryptor; in the lanes of vector registers, stream.sums (the
    digests of many messages at once), stream.file_sums (of many files by name),
    stream.hmac_sums (the HMACs of many messages under one key) and stream.update_each (many
    digests and HMACs advanced at once); stream.hex (the hex digits of a string),
    stream.compare_digest (equality in a time that depends on the lengths alone),
    stream.random_bytes (bytes from the system's generator) and stream._VERSION.
    The README, with CHANGELOG.md and LICENSE beside it, is the rock's documentation (luarocks
    doc zevadavo5); types for lua-language-server are in the rock's types directory.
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
  "lua >= 5.1, < 5.6",
}
build = {
  type = "cmake",
  -- LuaRocks names the headers of the Lua it builds for and where the rock's files go.
  variables = {
    LUA_INCDIR = "$(LUA_INCDIR)",
    CMAKE_INSTALL_PREFIX = "$(PREFIX)",
    ZEVADAVO5_INSTALL_CMOD = "$(LIBDIR)",
    ZEVADAVO5_INSTALL_DOCS = "$(PREFIX)/docs",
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
