# The compilers of today's distributions beside the reference build's (scripts/packages/
# compilers.txt: the oldest GCC and clang that this system has from GCC 11 and clang 14 on, and
# the release's own) build both modules and the tests with warnings as errors, and the host tests,
# the engine tests and the lanes tests pass with each. A compiler that this system's apt lacks is
# skipped, saying so; one that is the reference build's c++ is left to that stage.
set -euo pipefail
. scripts/lib.sh

compilers=()
reference=$(readlink -f "$(command -v c++)")
while read -r package; do
    if ! installed "$package"; then
        if installable "$package"; then
            echo "${0##*/} needs $package: scripts/install-deps compilers installs it" >&2
            exit 1
        fi
        echo "skipped: $package, which this system's apt does not have"
        continue
    fi
    compiler=${package/#clang-/clang++-}
    if [ "$(readlink -f "$(command -v "$compiler")")" = "$reference" ]; then
        echo "$compiler: the reference stage's compiler (c++)"
        continue
    fi
    compilers+=("$compiler")
done < <(list_packages compilers)
if [ ${#compilers[@]} -eq 0 ]; then
    echo "skipped: ${0##*/} has no compiler beside the reference build's"
    exit 0
fi

# compiler_check COMPILER: its build and tests; the compilers side by side.
compiler_check() {
    local dir=$PWD/build-compilers/$1
    quiet configure_and_build "$dir" -DCMAKE_CXX_COMPILER="$1" -DBUILD_TESTING=ON \
        -- ZevAdaVO5 ZevAdaVO5Stream engine_test lanes_test
    # The digest beyond 4 GiB is the reference stage's.
    quiet_ctest "$1" "$dir" -E FourGiB -R '^(lua_suite|.*_example|.*exports|Md5|KeystreamLanes)'
}
side_by_side compiler_check "${compilers[@]}"
