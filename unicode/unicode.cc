#include "unicode/unicode.h"

#include "unicode/internal/tables.h"

namespace fxq::unicode {

char32_t SimpleFold(char32_t cp) { return MapByRuns(FoldRuns, cp); }

bool IsPrintable(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return true;  // the common case, without a search
  return InRanges(PrintableRanges, cp);
}

}  // namespace fxq::unicode
