#ifndef FXQ_TESTS_UNICODE_UNICODE_SAMPLE_H_
#define FXQ_TESTS_UNICODE_UNICODE_SAMPLE_H_

// Code points at the edges of the width and letter classes and at random, with their answers
// computed by the generator straight from the data, without the C++ tables.

namespace fxq::test {

struct UnicodeSample {
  char32_t cp;
  int narrow;      // display width
  int east_asian;  // display width in East Asian mode
  int cls;         // 0 other, 1 Ll, 2 Lu, 3 Nd
  bool space;      // White_Space
  char32_t upper;  // simple upper case
};

inline constexpr UnicodeSample kUnicodeSamples[] = {
#include "tests/unicode/unicode_sample.gen.inc"
};

}  // namespace fxq::test

#endif  // FXQ_TESTS_UNICODE_UNICODE_SAMPLE_H_
