# Every Lua host of cmake/hosts.txt: the modules built for it, the tests labelled host in
# tests/CMakeLists.txt run by ctest, and the modules installed by cmake --install and required
# from there. Then the rockspec built by LuaRocks for Lua 5.1 to 5.4 and required by each, the
# rock for 5.1 by LuaJIT too; last, the host tests under the compatibility macros of Lua 5.2 and
# 5.3.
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
    quiet configure_and_build "$dir" -DZEVADAVO5_LUA="$host" -DBUILD_TESTING=ON "$@" \
        -- "${targets[@]}"
    quiet_ctest "${dir##*/}" "$dir" -L host
}

mapfile -t hosts < <(available_hosts)
for host in "${hosts[@]}"; do
    dir=$out/$host
    case $host in
        lua5.1-c++) lua=$dir/examples/host/zevadavo5-host ;;
        *) lua=$host ;;
    esac
    case $host in
        lua5.[2-4]) version=${host#lua} ;;
        *) version=5.1 ;;
    esac
    host_tests "$dir" "$host"
    quiet cmake --install "$dir" --prefix "$dir/prefix"
    LUA_CPATH="$dir/prefix/lib/lua/$version/?.so" "$lua" tests/install/require_check.lua
done

# LuaRocks builds in the source directory, so it gets a copy of the tree.
source=$out/rock-source
mkdir -p "$source"
tar -c --exclude=./.git --exclude='./build*' . | tar -x -C "$source"
for version in 5.1 5.2 5.3 5.4; do
    tree=$out/rocks-$version
    rm -rf "$source/build.luarocks"
    (cd "$source" && quiet luarocks --lua-version="$version" make --tree "$tree" zevadavo5-0.1.0-1.rockspec)
    LUA_CPATH="$tree/lib/lua/$version/?.so" "lua$version" tests/install/require_check.lua
done
# LuaJIT loads the rock built for Lua 5.1.
LUA_CPATH="$out/rocks-5.1/lib/lua/5.1/?.so" luajit tests/install/require_check.lua

# Under these macros lauxlib.h brings back Lua 5.1's names, luaL_register among them.
host_tests "$out/lua5.2-compat" lua5.2 -DCMAKE_CXX_FLAGS=-DLUA_COMPAT_ALL
host_tests "$out/lua5.3-compat" lua5.3 -DCMAKE_CXX_FLAGS=-DLUA_COMPAT_5_1
