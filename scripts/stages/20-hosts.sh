# Every Lua host of cmake/hosts.txt: the modules built for it, the tests labelled host in
# tests/CMakeLists.txt run by ctest, and the modules installed by cmake --install and required
# from there; for Lua 5.5, which this stage builds from its source (scripts/lua5.5; skipped with a
# line saying why where there is none), the memory-exhaustion and threads tests too; and the host
# tests under the compatibility macros of Lua 5.2 and 5.3: each host a build of its own, several
# side by side. Then the rockspec built by LuaRocks for Lua 5.2 and 5.3 and required by each (the
# package stage builds it for Lua 5.1, LuaJIT and Lua 5.4, from the source rock made of the same
# tree; Debian's LuaRocks cannot read Lua 5.5's lua.h).
set -euo pipefail
. scripts/lib.sh
out=$PWD/build-hosts
rm -rf "$out"
mkdir -p "$out"

# host_tests DIR HOST [CMAKE_ARGUMENT...]: configures DIR for HOST with the tests, builds what
# the tests labelled host need (the modules, and the host program where it is the interpreter)
# and runs them.
host_tests() {
    local dir=$1 host=$2
    shift 2
    local targets=(ZevAdaVO5 ZevAdaVO5Stream)
    [ "$host" = lua5.1-c++ ] && targets+=(zevadavo5-host)
    [ "$host" = lua5.5 ] && targets+=(oom_test_lua5.5 threads_test)
    quiet configure_and_build "$dir" -DZEVADAVO5_LUA="$host" -DBUILD_TESTING=ON "$@" \
        -- "${targets[@]}"
    quiet_ctest "${dir##*/}" "$dir" -L host
    if [ "$host" = lua5.5 ]; then
        quiet_ctest "${dir##*/} memory exhaustion, threads" "$dir" -R '^(oom_lua5\.5|threads)$'
    fi
}

mapfile -t hosts < <(available_hosts)
# Lua 5.5 as Debian would lay it out, found by PATH and pkg-config.
lua55=$out/lua5.5-prefix
status=0
scripts/lua5.5 "$lua55" > "$out/lua5.5.txt" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
    export PATH=$lua55/bin:$PATH
    export PKG_CONFIG_PATH=$lua55/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
elif [ "$status" -eq 3 ]; then
    echo "lua5.5 skipped: $(cat "$out/lua5.5.txt")"
    mapfile -t hosts < <(printf '%s\n' "${hosts[@]}" | grep -v -x lua5.5)
else
    cat "$out/lua5.5.txt"
    echo "failed: scripts/lua5.5"
    exit 1
fi
# host_check HOST: the host tests of HOST, then the modules installed and required from there.
host_check() {
    local host=$1 dir=$out/$1 lua version
    case $host in
        lua5.1-c++) lua=$dir/examples/host/zevadavo5-host ;;
        *) lua=$host ;;
    esac
    case $host in
        lua5.[2-5]) version=${host#lua} ;;
        *) version=5.1 ;;
    esac
    host_tests "$dir" "$host"
    quiet cmake --install "$dir" --prefix "$dir/prefix"
    LUA_CPATH="$dir/prefix/lib/lua/$version/?.so" "$lua" tests/install/require_check.lua
}

# Under these macros lauxlib.h brings back Lua 5.1's names, luaL_register among them.
compat_check() {
    case $1 in
        lua5.2) host_tests "$out/lua5.2-compat" lua5.2 -DCMAKE_CXX_FLAGS=-DLUA_COMPAT_ALL ;;
        lua5.3) host_tests "$out/lua5.3-compat" lua5.3 -DCMAKE_CXX_FLAGS=-DLUA_COMPAT_5_1 ;;
    esac
}

# LuaRocks builds in the source directory, so it gets a copy of the tree.
rocks_check() {
    local source=$out/rock-source version tree
    mkdir -p "$source"
    tar -c --exclude=./.git --exclude='./build*' . | tar -x -C "$source"
    for version in 5.2 5.3; do
        tree=$out/rocks-$version
        rm -rf "$source/build.luarocks"
        (cd "$source" && quiet luarocks --lua-version="$version" make --tree "$tree" \
            zevadavo5-0.1.0-1.rockspec)
        LUA_CPATH="$tree/lib/lua/$version/?.so" "lua$version" tests/install/require_check.lua
    done
}

# check NAME: a host of the list, HOST-compat, or rocks.
check() {
    case $1 in
        rocks) rocks_check ;;
        *-compat) compat_check "${1%-compat}" ;;
        *) host_check "$1" ;;
    esac
}
checks=("${hosts[@]}")
for host in lua5.2 lua5.3; do
    [[ " ${hosts[*]} " != *" $host "* ]] || checks+=("$host-compat")
done
side_by_side check "${checks[@]}" rocks
