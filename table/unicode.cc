#include <algorithm>

#include "table/internal/unicode_tables.h"

namespace fxq::table::unicode {

bool InRanges(std::span<const Range> ranges, char32_t cp) {
  // First range whose end is not below cp.
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), cp,
                                   [](const Range& r, char32_t c) { return r.hi < c; });
  return it != ranges.end() && it->lo <= cp;
}

bool IsSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return InRanges(WhiteSpaceRanges, cp);
}

char32_t ToUpper(char32_t cp) {
  const auto it = std::lower_bound(ToUpperRuns.begin(), ToUpperRuns.end(), cp,
                                   [](const CaseRun& r, char32_t c) { return r.hi < c; });
  if (it == ToUpperRuns.end() || it->lo > cp || (cp - it->lo) % it->stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int32_t>(cp) + it->delta);
}

}  // namespace fxq::table::unicode
