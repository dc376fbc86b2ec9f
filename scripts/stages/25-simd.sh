# The lanes pinned to each path of the table that this processor has (ZEVADAVO5_SIMD), a build
# of each: the tests labelled simd (the lanes tests and the Lua suite). The auto choice is what
# every other stage builds.
set -euo pipefail
jobs=$(nproc)
out=$PWD/build-simd

# The table's paths that this processor has, from a program built on it.
cmake -S . -B "$out/auto" -DBUILD_TESTING=ON -DZEVADAVO5_WERROR=ON > /dev/null
cmake --build "$out/auto" -j "$jobs" --target lane_paths > /dev/null
mapfile -t paths < <("$out/auto/tests/lane_paths")
echo "paths this processor has: ${paths[*]}"

for path in "${paths[@]}"; do
    dir=$out/$path
    cmake -S . -B "$dir" -DZEVADAVO5_SIMD="$path" -DBUILD_TESTING=ON -DZEVADAVO5_WERROR=ON \
        > /dev/null
    cmake --build "$dir" -j "$jobs" --target ZevAdaVO5 ZevAdaVO5Stream lanes_test > /dev/null
    if ! ctest --test-dir "$dir" -j "$jobs" -L simd --output-on-failure > "$dir/ctest.txt" 2>&1; then
        cat "$dir/ctest.txt"
        echo "$path: failed"
        exit 1
    fi
    echo "$path: $(grep 'tests passed' "$dir/ctest.txt")"
done
