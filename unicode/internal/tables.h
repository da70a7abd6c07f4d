#ifndef FXQ_UNICODE_INTERNAL_TABLES_H_
#define FXQ_UNICODE_INTERNAL_TABLES_H_

// The tables behind unicode/unicode.h, written by tools/gen_unicode_tables.py into
// unicode/tables.gen.cc: sorted and non-overlapping.

#include <span>

#include "unicode/ranges.h"

namespace fxq::unicode {

extern const std::span<const Range> PrintableRanges;  // L, M, N, P, S, and U+0020
extern const std::span<const CaseRun> FoldRuns;       // simple case folding

}  // namespace fxq::unicode

#endif  // FXQ_UNICODE_INTERNAL_TABLES_H_
