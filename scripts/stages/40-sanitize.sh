# The module and every test under AddressSanitizer and UndefinedBehaviorSanitizer, the Lua suite
# run by the interpreter with the runtime preloaded; then the threads test under ThreadSanitizer.
set -euo pipefail
. scripts/lib.sh

configure_and_build build-asan -DBUILD_TESTING=ON -DZEVADAVO5_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j "$jobs" --output-on-failure

configure_and_build build-tsan -DBUILD_TESTING=ON -DZEVADAVO5_SANITIZE=thread -- threads_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -R '^threads$' --output-on-failure
