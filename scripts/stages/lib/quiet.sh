# Sourced by the stages. quiet COMMAND...: runs it with its output kept aside, shown only if it
# fails.
quiet() {
    local log
    log=$(mktemp)
    if ! "$@" > "$log" 2>&1; then
        cat "$log"
        echo "failed: $*"
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}
