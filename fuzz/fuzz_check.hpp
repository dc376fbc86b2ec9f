// What the fuzzers share: the oracle, and a failure that libFuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/oracle.hpp"

namespace fuzz {

// abort() is what libFuzzer catches, saving the input as a crash.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
