# The compilers of today's distributions beside Debian 12's GCC 12: GCC 11 (Ubuntu 22.04, RHEL 9)
# and clang 14 build both modules and the tests with warnings as errors, and the host tests, the
# engine tests and the lanes tests pass with each.
set -euo pipefail
source scripts/lib/quiet.sh
jobs=$(nproc)
out=$PWD/build-compilers

for compiler in g++-11 clang++-14; do
    dir=$out/$compiler
    cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=ON \
        -DZEVADAVO5_WERROR=ON > /dev/null
    cmake --build "$dir" -j "$jobs" --target ZevAdaVO5 ZevAdaVO5Stream engine_test lanes_test \
        > /dev/null
    # The digest beyond 4 GiB is the reference stage's.
    checked_ctest "$compiler" "$dir" -j "$jobs" -E FourGiB \
        -R '^(lua_suite|.*_example|.*exports|Md5|KeystreamLanes)'
done
