#ifndef FXQ_FUZZ_CHECK_H_
#define FXQ_FUZZ_CHECK_H_

// A property of the code under test: when it does not hold, the fuzzer stops with the property
// named, and libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

#define FXQ_FUZZ_CHECK(cond)                                                           \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)

#endif  // FXQ_FUZZ_CHECK_H_
