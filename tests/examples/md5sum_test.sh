#!/usr/bin/env bash
# examples/md5sum.lua against coreutils md5sum: usage: md5sum_test.sh LUA MODULE_DIR [windows]
# LUA is the interpreter (or host program) to run it with, MODULE_DIR holds zevadavo5.so. With
# "windows" (LUA under wine), the files and standard input only: there a backslash separates
# directories, the errors are Windows' own and lines end in CR LF, which is taken off.
set -euo pipefail
source "$(dirname "$0")/example_setup.sh" md5sum "$@"
if [ -n "$windows" ]; then
    run() { "$lua" "$@" | tr -d '\r'; }
else
    run() { "$lua" "$@"; }
fi

: > empty
printf 'x' > one-byte
printf 'a\0b\0\0\377\200c\0' > zero-bytes
head -c $((5 * 1024 * 1024 + 3)) /dev/urandom > several-mib
printf 'spaced' > 'a name with a space'
printf 'odd' > 'back\slash'
# What a text mode would change: CR LF, a lone CR and byte 26 (Windows' end of a text file).
printf 'a\r\nb\x1ac\r' > text-mode-bytes
files=(empty one-byte zero-bytes text-mode-bytes several-mib 'a name with a space')
[ -n "$windows" ] || files+=('back\slash')

# Every file at once, in order, exactly as md5sum prints them.
diff <(md5sum "${files[@]}") <(run "$script" "${files[@]}") || fail "output differs from md5sum"

# Standard input, as "-" and with no name at all, read as bytes; "-" twice reads it once, then
# finds it ended.
for file in zero-bytes text-mode-bytes; do
    diff <(md5sum - < "$file") <(run "$script" - < "$file") || fail "'-' differs on $file"
done
diff <(md5sum - one-byte - < several-mib) <(run "$script" - one-byte - < several-mib) ||
    fail "'-' twice differs"
diff <(md5sum < several-mib) <(run "$script" < several-mib) || fail "no name differs"
if [ -n "$windows" ]; then
    echo "md5sum.lua agrees with md5sum on files and standard input"
    exit 0
fi

# A tree of every length 0..200 and a few large files, more than the lanes at once, with missing
# files and a directory among them: the same output and the same errors, in the same order.
mkdir -p tree/sub directory
for n in $(seq 0 200); do head -c "$n" several-mib > "tree/f$n"; done
for n in 131071 131072 131073 1000000; do head -c "$n" several-mib > "tree/sub/large$n"; done
tree=(tree/sub/large1000000 tree/f* missing1 tree/sub/* directory tree/f7 missing2)
status=0
md5sum "${tree[@]}" > tree.expected 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "md5sum itself gave status $status"
status=0
"$lua" "$script" "${tree[@]}" > tree.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status over the tree"
diff tree.expected tree.out || fail "output over the tree differs from md5sum"

# A file that is missing and one that is a directory: reported on stderr, the rest still done,
# exit status non-zero.
status=0
"$lua" "$script" one-byte missing directory empty > out 2> err || status=$?
[ "$status" -ne 0 ] || fail "exit status 0 despite unreadable files"
diff <(md5sum one-byte empty) out || fail "readable files not all done"
diff <(md5sum one-byte missing directory empty 2>&1 >/dev/null) err || fail "errors differ: $(cat err)"
echo "md5sum.lua agrees with md5sum"
