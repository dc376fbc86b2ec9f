# The benchmarks, built and run once each on small inputs so that they keep building and running;
# no time is judged here.
set -euo pipefail
. scripts/lib.sh
needs bench hosts
scripts/bench --smoke
