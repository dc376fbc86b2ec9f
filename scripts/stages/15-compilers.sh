# The compilers of today's distributions beside Debian 12's GCC 12: GCC 11 (Ubuntu 22.04, RHEL 9)
# and clang 14 build both modules and the tests with warnings as errors, and the host tests, the
# engine tests and the lanes tests pass with each.
set -euo pipefail
. scripts/lib.sh
needs compilers

# compiler_check COMPILER: its build and tests; the compilers side by side.
compiler_check() {
    local dir=$PWD/build-compilers/$1
    quiet configure_and_build "$dir" -DCMAKE_CXX_COMPILER="$1" -DBUILD_TESTING=ON \
        -- ZevAdaVO5 ZevAdaVO5Stream engine_test lanes_test
    # The digest beyond 4 GiB is the reference stage's.
    quiet_ctest "$1" "$dir" -E FourGiB -R '^(lua_suite|.*_example|.*exports|Md5|KeystreamLanes)'
}
side_by_side compiler_check g++-11 clang++-14
