# The other machines Lua runs on, each built with Debian's cross compiler and tested under
# emulation (scripts/cross): 64-bit ARM with its NEON lanes and big-endian IBM Z under qemu-user,
# Windows under wine; then a Lua file run there with both modules, as a user would run theirs.
set -euo pipefail
for target in aarch64 s390x windows; do
    start=$SECONDS
    scripts/cross "$target"
    scripts/cross "$target" run tests/install/require_check.lua
    echo "$target: $((SECONDS - start)) s"
done
