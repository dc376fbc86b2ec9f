#!/usr/bin/env bash
# examples/md5sum.lua against coreutils md5sum: usage: md5sum_test.sh LUA MODULE_DIR
# LUA is the interpreter (or host program) to run it with, MODULE_DIR holds zevadavo5.so.
set -euo pipefail
source "$(dirname "$0")/example_setup.sh" md5sum "$@"

: > empty
printf 'x' > one-byte
printf 'a\0b\0\0\377\200c\0' > zero-bytes
head -c $((5 * 1024 * 1024 + 3)) /dev/urandom > several-mib
printf 'spaced' > 'a name with a space'
printf 'odd' > 'back\slash'
files=(empty one-byte zero-bytes several-mib 'a name with a space' 'back\slash')

# Every file at once, in order, exactly as md5sum prints them.
diff <(md5sum "${files[@]}") <("$lua" "$script" "${files[@]}") || fail "output differs from md5sum"

# Standard input, as "-" and with no name at all.
diff <(md5sum - < zero-bytes) <("$lua" "$script" - < zero-bytes) || fail "'-' differs"
diff <(md5sum < several-mib) <("$lua" "$script" < several-mib) || fail "no name differs"

# A file that is missing and one that is a directory: reported on stderr, the rest still done,
# exit status non-zero.
mkdir directory
status=0
"$lua" "$script" one-byte missing directory empty > out 2> err || status=$?
[ "$status" -ne 0 ] || fail "exit status 0 despite unreadable files"
diff <(md5sum one-byte empty) out || fail "readable files not all done"
grep -q "missing: No such file or directory" err || fail "no error for the missing file: $(cat err)"
grep -q "directory: Is a directory" err || fail "no error for the directory: $(cat err)"
echo "md5sum.lua agrees with md5sum"
