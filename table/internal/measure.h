#ifndef FXQ_TABLE_INTERNAL_MEASURE_H_
#define FXQ_TABLE_INTERNAL_MEASURE_H_

// The width measure with its parameters passed in; Width() and Truncate() call it with the
// parameters the program installed.

#include <string>
#include <string_view>

namespace fxq::table::internal {

struct Measure {
  bool east_asian = false;  // ambiguous characters take two cells
  bool narrow_box = false;  // box drawing U+2500..U+257F takes one cell even so
  int tab_width = 0;        // 0: ask TabWidth() when a TAB is met
};

// The installed East Asian mode and narrow box-drawing flag, the tab width asked when needed.
Measure processMeasure();

int codePointWidth(char32_t cp, const Measure& m);
// Width of `s`: escape sequences removed, the rest decoded and summed.
int stringWidth(std::string_view s, const Measure& m);
std::string truncateWith(std::string_view s, int n, std::string_view marker, const Measure& m);

// Finds the CSI and OSC sequences of one text, left to right. An OSC scan that meets a line feed
// or the end before its terminator proves that no OSC starting before that point can end
// either: a later scan would test the same bytes for the same terminators. Remembering that
// point keeps a text of many unterminated ESC "]" linear instead of rescanning to its end from
// every one of them.
class EscapeScanner {
 public:
  explicit EscapeScanner(std::string_view s) : s_(s) {}

  // Length of the CSI or OSC sequence starting at s[i], 0 when none starts there. Calls must
  // come with rising i, as in a left-to-right walk.
  size_t LengthAt(size_t i);

  // Bytes examined so far by the scans: at most twice the text's length, whatever the text.
  size_t Examined() const { return examined_; }

 private:
  std::string_view s_;
  size_t osc_dead_from_ = 0;  // an OSC starting in (osc_dead_from_, osc_dead_to_) cannot end
  size_t osc_dead_to_ = 0;
  size_t examined_ = 0;
};

// `s` without its escape sequences (an ESC that starts none stays).
std::string stripEscapes(std::string_view s);

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_MEASURE_H_
