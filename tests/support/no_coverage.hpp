// The support code's own byte loops carry no coverage under the fuzzers: it would only slow them.
#pragma once

#if defined(__clang__)
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE
#endif
