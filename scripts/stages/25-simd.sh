# The lanes pinned to each path of the table that this processor has (ZEVADAVO5_SIMD), a build
# of each: the tests labelled simd (the lanes tests and the Lua suite). The auto choice is what
# every other stage builds.
set -euo pipefail
. scripts/lib.sh
out=$PWD/build-simd

mapfile -t paths < <(lane_paths "$out/auto")
echo "paths this processor has: ${paths[*]}"
for path in "${paths[@]}"; do
    dir=$out/$path
    quiet configure_and_build "$dir" -DZEVADAVO5_SIMD="$path" -DBUILD_TESTING=ON \
        -- ZevAdaVO5 ZevAdaVO5Stream lanes_test
    quiet_ctest "$path" "$dir" -L simd
done
