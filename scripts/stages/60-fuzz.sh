# Both fuzzers for a minute each, side by side on two cores; any finding fails the stage.
set -euo pipefail
scripts/fuzz 60
