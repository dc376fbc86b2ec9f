# The module and every test under AddressSanitizer and UndefinedBehaviorSanitizer, the Lua suite
# run by the interpreter with the runtime preloaded; the modules for Lua 5.4 and the tests
# labelled host (the Lua suite among them) under the same, on the portable path; then the threads
# test under ThreadSanitizer, where this system has its runtime.
set -euo pipefail
. scripts/lib.sh
needs reliability
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1

configure_and_build build-asan -DBUILD_TESTING=ON -DZEVADAVO5_SANITIZE=address,undefined
mapfile -t skips < <(ctest_skips)
ctest --test-dir build-asan -j "$jobs" --output-on-failure "${skips[@]}"

# The lanes of every path ran under the sanitizers above; this build is for what Lua 5.4 changes,
# and pinned to the portable path it compiles in a third of the time.
configure_and_build build-asan-lua5.4 -DZEVADAVO5_LUA=lua5.4 -DBUILD_TESTING=ON \
    -DZEVADAVO5_SANITIZE=address,undefined -DZEVADAVO5_SIMD=scalar -- ZevAdaVO5 ZevAdaVO5Stream
ctest --test-dir build-asan-lua5.4 -L host -j "$jobs" --output-on-failure

(
    needer="the threads test under ThreadSanitizer"
    needs tsan
    configure_and_build build-tsan -DBUILD_TESTING=ON -DZEVADAVO5_SANITIZE=thread -- threads_test
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -R '^threads$' --output-on-failure
)
