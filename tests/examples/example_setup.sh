# What the example tests share, sourced as: source example_setup.sh NAME LUA MODULE_DIR
# LUA is the interpreter (or host program) to run examples/NAME.lua with, MODULE_DIR holds the
# modules. Sets lua and script, works in a directory of its own that goes on exit, defines fail.
name=$1
lua=$2
[[ $lua == */* ]] && lua=$(realpath "$lua")
export LUA_CPATH="$(realpath "$3")/?.so;;"
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/examples/$name.lua"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "${name}_test: $*" >&2; exit 1; }
