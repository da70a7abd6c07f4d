#ifndef FXQ_UNICODE_INTERNAL_TABLES_H_
#define FXQ_UNICODE_INTERNAL_TABLES_H_

// The tables behind unicode/unicode.h, written by tools/gen_unicode_tables.py into
// unicode/tables.gen.cc: sorted and non-overlapping.

#include <cstdint>
#include <span>

namespace fxq::unicode {

struct Range {
  uint32_t lo;
  uint32_t hi;
};

// Every `stride`-th code point from `lo` to `hi` maps to itself plus `delta`.
struct CaseRun {
  uint32_t lo;
  uint32_t hi;
  int32_t delta;
  uint32_t stride;
};

extern const std::span<const Range> PrintableRanges;  // L, M, N, P, S, and U+0020
extern const std::span<const CaseRun> FoldRuns;       // simple case folding

}  // namespace fxq::unicode

#endif  // FXQ_UNICODE_INTERNAL_TABLES_H_
