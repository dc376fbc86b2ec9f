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

# Under a limit of descriptors far below the lanes, every file is still read: a lane waits for
# the descriptor another gives back rather than fail its file.
diff <(md5sum tree/f*) <(ulimit -n 24 && "$lua" "$script" tree/f*) ||
    fail "output under a low limit of descriptors differs from md5sum"

# A file that is missing and one that is a directory: reported on stderr, the rest still done,
# exit status non-zero.
status=0
"$lua" "$script" one-byte missing directory empty > out 2> err || status=$?
[ "$status" -ne 0 ] || fail "exit status 0 despite unreadable files"
diff <(md5sum one-byte empty) out || fail "readable files not all done"
diff <(md5sum one-byte missing directory empty 2>&1 >/dev/null) err || fail "errors differ: $(cat err)"

# From here on, each run's standard output, standard error and exit status byte for byte against
# md5sum's with the same arguments and input, in the C locale, whose quoting the messages take.
# md5sum.lua writes what coreutils 9.1 (Debian 12) writes; later ones quote and escape some names
# otherwise (Debian 13's 9.7 escapes names in --check's lines), so only 9.1 is compared so.
version=$(LC_ALL=C md5sum --version | sed -n '1s/.* //p')
if [ "$version" != 9.1 ]; then
    echo "md5sum_test: the byte-for-byte cases skipped: md5sum.lua follows coreutils 9.1, this is $version"
    echo "md5sum.lua agrees with md5sum"
    exit 0
fi
export LC_ALL=C
same() { # same INPUT ARGS...: the two runs on INPUT as standard input
    local input=$1 expected=0 status=0
    shift
    md5sum "$@" < "$input" > expected.out 2> expected.err || expected=$?
    "$lua" "$script" "$@" < "$input" > got.out 2> got.err || status=$?
    cmp -s expected.out got.out && cmp -s expected.err got.err && [ "$status" = "$expected" ] ||
        fail "md5sum.lua $(printf '%q ' "$@")differs from md5sum (exit status $status, not" \
            "$expected): $(diff expected.out got.out; diff expected.err got.err)"
}

# Names that are escaped in lines and quoted in messages: newline, carriage return, backslash,
# spaces, single quotes, bytes that do not print, non-ASCII bytes, and what a shell reads apart.
mkdir strange
names=($'new\nline' $'carriage\rreturn' 'back\slash' 'a name with spaces' "it's" "it's \$ dear"
    $'\303\251t\351' $'\001start' $'tab\tin' $'quote\'\n' '#hash' 'x#y' '~' '{' 'a:b' 'a@b' '-dash'
    $'end\\\n' 'star*' '(paren)')
for n in "${names[@]}"; do printf '%s' "$n" > "strange/$n"; done
printf 'changed' > changed
mkdir -p unreadable
readable=(strange/* changed one-byte empty)
unreadable=(missing "strange/missing $(printf '\n')one" unreadable)
if [ "$(id -u)" != 0 ]; then # root reads a file of mode 000
    printf 'locked' > locked && chmod 000 locked && unreadable+=(locked)
fi
[ -r /proc/self/mem ] && unreadable+=(/proc/self/mem) # opens, then fails to read
same /dev/null "${readable[@]}" "${unreadable[@]}" "${names[@]}"
for options in --tag -b -t -z "-b --tag" "-t --tag" "--zero --tag" --; do
    # shellcheck disable=SC2086 # the options are words
    same /dev/null $options "${readable[@]}" missing -
done

# A file that the user may not read: as root (who reads a file of mode 000), both run as nobody
# where setpriv can make them so.
as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
    chmod 755 "$work"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${as_user[@]}" "$lua" "$script" --help > /dev/null 2>&1 || as_user=()
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    printf 'locked' > locked && chmod 000 locked
    printf '%s  locked\n%s  one-byte\n' "$(md5sum < empty | cut -c1-32)" \
        "$(md5sum < one-byte | cut -c1-32)" > locked.md5
    for arguments in "locked one-byte" "-c locked.md5" "-c locked"; do
        expected=0 status=0
        # shellcheck disable=SC2086 # the arguments are words
        "${as_user[@]}" md5sum $arguments > expected.out 2> expected.err || expected=$?
        # shellcheck disable=SC2086
        "${as_user[@]}" "$lua" "$script" $arguments > got.out 2> got.err || status=$?
        cmp -s expected.out got.out && cmp -s expected.err got.err && [ "$status" = "$expected" ] ||
            fail "an unreadable file, $arguments: status $status, not $expected:" \
                "$(diff expected.out got.out; diff expected.err got.err)"
    done
    grep -q 'Permission denied' expected.err || fail "the unreadable file was read"
fi

# In a UTF-8 locale md5sum leaves printable characters unquoted and escapes the other bytes.
# Where the interpreter cannot take the locale (a big-endian target under qemu-user finds this
# machine's locale files, of the other byte order), the case is skipped, saying so.
echo 'os.exit(os.setlocale("", "ctype") and 0 or 1)' > takes_locale.lua
utf8_locale=
if locale -a 2> /dev/null | grep -qix 'c\.utf-\?8'; then
    if LC_ALL=C.UTF-8 "$lua" takes_locale.lua; then
        utf8_locale=yes
    else
        echo "md5sum_test: the UTF-8 names skipped: the interpreter cannot take the locale C.UTF-8"
    fi
fi
if [ -n "$utf8_locale" ]; then
    # é, 中, an emoji, U+0085, U+2028, U+00A0, bytes that are no UTF-8 (a lone Latin-1 é, a cut
    # sequence, an overlong form, a surrogate), and é with a single quote.
    utf8=($'\xc3\xa9t\xc3\xa9' $'\xe4\xb8\xad' $'\xf0\x9f\x98\x80' $'\xc2\x85' $'\xe2\x80\xa8'
        $'\xc2\xa0 x' $'\xe9x' $'a\xe4\xb8' $'\xc0\x80' $'\xed\xa0\x80' $'\xc3\xa9\'x'
        $'\xc3\xa9\'x\n')
    LC_ALL=C.UTF-8
    same /dev/null "${utf8[@]}" "${readable[@]}"
    LC_ALL=C
fi

# Check mode over lists as md5sum writes them (escaped names among them) and as people edit
# them: a changed file, missing and unreadable ones, bad lines, the BSD form, CR LF, comments,
# upper case, a tab before the digest.
md5sum "${readable[@]}" > sums.md5
md5sum --tag "${readable[@]}" > tagged.md5
printf 'different' > changed
for n in "${unreadable[@]}"; do printf '%s  %s\n' "$(md5sum < empty | cut -c1-32)" "$n"; done \
    >> sums.md5
{
    printf 'not a checksum line\n#comment\n\n'
    printf '%s *one-byte\r\n' "$(md5sum < one-byte | cut -c1-32 | tr a-f A-F)"
    printf ' \t%s  empty\n' "$(md5sum < empty | cut -c1-32)"
    printf '\\%s  bad\\escape\n' "$(md5sum < empty | cut -c1-32)"
    printf 'MD5(one-byte)= %s\n' "$(md5sum < one-byte | cut -c1-32)"
    printf 'MD5 (one-byte\0after) = %s\n' "$(md5sum < one-byte | cut -c1-32)" # a name ends at NUL
    printf '%s  empty\0after\n' "$(md5sum < empty | cut -c1-32)"
    printf '%s  one-byte\n' "$(md5sum < empty | cut -c1-32)"
} > edited.md5
printf '%s one-byte\n%s  empty\n' "$(md5sum < one-byte | cut -c1-32)" \
    "$(md5sum < empty | cut -c1-32)" > reversed.md5
printf '%s  missing\n' "$(md5sum < empty | cut -c1-32)" > missing.md5
printf 'nothing here\n' > nothing.md5
lists=(sums.md5 tagged.md5 edited.md5 reversed.md5 missing.md5 nothing.md5)
for options in "" --quiet --status --strict --warn --ignore-missing "--quiet --warn --strict" \
    "--status --ignore-missing"; do
    # shellcheck disable=SC2086
    same /dev/null -c $options "${lists[@]}" nolist directory
    # shellcheck disable=SC2086
    same /dev/null $options --check missing.md5
done
same edited.md5 -c
same sums.md5 -c - tagged.md5 -
printf '%s  -\n' "$(md5sum < one-byte | cut -c1-32)" > stdin.md5
same one-byte --check stdin.md5

# Options as getopt_long reads them, and the errors of those that do not go together.
for options in "--qu -c sums.md5" "-wc edited.md5" "sums.md5 -c" "-- -c" "--s -c" "--foo" "-x" \
    "-cx" "--check=yes" "--tag -c sums.md5" "-b -c sums.md5" "--zero -c sums.md5" "--tag -t" \
    "--quiet" "--status" "--strict" "--warn" "--ignore-missing" "--ig"; do
    # shellcheck disable=SC2086
    same /dev/null $options
done
if [ -w /dev/full ]; then # a full disk: "write error" and status 1
    expected=0 status=0
    md5sum one-byte > /dev/full 2> expected.err || expected=$?
    "$lua" "$script" one-byte > /dev/full 2> got.err || status=$?
    cmp -s expected.err got.err && [ "$status" = "$expected" ] ||
        fail "a full disk: status $status, not $expected: $(diff expected.err got.err)"
fi
"$lua" "$script" --help | grep -q -- --files0-from || fail "--help does not name --files0-from"

# More names than Lua 5.1 starts with, as a list of names each ended by NUL, against md5sum given
# them all as arguments; with --check, the names of lists.
mkdir many
for n in $(seq 1 10000); do printf '%d' "$n" > "many/f$n"; done
many=(many/* "${names[@]/#/strange/}" missing)
printf '%s\0' "${many[@]}" > many.list
status=0
md5sum "${many[@]}" > expected.out 2> expected.err || status=$?
"$lua" "$script" --files0-from=many.list > got.out 2> got.err || status=$((status + 10))
[ "$status" = 11 ] || fail "--files0-from: exit status $status, not 11"
cmp -s expected.out got.out && cmp -s expected.err got.err || fail "--files0-from differs from md5sum"
"$lua" "$script" --files0-from=- < many.list > got.out 2> /dev/null || true
cmp -s expected.out got.out || fail "--files0-from=- differs from md5sum"
md5sum "${many[@]}" > many.md5 2> /dev/null || true
printf 'many.md5\0sums.md5' | "$lua" "$script" -c --quiet --files0-from=- > got.out 2>&1 || true
md5sum -c --quiet many.md5 sums.md5 > expected.out 2>&1 || true
cmp -s expected.out got.out || fail "--check --files0-from=- differs from md5sum -c"
echo "md5sum.lua agrees with md5sum"
