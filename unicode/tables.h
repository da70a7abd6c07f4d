#ifndef FXQ_UNICODE_TABLES_H_
#define FXQ_UNICODE_TABLES_H_

// The character tables, written by tools/gen_unicode_tables.py into unicode/tables.gen.cc:
// sorted and non-overlapping. unicode.h answers from them one code point at a time; a caller
// that builds a faster lookup of its own (the width measure's) reads them here.

#include <span>

#include "unicode/ranges.h"

namespace fxq::unicode {

extern const std::span<const Range> ZeroWidthRanges;  // Mn, Me, Cf
extern const std::span<const Range> WideRanges;       // East Asian Width W, F
extern const std::span<const Range> AmbiguousRanges;  // East Asian Width A
extern const std::span<const Range> LowerRanges;      // Ll
extern const std::span<const Range> UpperRanges;      // Lu
extern const std::span<const Range> DigitRanges;      // Nd
extern const std::span<const Range> WhiteSpaceRanges;
extern const std::span<const CaseRun> ToUpperRuns;    // simple upper-case mapping
extern const std::span<const Range> PrintableRanges;  // L, M, N, P, S, and U+0020
extern const std::span<const CaseRun> FoldRuns;       // simple case folding

}  // namespace fxq::unicode

#endif  // FXQ_UNICODE_TABLES_H_
