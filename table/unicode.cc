/*
 * Classifies white space and maps to upper case by table lookup, with an ASCII shortcut for
 * spaces.
 */
#include "table/internal/unicode_tables.h"

namespace fxq::table::unicode {

bool IsSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return InRanges(WhiteSpaceRanges, cp);
}

char32_t ToUpper(char32_t cp) { return ::fxq::unicode::MapByRuns(ToUpperRuns, cp); }

}  // namespace fxq::table::unicode
