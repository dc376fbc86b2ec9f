-- Run with package.cpath set to an install tree only: the module loads from there and works.
local md5 = require "zevadavo5"
assert(md5 == _G.md5 and md5 == package.loaded["md5"], "the md5 table is registered")
assert(md5.sum("abc") == "\144\1\80\152\60\210\79\176\214\150\63\125\40\225\127\114", "md5.sum")
assert(md5.decrypt(md5.crypt("a message", "a key", "seed"), "a key") == "a message", "round trip")
local stream = require "zevadavo5.stream"
assert(stream.digest():update("ab"):update("c"):digest() == md5.sum("abc"), "stream.digest")
local e = stream.encryptor("a key", "seed")
assert(e:update("a message") .. e:finish() == md5.crypt("a message", "a key", "seed"), "encryptor")
print(("%s loads zevadavo5 and zevadavo5.stream from %s"):format(jit and jit.version or _VERSION, package.cpath))
