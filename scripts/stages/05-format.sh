# The C++ files of the tree as .clang-format lays them out (scripts/format --check, with
# clang-format 14), where this system has it.
set -euo pipefail
. scripts/lib.sh
needs format
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "skipped: ${0##*/} takes its files from git, and this is not a git checkout"
    exit 0
fi
scripts/format --check
