# The three fuzzers for a minute each, side by side on three cores; any finding fails the stage.
set -euo pipefail
. scripts/lib.sh
needs fuzz
scripts/fuzz 60
