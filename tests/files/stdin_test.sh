#!/usr/bin/env bash
# update_file on standard input against coreutils md5sum, the bytes that a text mode would change
# among them: usage: stdin_test.sh LUA MODULE_DIR [windows]. LUA is the interpreter (or host
# program, or the target's under emulation), MODULE_DIR holds the modules (DLLs with "windows",
# where LUA runs under wine, whose lines end in CR LF).
set -euo pipefail
lua=$1
[[ $lua == */* ]] && lua=$(realpath "$lua")
suffix=so
[ -z "${3:-}" ] || suffix=dll
export LUA_CPATH="$(realpath "$2")/?.$suffix;;"
script="$(cd "$(dirname "$0")" && pwd)/stdin_digest.lua"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty"
# CR LF, a lone CR and byte 26 (Windows' end of a text file), then past two reads' pieces.
{ printf 'a\r\nb\x1ac\r'; seq 1 30000; } > "$work/text-mode-bytes"
for file in empty text-mode-bytes; do
    expected=$(md5sum < "$work/$file" | cut -c1-32)
    got=$("$lua" "$script" < "$work/$file" | tr -d '\r')
    [ "$got" = "$expected" ] || { echo "stdin_test: $file: $got, md5sum $expected" >&2; exit 1; }
done
echo "update_file on standard input agrees with md5sum"
