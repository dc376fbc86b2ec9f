# What the test stages and the build scripts share. Sourced from the root of the tree
# (". scripts/lib.sh"), never run on its own.

# Jobs for builds and tests: every processor, or ZEVADAVO5_JOBS of them.
jobs=${ZEVADAVO5_JOBS:-$(nproc)}

# The lock held by whatever changes this system's packages (apt-get, dpkg), as the stages, and the
# cross targets, run side by side: "flock $apt_lock COMMAND...", or a file descriptor on it.
apt_lock=${TMPDIR:-/tmp}/zevadavo5-apt.lock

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

# side_by_side FUNCTION ITEM...: FUNCTION ITEM for each item, as many at once as there are jobs
# (or ZEVADAVO5_SIDE_BY_SIDE; 1 runs them in turn), each in a subshell with its share of the
# jobs, its output kept and printed whole in the items' order. Fails when any fails, once all
# have run.
side_by_side() {
    local function=$1 logs item pids=() i status=0
    local at_once=${ZEVADAVO5_SIDE_BY_SIDE:-$jobs}
    local share=$((jobs / at_once > 0 ? jobs / at_once : 1))
    shift
    logs=$(mktemp -d)
    for item in "$@"; do
        while [ "$(jobs -pr | wc -l)" -ge "$at_once" ]; do sleep 1; done
        (
            jobs=$share
            export ZEVADAVO5_JOBS=$share
            "$function" "$item"
        ) > "$logs/${#pids[@]}.txt" 2>&1 < /dev/null &
        pids+=($!)
    done
    i=0
    for item in "$@"; do
        wait "${pids[$i]}" || { status=1; echo "failed: $function $item" >> "$logs/$i.txt"; }
        cat "$logs/$i.txt"
        i=$((i + 1))
    done
    rm -rf "$logs"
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

# What this system has. The lists of scripts/packages/ each say on their first line whether they
# are required (the test command stops without them) or optional (a stage that needs a package
# this system's apt does not have is skipped, with a line saying which).

# list_packages LIST...: the packages of scripts/packages/LIST.txt, one a line. Two kinds of
# line name versions, % in each PATTERN standing for one version V:
#   oldest MIN PATTERN...    the oldest V from MIN on for which each PATTERN's package is installed
#                            or in this system's apt (g++-11, or g++-12 where there is no 11)
#   default PACKAGE PATTERN...   the V of PACKAGE's dependency that the first PATTERN matches:
#                            the release's own (clang: clang-14 on Debian 12, clang-19 on 13)
# Where there is none, the first PATTERN with % as "(none)", a package that no apt has.
list_packages() {
    local list words
    for list in "$@"; do sed 's/#.*//' "scripts/packages/$list.txt"; done |
        while read -r -a words; do
            case ${words[0]:-} in
                oldest | default) package_version "${words[@]}" ;;
                *) printf '%s\n' "${words[@]}" ;;
            esac
        done | grep -v '^$' | sort -u
}

# package_version oldest MIN PATTERN... | default PACKAGE PATTERN...: what list_packages gives
# for such a line.
package_version() {
    local which=$1 from=$2 version pattern versions match
    shift 2
    # The first pattern as a sed expression that keeps its version.
    match="s/^$(sed 's/[][\.*^$]/\\&/g; s/%/\\([0-9][0-9]*\\)/' <<< "$1")\$/\\1/p"
    if [ "$which" = oldest ]; then
        versions=$(apt-cache pkgnames "${1%%%*}" 2> /dev/null | sed -n "$match" | sort -n -u |
            awk -v from="$from" '$1 >= from')
    else
        versions=$(apt-cache depends "$from" 2> /dev/null | sed -n 's/^ *Depends: //p' |
            sed -n "$match" | head -n 1)
    fi
    for version in $versions; do
        for pattern in "$@"; do
            installed "${pattern//%/$version}" || installable "${pattern//%/$version}" ||
                continue 2
        done
        printf '%s\n' "${@//%/$version}"
        return
    done
    echo "${1//%/(none)}"
}

# installed PACKAGE: whether dpkg has the package installed.
installed() {
    local status
    status=$(dpkg-query -W -f='${Status}' "$1" 2> /dev/null) && [[ $status == *' installed' ]]
}

# installable PACKAGE: whether this system's apt has a version of the package to install, for
# the machine's own architecture (a cross compiler may exist for others that multiarch added).
installable() {
    local policy
    policy=$(apt-cache policy "$1:$(dpkg --print-architecture)" 2> /dev/null)
    grep -q 'Candidate: [^(]' <<< "$policy"
}

# needs LIST...: at the top of a stage, the lists of packages that it takes. Where this system's
# apt has no package of one, the stage (or what $needer names) is skipped: it says which and
# exits 0. Where one is there
# but not installed, it fails, naming what installs it.
needs() {
    local package absent=() uninstalled=()
    while read -r package; do
        installed "$package" && continue
        if installable "$package"; then uninstalled+=("$package"); else absent+=("$package"); fi
    done < <(list_packages "$@")
    if [ ${#absent[@]} -gt 0 ]; then
        echo "skipped: ${needer:-${0##*/}} needs ${absent[*]}, which this system's apt does not have"
        exit 0
    fi
    if [ ${#uninstalled[@]} -gt 0 ]; then
        echo "${0##*/} needs ${uninstalled[*]}: scripts/install-deps $* installs them" >&2
        exit 1
    fi
}

# cxx_lua_loads_modules: whether the C++ build of Lua 5.1 loads C modules. Debian 13 builds it
# without (its require says "dynamic libraries not enabled").
cxx_lua_loads_modules() {
    local library
    library=$(pkg-config --variable=libdir lua5.1-c++ 2> /dev/null)/liblua5.1-c++.so.0
    [ -f "$library" ] && ! grep -q 'dynamic libraries not enabled' "$library"
}

# available_hosts: the hosts of cmake/hosts.txt that this system has, one a line, and a line on
# stderr for each that it lacks, saying why: a package tagged "# host NAME" in scripts/packages
# that is not installed, or a library that cannot load C modules.
available_hosts() {
    local host package missing
    for host in $(grep '^[^#]' cmake/hosts.txt); do
        missing=
        for package in $(sed -n "s/# host $host\$//p" scripts/packages/*.txt); do
            installed "$package" || missing+=" $package"
        done
        if [ -n "$missing" ]; then
            echo "skipped host $host:$missing not installed (not in this system's apt?)" >&2
        elif [ "$host" = lua5.1-c++ ] && ! cxx_lua_loads_modules; then
            echo "skipped host $host: this system's liblua5.1-c++ cannot load C modules" \
                "(\"dynamic libraries not enabled\")" >&2
        else
            echo "$host"
        fi
    done
}

# ctest_skips: ctest arguments that leave out the tests this system cannot run, each said on
# stderr: the memory-exhaustion test under the C++ build of Lua 5.1 where that cannot load modules.
ctest_skips() {
    if ! cxx_lua_loads_modules; then
        echo "skipped oom_cxx: this system's liblua5.1-c++ cannot load C modules" >&2
        printf '%s\n' -E '^oom_cxx$'
    fi
}

# lua55_source: where Lua 5.5's source is for scripts/lua5.5: the nearest shared/lua-5.5.0 beside
# the checkout (where CI has it) or beside a directory above it, else ../shared/lua-5.5.0.
lua55_source() {
    local up=$PWD
    while [ "$up" != / ]; do
        up=$(dirname "$up")
        if [ -f "$up/shared/lua-5.5.0/lua.h" ]; then
            echo "$up/shared/lua-5.5.0"
            return
        fi
    done
    echo ../shared/lua-5.5.0
}

# debian_mirror: the mirror that serves this machine's Debian release among its apt sources (label
# Debian, a suite without a dash: neither the security archive nor the updates).
debian_mirror() {
    apt-cache policy | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[a-z]+:\/\// { uri = $2; next }
        /release / && /l=Debian,/ && !/n=[a-z]+-/ && uri != "" && !found { print uri; found = 1 }'
}
