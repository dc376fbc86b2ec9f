# The other machines Lua runs on, each built with Debian's cross compiler and tested under
# emulation (scripts/cross): 64-bit ARM with its NEON lanes and big-endian IBM Z under qemu-user,
# Windows under wine.
set -euo pipefail
for target in aarch64 s390x windows; do
    start=$SECONDS
    scripts/cross "$target"
    echo "$target: $((SECONDS - start)) s"
done
