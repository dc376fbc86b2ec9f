# What the example tests share, sourced as: source example_setup.sh NAME LUA MODULE_DIR [windows]
# LUA is the interpreter (or host program) to run examples/NAME.lua with, MODULE_DIR holds the
# modules (DLLs with "windows", where LUA runs under wine). Sets lua, script and windows, works in
# a directory of its own that goes on exit, defines fail.
name=$1
lua=$2
windows=${4:-}
[[ $lua == */* ]] && lua=$(realpath "$lua")
suffix=so
[ -z "$windows" ] || suffix=dll
export LUA_CPATH="$(realpath "$3")/?.$suffix;;"
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/examples/$name.lua"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "${name}_test: $*" >&2; exit 1; }
