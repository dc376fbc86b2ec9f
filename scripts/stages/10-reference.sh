# The reference build for Debian's Lua 5.1, warnings as errors, and its whole test suite.
set -euo pipefail
. scripts/lib.sh
configure_and_build build -DBUILD_TESTING=ON
mapfile -t skips < <(ctest_skips)
ctest --test-dir build -j "$jobs" --output-on-failure "${skips[@]}"
