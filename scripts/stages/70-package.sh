# Packages as users get them. The release (scripts/release), in which no file holds a path of
# this machine: its source rock alone, installed into a fresh tree with no network, its README
# listed by luarocks doc, and tested there by luarocks test under Lua 5.1, Lua 5.4 and LuaJIT (and
# the one for Lua 5.1 loaded by LuaJIT; the hosts stage builds the rockspec for 5.2 and 5.3); its
# rockspec with the archive beside it, installed with no network under Lua 5.1. The Debian
# package, built from the release archive and holding no path of this machine either, installed,
# loaded by every Lua from the system paths, checked by lintian and removed again, so that no
# module stays installed system-wide (Debian has no Lua 5.5 to build it for). Then every command
# and snippet of README.md and HACKING.md, at the root of a clone of HEAD.
set -euo pipefail
. scripts/lib.sh
needs package hosts
out=$PWD/build-package
rm -rf "$out"
mkdir -p "$out"
# LuaRocks runs cmake --build without a job count.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

version=$(sed -n 's/^project(zevadavo5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scripts/release
name=zevadavo5-$version
# Released again a few seconds later (zip's times count in steps of two) and under another umask:
# the same bytes in all three files.
mkdir "$out/first-release"
cp "dist/$name.tar.gz" "dist/$name-1.rockspec" "dist/$name-1.src.rock" "$out/first-release/"
sleep 3
(umask 077 && quiet scripts/release)
for file in "$name.tar.gz" "$name-1.rockspec" "$name-1.src.rock"; do
    cmp "$out/first-release/$file" "dist/$file" || { echo "release: a second run changed $file"; exit 1; }
done
echo "release: a second run gave the same bytes in all three files"

# machine_paths DIR...: fails when a file below DIR holds a path of this machine: the checkout's
# or the directory above it.
machine_paths() {
    local paths=(-e "$PWD") parent found
    parent=$(dirname "$PWD")
    [ "$parent" = / ] || paths+=(-e "$parent/")
    if found=$(grep -r -l -F "${paths[@]}" "$@"); then
        echo "paths of this machine in released files:"
        echo "$found"
        return 1
    fi
}
released=$out/released
mkdir -p "$released/rock" "$released/archive"
cp "dist/$name-1.rockspec" "$released/"
unzip -q "dist/$name-1.src.rock" -d "$released/rock"
tar -xzf "$released/rock/$name.tar.gz" -C "$released/archive"
cmp "$released/rock/$name.tar.gz" "dist/$name.tar.gz"
cmp "$released/rock/$name-1.rockspec" "dist/$name-1.rockspec"
machine_paths "$released"
echo "release: no path of this machine in the rockspec, the rock and the archive"

# rocks: the source rock installed and tested for each Lua, then the rockspec.
rocks() {
    # The source rock alone in a directory of its own; luarocks test runs in the source that it
    # unpacks elsewhere.
    rock=$name-1.src.rock
    mkdir "$out/rock" "$out/unpacked"
    cp "dist/$rock" "$out/rock/"
    (cd "$out/unpacked" && quiet luarocks unpack "$out/rock/$rock")
    source=$out/unpacked/$name-1/$name
    # LuaRocks builds for LuaJIT and runs it when told its interpreter and headers.
    printf '%s\n' 'lua_interpreter = "luajit"' \
        'variables = { LUA_INCDIR = "/usr/include/luajit-2.1" }' > "$out/luajit-config.lua"

    # rock_check NAME LUA_VERSION INTERPRETER: installs the rock into the tree NAME with no network,
    # loads both modules from there, finds the README, CHANGELOG.md and LICENSE among its
    # documentation and runs luarocks test against them.
    rock_check() {
        local tree=$out/tree-$1 lua_version=$2 lua=$3 log=$out/test-$1.txt
        (cd "$out/rock" && quiet unshare --net luarocks --lua-version="$lua_version" install \
            --tree "$tree" "$rock")
        (
            eval "$(luarocks --lua-version="$lua_version" --tree "$tree" path)"
            "$lua" "$source/tests/install/require_check.lua" "$tree/lib/lua/$lua_version"
            docs=$(luarocks --lua-version="$lua_version" --tree "$tree" doc --list zevadavo5)
            for doc in README.md CHANGELOG.md LICENSE; do
                if ! sed 's/^[[:space:]]*//' <<< "$docs" | grep -q -x -F "$doc"; then
                    echo "$docs"
                    echo "$1: luarocks doc does not list $doc"
                    exit 1
                fi
            done
            cd "$source"
            if ! luarocks --lua-version="$lua_version" test > "$log" 2>&1; then
                cat "$log"
                echo "$1: luarocks test failed"
                exit 1
            fi
            echo "$1: luarocks test: $(grep ' successes / ' "$log")"
        )
    }
    rock_check lua5.1 5.1 lua5.1
    # LuaJIT loads the rock built for Lua 5.1 too.
    LUA_CPATH="$out/tree-lua5.1/lib/lua/5.1/?.so" luajit tests/install/require_check.lua \
        "$out/tree-lua5.1/lib/lua/5.1"
    rock_check lua5.4 5.4 lua5.4
    (export LUAROCKS_CONFIG=$out/luajit-config.lua && rock_check luajit 5.1 luajit)
    # The rockspec, run where the archive is beside it.
    mkdir "$out/rockspec"
    cp "dist/$name-1.rockspec" "dist/$name.tar.gz" "$out/rockspec/"
    (cd "$out/rockspec" && quiet unshare --net luarocks --lua-version=5.1 install \
        --tree "$out/tree-rockspec" "$name-1.rockspec")
    LUA_CPATH="$out/tree-rockspec/lib/lua/5.1/?.so" lua5.1 tests/install/require_check.lua \
        "$out/tree-rockspec/lib/lua/5.1"
}

# deb: the Debian package built, installed, loaded, checked and removed.
deb() {
    # The Debian package, from the release archive; installed with no build tree beside it.
    local deb=$out/deb
    mkdir -p "$deb/source"
    tar -xzf "dist/zevadavo5-$version.tar.gz" -C "$deb/source" --strip-components=1
    (cd "$deb/source" && DEB_BUILD_OPTIONS=parallel=$jobs quiet dpkg-buildpackage -us -uc -b)
    rm -rf "$deb/source"
    arch=$(dpkg --print-architecture)
    dpkg-deb -x "$deb/lua-zevadavo5_${version}_$arch.deb" "$deb/contents"
    machine_paths "$deb/contents"
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    apt=(flock "$apt_lock" "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -y -q)
    # Installed system-wide, it would shadow the modules of anyone testing on this machine: removed
    # on every way out.
    trap 'quiet "${apt[@]}" remove lua-zevadavo5' EXIT
    (cd "$deb" && quiet "${apt[@]}" install "./lua-zevadavo5_${version}_$arch.deb")
    clean=(env -u LUA_CPATH -u LUA_CPATH_5_2 -u LUA_CPATH_5_3 -u LUA_CPATH_5_4)
    for lua_version in 5.1 5.2 5.3 5.4; do
        "${clean[@]}" "lua$lua_version" tests/install/require_check.lua \
            "/usr/lib/$multiarch/lua/$lua_version"
    done
    "${clean[@]}" luajit tests/install/require_check.lua "/usr/lib/$multiarch/lua/5.1"
    if ! lintian --fail-on error "$deb/lua-zevadavo5_${version}_$arch.changes" \
        > "$deb/lintian.txt" 2>&1; then
        cat "$deb/lintian.txt"
        echo "lintian reports errors"
        exit 1
    fi
    echo "lintian: no errors; $(grep -c '^[WIP]: ' "$deb/lintian.txt" || true) other tags:"
    grep '^[WIP]: ' "$deb/lintian.txt" || true
    quiet "${apt[@]}" remove lua-zevadavo5
    trap - EXIT
    if dpkg-query -W -f='${Status}\n' lua-zevadavo5 2> /dev/null | grep -q ' installed$'; then
        echo "lua-zevadavo5 is still installed"
        exit 1
    fi
    echo "lua-zevadavo5 built, installed, loaded by Lua 5.1 to 5.4 and LuaJIT, removed"
}
# The two side by side (the rocks load their modules from their own trees alone, not from the
# system's paths where the package is); the README's commands once the package is removed.
run() { "$1"; }
side_by_side run rocks deb

# The README's commands build in the clone as a new user's checkout would.
git clone --quiet . "$out/readme"
# Blocks that build for a host this system lacks are left out.
mapfile -t lacking < <(grep '^[^#]' cmake/hosts.txt | grep -v -x -F -f <(available_hosts 2> /dev/null) |
    sed 's/^/--without=/')
(cd "$out/readme" && lua5.1 tests/readme/run_readme.lua README.md HACKING.md "${lacking[@]}" \
    "lua5.1=build/?.so" "lua5.4=lua_modules/lib/lua/5.4/?.so")
# What they leave in the checkout is what .gitignore covers.
left=$(git -C "$out/readme" status --porcelain)
if [ -n "$left" ]; then
    echo "README's commands leave files that .gitignore does not cover:"
    echo "$left"
    exit 1
fi
echo "README's commands: git status empty after them"
