/*
 * Classifies and case-maps single code points by binary search in sorted tables.
 */
#include "unicode/unicode.h"

namespace fxq::unicode {

bool IsSpace(char32_t cp) {
  // ASCII is settled without a search: space and U+0009 to U+000D count.
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return InRanges(WhiteSpaceRanges, cp);
}

char32_t ToUpper(char32_t cp) { return MapByRuns(ToUpperRuns, cp); }

char32_t SimpleFold(char32_t cp) { return MapByRuns(FoldRuns, cp); }

bool IsPrintable(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return true;  // the common case, without a search
  return InRanges(PrintableRanges, cp);
}

}  // namespace fxq::unicode
