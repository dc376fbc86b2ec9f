# The lanes pinned to each path of the table that this processor has (ZEVADAVO5_SIMD), a build
# of each: the tests labelled simd (the lanes tests of that path and the Lua suite). The auto
# choice is what every other stage builds. A build pinned to a path the processor lacks must
# refuse to load: each such path here, and where it has them all, the widest under qemu-x86_64
# as a processor without AVX-512.
set -euo pipefail
. scripts/lib.sh
out=$PWD/build-simd

mapfile -t paths < <(lane_paths "$out/auto")
mapfile -t absent < <("$out/auto/tests/lane_paths" absent)
echo "paths this processor has: ${paths[*]}; lacks: ${absent[*]:-none}"
# path_check PATH: the build pinned to PATH and its tests; the paths side by side.
path_check() {
    local dir=$out/$1
    quiet configure_and_build "$dir" -DZEVADAVO5_SIMD="$1" -DBUILD_TESTING=ON \
        -- ZevAdaVO5 ZevAdaVO5Stream lanes_test
    quiet_ctest "$1" "$dir" -L simd
}
side_by_side path_check "${paths[@]}"

# refuses PATH [RUNNER...]: the modules pinned to PATH (for Lua 5.1, the builds' default),
# required by lua5.1 under RUNNER, fail with the error that names the path.
refuses() {
    local path=$1 dir=$out/$1 module message
    shift
    quiet configure_and_build "$dir" -DZEVADAVO5_SIMD="$path" -- ZevAdaVO5 ZevAdaVO5Stream
    for module in zevadavo5 zevadavo5.stream; do
        message=$(LUA_CPATH="$dir/?.so" "$@" "$(command -v lua5.1)" -e "require '$module'" 2>&1 ||
            true)
        if ! grep -q "zevadavo5 is built for the $path lanes, which this processor lacks" \
            <<< "$message"; then
            echo "$module pinned to $path, required without it: $message"
            return 1
        fi
    done
    echo "$path: refused where the processor lacks it"
}

if ! command -v lua5.1 > /dev/null; then
    echo "skipped the refusal of absent paths: no lua5.1"
elif [ ${#absent[@]} -gt 0 ]; then
    for path in "${absent[@]}"; do refuses "$path"; done
elif [ "$(uname -m)" = x86_64 ] && command -v qemu-x86_64 > /dev/null; then
    refuses avx512x64 qemu-x86_64 -cpu Haswell
else
    echo "skipped the refusal of absent paths: this processor has every path, and no qemu-x86_64"
fi
