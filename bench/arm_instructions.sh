#!/usr/bin/env bash
# The instructions that 64-bit ARM executes for md5.decrypt of 1 MiB with a 16-byte key, on the
# NEON path and on the scalar path, counted under qemu-aarch64 (Debian ships none of qemu's
# plugins): qemu runs one instruction per translation block (-singlestep) and logs each one it
# executes (-d exec,nochain). Each figure is a run of bench/decrypt_1mib.lua less the same run
# without the call. The builds are scripts/cross aarch64's, unpinned and pinned to scalar.
# A few minutes, the four runs side by side (each run makes the cyphertext, 1 MiB of md5.crypt,
# which the baseline subtracts).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/cross aarch64 run bench/decrypt_1mib.lua
ZEVADAVO5_SIMD=scalar scripts/cross aarch64 run bench/decrypt_1mib.lua

# count BUILD [baseline]: instructions of one run with that build's modules.
count() {
    local build=build-cross-aarch64/$1
    QEMU_SINGLESTEP=1 QEMU_LOG=exec,nochain QEMU_LOG_FILENAME=/dev/stdout \
        LUA_CPATH="$build/?.so;;" "$build/tests/target-lua" bench/decrypt_1mib.lua "${@:2}" |
        grep -c '^Trace'
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each path and its build directory in build-cross-aarch64.
for run in neon:. scalar:simd-scalar; do
    count "${run#*:}" > "$work/${run%%:*}" &
    count "${run#*:}" baseline > "$work/${run%%:*}-baseline" &
done
wait
for path in neon scalar; do
    echo "$path: $(($(cat "$work/$path") - $(cat "$work/$path-baseline"))) instructions"
done
