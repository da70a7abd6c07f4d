#ifndef FXQ_TABLE_INTERNAL_UNICODE_TABLES_H_
#define FXQ_TABLE_INTERNAL_UNICODE_TABLES_H_

// Sorted, non-overlapping code point ranges from the Unicode Character Database, written by
// tools/gen_unicode_tables.py into unicode_tables.gen.cc, and lookups over them.

#include <cstdint>
#include <span>

#include "unicode/ranges.h"

namespace fxq::table::unicode {

// The same range and run types, and lookups, as the quotes' and options' character data.
using ::fxq::unicode::CaseRun;
using ::fxq::unicode::InRanges;
using ::fxq::unicode::Range;

extern const std::span<const Range> ZeroWidthRanges;  // Mn, Me, Cf
extern const std::span<const Range> WideRanges;       // East Asian Width W, F
extern const std::span<const Range> AmbiguousRanges;  // East Asian Width A
extern const std::span<const Range> LowerRanges;      // Ll
extern const std::span<const Range> UpperRanges;      // Lu
extern const std::span<const Range> DigitRanges;      // Nd
extern const std::span<const Range> WhiteSpaceRanges;
extern const std::span<const CaseRun> ToUpperRuns;

inline bool IsLower(char32_t cp) { return InRanges(LowerRanges, cp); }
inline bool IsUpper(char32_t cp) { return InRanges(UpperRanges, cp); }
inline bool IsDigit(char32_t cp) { return InRanges(DigitRanges, cp); }
bool IsSpace(char32_t cp);
// Simple (one-to-one) upper-case mapping; code points without one map to themselves.
char32_t ToUpper(char32_t cp);

}  // namespace fxq::table::unicode

#endif  // FXQ_TABLE_INTERNAL_UNICODE_TABLES_H_
