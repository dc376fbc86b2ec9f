# The five fuzzers (scripts/fuzz) for the same minute, side by side on the cores there are; any
# finding fails the stage.
set -euo pipefail
. scripts/lib.sh
needs fuzz
scripts/fuzz 60
