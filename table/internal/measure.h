#ifndef FXQ_TABLE_INTERNAL_MEASURE_H_
#define FXQ_TABLE_INTERNAL_MEASURE_H_

// The width measure without its cache and with its parameters passed in; Width() and
// Truncate() call it with the parameters decided for the process.

#include <string>
#include <string_view>

namespace fxq::table {

struct Measure {
  bool east_asian = false;  // ambiguous characters take two cells
  bool narrow_box = false;  // box drawing U+2500..U+257F takes one cell even so
  int tab_width = 0;        // 0: ask TabWidth() when a TAB is met
};

// The parameters decided at start-up (East Asian mode and narrow box-drawing flag).
const Measure& processMeasure();

int codePointWidth(char32_t cp, const Measure& m);
// Width of `s`: escape sequences removed, the rest decoded and summed. Not cached.
int stringWidth(std::string_view s, const Measure& m);
std::string truncateWith(std::string_view s, int n, std::string_view marker, const Measure& m);

// Length of the CSI or OSC sequence at the start of `s` (which begins with ESC), 0 for none.
size_t escapeLength(std::string_view s);

}  // namespace fxq::table

#endif  // FXQ_TABLE_INTERNAL_MEASURE_H_
