#!/usr/bin/env bash
# fuzz/corpus/make.sh DIR: writes the seed inputs of the five fuzzers, DIR/FUZZER/NAME (scripts/fuzz
# seeds from build-fuzz/seeds), some of them the known answers of tests/known_answers.txt. The
# lua_module format is in fuzz/lua_module.cpp: a
# call byte (function + 4 * argument count; functions sum 0, exor 1, crypt 2, decrypt 3), then per
# argument a kind byte and its bytes. Kinds used here: 0 nil, 4 a special number (index), 6 a
# string (length, bytes), 7 a string of a listed length (its index, generator seed), 8 a cyphertext
# header (announced seed length, length byte), 9 an earlier result, 10 a table, 12 a C function,
# 13 a Lua function, 14 userdata, 16 a coroutine.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: fuzz/corpus/make.sh DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")"

# listed FUZZER LENGTH: sets `byte` to the escape of the byte that names LENGTH in the LENGTHS of
# fuzz/FUZZER.cpp: its index for lua_module, twice that and one for stream_module and many_module.
listed() {
    local lengths i
    mapfile -t lengths < <(sed -n '/LENGTHS\[\] = {/,/};/{s/.*{//;s/}.*//;p}' "../$1.cpp" |
        tr -s ', ' '\n' | grep .)
    for i in "${!lengths[@]}"; do
        if [ "${lengths[i]}" = "$2" ]; then
            [ "$1" != lua_module ] && i=$((2 * i + 1))
            printf -v byte '\\x%02x' "$i"
            return
        fi
    done
    echo "make.sh: no length $2 in fuzz/$1.cpp" >&2
    exit 1
}

# seed FUZZER/NAME TEXT: writes TEXT with its \x escapes as bytes, <N> as the byte that names the
# listed length N for that fuzzer.
seed() {
    local text=$2 out_text="" byte pattern='^([^<]*)<([0-9]+)>(.*)$'
    while [[ $text =~ $pattern ]]; do
        out_text+=${BASH_REMATCH[1]}
        text=${BASH_REMATCH[3]}
        listed "${1%%/*}" "${BASH_REMATCH[2]}"
        out_text+=$byte
    done
    mkdir -p "$out/${1%/*}" && printf '%b' "$out_text$text" > "$out/$1"
}

# bytes N: N bytes of input, for a piece that must not run into the calls after it.
bytes() { printf 'p%.0s' $(seq "$1"); }

# escapes VALUE LINE: sets `escaped` to the bytes of a value of tests/known_answers.txt (text in
# double quotes, or two hex digits a byte) as seed's \x escapes.
escapes() {
    local hex
    if [[ $1 =~ ^\"(.*)\"$ ]]; then
        hex=$(printf '%s' "${BASH_REMATCH[1]}" | od -A n -v -t x1 | tr -d ' \n')
    elif [[ $1 =~ ^([0-9a-f][0-9a-f])*$ ]]; then
        hex=$1
    else
        echo "known_answers.txt:$2: neither text nor hex: $1" >&2
        exit 1
    fi
    escaped=$(sed 's/../\\x&/g' <<< "$hex")
}

# known_answers ALGORITHM FUNCTION: calls FUNCTION N for the Nth case of that Algorithm in
# tests/known_answers.txt (its format is written at its top), its values in the associative array
# `answer` as seed's \x escapes, Repeat as its count.
known_answers() {
    local line name value number=0 count=0
    declare -g -A answer=()
    while IFS= read -r line; do
        number=$((number + 1))
        line=${line%$'\r'}
        if [ -z "$line" ]; then
            if [ "${answer[Algorithm]-}" = "$1" ]; then
                count=$((count + 1))
                "$2" "$count"
            fi
            answer=()
        elif [ "${line:0:1}" != "#" ]; then
            if [[ $line != *" = "* ]]; then
                echo "known_answers.txt:$number: no \` = \`: $line" >&2
                exit 1
            fi
            name=${line%% = *}
            value=${line#* = }
            if [ "$name" = Algorithm ] || [ "$name" = Repeat ]; then
                answer[$name]=$value
            else
                escapes "$value" "$number"
                answer[$name]=${answer[$name]-}$escaped
            fi
        fi
    done < <(cat ../../tests/known_answers.txt && printf '\n\n')
    if [ "$count" -eq 0 ]; then
        echo "known_answers.txt: no $1 case" >&2
        exit 1
    fi
}

# The messages of MD5's known answers; not the one repeated a million times, which would let the
# fuzzer's inputs grow to its length.
md5_known() {
    [ -n "${answer[Repeat]-}" ] || seed "md5_digest/known-$1" "${answer[Input]}"
}
known_answers MD5 md5_known
seed md5_digest/55-bytes "$(printf 'a%.0s' {1..55})"
seed md5_digest/64-bytes-ff "$(printf '\\xff%.0s' {1..64})"
seed md5_digest/120-bytes "$(printf '\\x%02x' $(seq 0 119))"

# sum("abc"); sum(); exor of two 17-byte strings
seed lua_module/sum-exor "\x04\x06\x03abc\x00\x09\x07<17>\x01\x07<17>\x02"
# crypt(33 bytes, 256-byte key, 16-byte seed), then decrypt(that, the key)
seed lua_module/round-trip "\x0e\x07<33>\x03\x07<256>\x04\x07<16>\x05\x0b\x09\x00\x07<256>\x04"
# crypt("", 257-byte key, 17-byte seed); crypt("", 257-byte key, 16-byte seed)
seed lua_module/limits "\x0e\x06\x00\x07<257>\x01\x07<17>\x02\x0e\x06\x00\x07<257>\x01\x07<16>\x02"
# crypt("hi", "k") with the clock seed; crypt("m"); crypt("m", "k", nil)
seed lua_module/clock-seed '\x0a\x06\x02hi\x06\x01k\x06\x06\x01m\x0e\x06\x01m\x06\x01k\x00'
# decrypt with headers announcing 0, 16, 17 and 255 seed bytes, one byte short or one past
seed lua_module/headers '\x0b\x08\x00\x02\x06\x00\x0b\x08\x10\x01\x06\x00\x0b\x08\x11\x03\x06\x00\x0b\x08\x13\x05\x06\x00'
# sum(NaN); sum(-0); exor(1, -1); crypt(inf, -inf, 1e16)
seed lua_module/numbers '\x04\x04\x00\x04\x04\x04\x09\x04\x06\x04\x07\x0e\x04\x02\x04\x03\x04\x0a'
# sum({}); exor("a", sum); crypt("m", "k", userdata); decrypt(coroutine, Lua function)
seed lua_module/types '\x04\x0a\x09\x06\x01a\x0c\x0e\x06\x01m\x06\x01k\x0e\x0b\x10\x0d'
# exor of two 8193-byte strings; crypt(8191 bytes, 256-byte key, 16 bytes); sum(16385 bytes)
seed lua_module/buffers "\x09\x07<8193>\x01\x07<8193>\x02\x0e\x07<8191>\x03\x07<256>\x04\x07<16>\x05\x04\x07<16385>\x06"

# string ESCAPES: sets `arg` to a string argument (kind 6) of those bytes, or fails where its
# length does not fit the length byte.
string() {
    local length=$((${#1} / 4))
    [ "$length" -le 255 ] || return 1
    printf -v arg '\\x06\\x%02x%s' "$length" "$1"
}

# The cipher's known answers: crypt(message, key, seed); decrypt(cyphertext, key). Not the ones
# with a string longer than a length byte counts.
cipher_known() {
    local message key seed cyphertext
    string "${answer[Input]}" && message=$arg || return 0
    string "${answer[Key]}" && key=$arg || return 0
    string "${answer[Seed]}" && seed=$arg || return 0
    string "${answer[Output]}" && cyphertext=$arg || return 0
    seed "lua_module/known-cipher-$1" "\x0e$message$key$seed\x0b$cyphertext$key"
}
known_answers Cipher cipher_known

# stream_module (format in fuzz/stream_module.cpp): a call byte (operation + 8 * slot: 0 digest,
# 1 encryptor, 2 decryptor, 3 and 4 update, 5 finish, 6 copy or reset, 7 misuse), then its bytes.
# A piece or key is a length byte (even: twice the length; odd: a listed length), a seed its
# length byte (mod 18); then a generator seed and the bytes, from the input for as long as it lasts.
# A digest fed "abc" and 257 more bytes, then its digest
seed stream_module/digest "\x00\x00\x03\x06\x00abc\x03<257>\x00$(bytes 257)\x05"
# encryptor("key12", "seed") fed 128 bytes, finished; decryptor("key12") fed a header split
seed stream_module/ciphers "\x09\x0a\x00key12\x00\x04\x00seed\x0b<128>\x05$(bytes 128)\x0d\x12\x0a\x00key12\x00\x13\x04\x00\x04s\x13\x0a\x00eedxy\x15"
# a random-seeded encryptor finished at once; a method of each type on the others
seed stream_module/misuse '\x01\x02\x00k\x01\x05\x07\x00\x07\x01\x07\x02\x07\x04\x0f\x05'

# many_module (format in fuzz/many_module.cpp): a call byte (operation + 6 * slot: 0 sums or
# hmac_sums, 1 update_each, 2 an update over a range, 3 a digest checked, 4 a new digest or HMAC,
# 5 a copy), then its bytes. An element is a kind byte (0 a number, else a string of a length
# byte as above).
# sums of 20 strings of listed lengths
seed many_module/sums "\x00\x00\x14\x01$(for _ in $(seq 20); do printf '\\x01<1000>\\x00'; done)"
# hmac_sums under a 70-byte key (hashed first) of 17 strings of 64 bytes, in hex
seed many_module/hmac-sums "\x00\x01\x8c\x00$(bytes 70)\x11\x01\x01$(for _ in $(seq 17); do printf '\\x01<64>\\x00'; done)"
# three digests updated twice each, then each checked
seed many_module/update-each "\x01\x06\x01\x00\x01<129>\x00\x01\x01<64>\x00\x00\x01<65>\x00\x01\x01<4097>\x00\x02\x01<56>\x00\x02\x00\x07\x03\x09\x0f"
# an HMAC of a 70-byte key, fed over ranges, then checked; a range of each form on a digest
seed many_module/hmac-ranges "\x04\x01\x8c\x00$(bytes 70)\x02\x01<128>\x00\x02\x05\x01\x30\x00\x03\x08\x01<55>\x00\x00\x08\x01<64>\x00\x01\x10\x01\x20\x01\x09"

# lanes (format in fuzz/lanes.cpp): a kernel byte (0 sums, 1 absorb, 2 decrypt), a count byte and a
# generator seed, then each job's bytes. cycle N BYTE...: the BYTEs over and over, N in all.
cycle() {
    local n=$1 i
    shift
    for ((i = 0; i < n; ++i)); do printf '%s' "${@:i % $# + 1:1}"; done
}
# md5_sums of 129 messages at the block and padding edges, one of 4287 bytes among them
seed lanes/sums "\x00\x81\x01$(cycle 128 '\x00' '\x01' '\x37' '\x38' '\x39' '\x3f' '\x40' '\x41' '\x77' '\x78' '\x7f' '\x80' '\x81' '\xbf')\xff\xff"
# md5_absorb_many of 129 jobs: runs of 0-3 and 0-63 blocks, states from MD5's start and made up
seed lanes/absorb "\x01\x81\x02$(cycle 129 '\x00\x00' '\x01\x01' '\x04\x00' '\x05\x01' '\x07\x00' '\x29\x01' '\xff\x00')"
# decrypt_lanes of 129 chunks in place, 256-byte key, 16-byte seed; of 65 apart, 21 and 5
seed lanes/decrypt-in-place '\x02\x81\x03\x00\x01\x10\x01'
seed lanes/decrypt-apart '\x02\x41\x04\x15\x00\x05\x06'
