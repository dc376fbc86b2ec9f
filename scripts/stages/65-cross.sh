# The other machines Lua runs on, each built with Debian's cross compiler and tested under
# emulation (scripts/cross): 64-bit ARM with its NEON lanes, 32-bit ARM, little-endian POWER and
# big-endian IBM Z under qemu-user, 32-bit x86 natively, Windows under wine; then a Lua file run
# there with both modules, as a user would run theirs. A target that this system's apt has no
# compiler or emulator for is skipped, saying so. The targets run side by side, each one's output
# printed whole.
set -euo pipefail
. scripts/lib.sh

target_check() {
    local start=$SECONDS
    scripts/cross "$1"
    scripts/cross "$1" run tests/install/require_check.lua
    echo "$1: $((SECONDS - start)) s"
}
side_by_side target_check aarch64 armhf i386 ppc64el s390x windows
