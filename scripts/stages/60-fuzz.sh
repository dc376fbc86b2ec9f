# The four fuzzers (scripts/fuzz) for a minute each, side by side; any finding fails the stage.
set -euo pipefail
. scripts/lib.sh
needs fuzz
scripts/fuzz 60
