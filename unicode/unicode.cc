#include "unicode/unicode.h"

#include <algorithm>

#include "unicode/internal/tables.h"

namespace fxq::unicode {

char32_t SimpleFold(char32_t cp) {
  const auto it = std::lower_bound(FoldRuns.begin(), FoldRuns.end(), cp,
                                   [](const CaseRun& r, char32_t c) { return r.hi < c; });
  if (it == FoldRuns.end() || cp < it->lo || (cp - it->lo) % it->stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int64_t>(cp) + it->delta);
}

bool IsPrintable(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return true;  // the common case, without a search
  const auto it = std::lower_bound(PrintableRanges.begin(), PrintableRanges.end(), cp,
                                   [](const Range& r, char32_t c) { return r.hi < c; });
  return it != PrintableRanges.end() && cp >= it->lo;
}

}  // namespace fxq::unicode
