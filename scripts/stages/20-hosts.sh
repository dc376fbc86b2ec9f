# Every Lua host: the module built for it, the Lua suite and the md5sum example under it, and an
# install by cmake --install required from there. Then the rockspec with LuaRocks, Lua 5.1 to 5.4.
set -euo pipefail
jobs=$(nproc)
out=$PWD/build-hosts
rm -rf "$out"
mkdir -p "$out"

# Runs a command quietly; shows its output only when it fails.
quiet() {
    local log
    log=$(mktemp)
    if ! "$@" > "$log" 2>&1; then
        cat "$log"
        echo "failed: $*"
        return 1
    fi
    rm -f "$log"
}

for host in lua5.1 lua5.1-c++ luajit lua5.2 lua5.3 lua5.4; do
    dir=$out/$host
    case $host in
        lua5.1-c++) lua=$dir/examples/host/zevadavo5-host ;;
        *) lua=$host ;;
    esac
    case $host in
        lua5.[2-4]) version=${host#lua} ;;
        *) version=5.1 ;;
    esac
    quiet cmake -S . -B "$dir" -DZEVADAVO5_LUA="$host" -DZEVADAVO5_WERROR=ON -DBUILD_TESTING=OFF
    quiet cmake --build "$dir" -j "$jobs"
    cmake -DMODULE="$dir/zevadavo5.so" -P tests/check_exports.cmake

    busted_log=$dir/busted.txt
    if ! "$lua" /usr/bin/busted --output=plainTerminal --cpath="$dir/?.so" \
        --lpath="tests/lua/?.lua" tests/lua > "$busted_log" 2>&1; then
        cat "$busted_log"
        echo "$host: the Lua suite failed"
        exit 1
    fi
    echo "$host: $(grep successes "$busted_log")"

    quiet bash tests/examples/md5sum_test.sh "$lua" "$dir"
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
