#!/usr/bin/env bash
# examples/crypt_file.lua: a new key of 32 random bytes, a round trip of files larger than one
# block and of an empty one, the cyphertext compared with md5.crypt's under the same seed.
# usage: crypt_file_test.sh LUA MODULE_DIR
set -euo pipefail
source "$(dirname "$0")/example_setup.sh" crypt_file "$@"

"$lua" "$script" key key
"$lua" "$script" key other-key
[ "$(wc -c < key)" -eq 32 ] || fail "a key of $(wc -c < key) bytes, not 32"
! cmp -s key other-key || fail "two keys alike"
head -c $((3 * 65536 + 17)) /dev/urandom > several-blocks
: > empty
cat > check.lua <<'LUA'
local md5 = require "zevadavo5"
local function read(name) local f = assert(io.open(name, "rb")) local s = f:read("*a") f:close() return s end
local plain, cyphered, key = read(arg[1]), read(arg[2]), read("key")
assert(cyphered:byte(1) == 16, "a 16-byte seed")
assert(cyphered == md5.crypt(plain, key, cyphered:sub(2, 17)), "cyphertext differs from md5.crypt")
LUA
for file in several-blocks empty; do
    "$lua" "$script" encrypt key "$file" "$file.enc"
    "$lua" check.lua "$file" "$file.enc" || fail "$file: not md5.crypt's cyphertext"
    "$lua" "$script" decrypt key "$file.enc" "$file.dec"
    cmp "$file" "$file.dec" || fail "$file: no round trip"
done

# An invalid cyphertext: an error, and no output left behind.
printf '\021abc' > invalid
if "$lua" "$script" decrypt key invalid out 2> err; then fail "invalid cyphertext accepted"; fi
grep -q "invalid cyphered string" err || fail "no error for an invalid cyphertext: $(cat err)"
[ ! -e out ] || fail "output left behind"
echo "crypt_file.lua round-trips and agrees with md5.crypt"
