# What the test stages and the build scripts share. Sourced from the root of the tree
# (". scripts/lib.sh"), never run on its own.

# Jobs for builds and tests: every processor, or ZEVADAVO5_JOBS of them.
jobs=${ZEVADAVO5_JOBS:-$(nproc)}

# quiet COMMAND...: runs a command (or one of these functions) with its output kept aside, and
# shows that output only when it fails.
quiet() {
    local log status=0
    log=$(mktemp)
    "$@" > "$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$log"
        echo "failed: $*"
    fi
    rm -f "$log"
    return "$status"
}

# configure_and_build DIR [CMAKE_ARGUMENT...] [-- TARGET...]: configures the tree in DIR with
# warnings as errors and builds the targets named, or everything when none is.
configure_and_build() {
    local dir=$1 arguments=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        arguments+=("$1")
        shift
    done
    if [ $# -gt 0 ]; then
        shift
        targets=(--target "$@")
    fi
    cmake -S . -B "$dir" -DZEVADAVO5_WERROR=ON "${arguments[@]}" || return
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# quiet_ctest NAME DIR [CTEST_ARGUMENT...]: runs the tests of the build in DIR, their output in
# DIR/ctest.txt, and prints NAME with ctest's summary line; all of the output when a test fails.
quiet_ctest() {
    local name=$1 dir=$2
    shift 2
    if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" > "$dir/ctest.txt" 2>&1; then
        cat "$dir/ctest.txt"
        echo "$name: failed"
        return 1
    fi
    echo "$name: $(grep 'tests passed' "$dir/ctest.txt")"
}

# lane_paths DIR: the paths of the lane table that this processor has, best first, one a line,
# from a program configured in DIR (with the tests) and built there.
lane_paths() {
    local dir=$1
    quiet configure_and_build "$dir" -DBUILD_TESTING=ON -- lane_paths || return
    "$dir/tests/lane_paths"
}
