# Decryption's lanes pinned to each path in turn (ZEVADAVO5_SIMD), for each path this processor
# has: the Lua suite and the engine tests. The auto choice is what every other stage builds.
set -euo pipefail
source scripts/lib/quiet.sh
jobs=$(nproc)
out=$PWD/build-simd
flags=$(grep -m1 '^flags' /proc/cpuinfo 2> /dev/null || true)

for path in scalar sse2 avx2; do
    if [ "$path" != scalar ] && ! grep -qw "$path" <<< "$flags"; then
        echo "$path: skipped: no $path"
        continue
    fi
    dir=$out/$path
    cmake -S . -B "$dir" -DZEVADAVO5_SIMD="$path" -DBUILD_TESTING=ON -DZEVADAVO5_WERROR=ON \
        > /dev/null
    cmake --build "$dir" -j "$jobs" --target ZevAdaVO5 ZevAdaVO5Stream engine_test > /dev/null
    # The digest beyond 4 GiB does not go through the lanes: the reference stage runs it.
    checked_ctest "$path" "$dir" -j "$jobs" -R '^(lua_suite|Md5)' -E 'FourGiB'
done
