# Helpers of the scripts that build and test, sourced: each runs a command and shows its output
# only when it fails.

# quiet COMMAND...: runs the command.
quiet() {
    local log
    log=$(mktemp)
    if ! "$@" > "$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "failed: $*" >&2
        return 1
    fi
    rm -f "$log"
}

# checked_ctest NAME DIR CTEST-ARGUMENT...: ctest in DIR, its output kept in DIR/ctest-NAME.txt;
# prints NAME and ctest's count.
checked_ctest() {
    local name=$1 dir=$2 log=$2/ctest-$1.txt
    shift 2
    if ! ctest --test-dir "$dir" --output-on-failure "$@" > "$log" 2>&1; then
        cat "$log"
        echo "$name: failed" >&2
        return 1
    fi
    echo "$name: $(grep 'tests passed' "$log")"
}
