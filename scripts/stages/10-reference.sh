# The reference build for Debian's Lua 5.1, warnings as errors, and its whole test suite.
set -euo pipefail
jobs=$(nproc)
cmake -S . -B build -DZEVADAVO5_WERROR=ON -DBUILD_TESTING=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
