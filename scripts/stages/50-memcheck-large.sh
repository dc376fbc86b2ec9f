# The release build: its Lua suite under valgrind memcheck, where any error or any block left
# unfreed fails it, and the large inputs (md5.sum beyond 2^31 bytes, a cipher round trip of
# 300 MiB; about 4 GiB of memory).
set -euo pipefail
. scripts/lib.sh
needs reliability
# A 32-bit process holds no string beyond 2^31 bytes.
large=ON
targets=(ZevAdaVO5 ZevAdaVO5Stream large_test)
if [ "$(getconf LONG_BIT)" -lt 64 ]; then
    echo "skipped large_inputs: a $(getconf LONG_BIT)-bit process holds no string beyond 2^31 bytes"
    large=OFF
    targets=(ZevAdaVO5 ZevAdaVO5Stream)
fi

configure_and_build build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DZEVADAVO5_LARGE_TESTS=$large \
    "-DMEMORYCHECK_COMMAND_OPTIONS=--error-exitcode=1 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all" \
    -- "${targets[@]}"
if ! ctest --test-dir build-release -T memcheck -R '^lua_suite$' --output-on-failure; then
    cat build-release/Testing/Temporary/MemoryChecker.*.log
    exit 1
fi
[ "$large" = OFF ] || ctest --test-dir build-release -R '^large_inputs$' --output-on-failure
