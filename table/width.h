#ifndef FXQ_TABLE_WIDTH_H_
#define FXQ_TABLE_WIDTH_H_

// Display width of text in terminal cells, the way terminals count it (CJK included).

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fxq::table {

// The parameters of the measure that depend on the user's terminal and settings. The measure
// reads no process state: a program decides them and installs them before it measures
// anything; until then ambiguous characters take one cell and a TAB eight. The process is read
// by the detection a program calls to decide them: EastAsianDetect (table/east_asian.h) reads
// environment variables, once; DetectTabWidth (table/tab_width.h), installed as the tab-width
// source, reads environment variables, the .editorconfig files of the working directory and its
// parents, and the names in the working directory, when the first TAB is met.
struct MeasureEnvironment {
  bool east_asian = false;  // ambiguous characters take two cells
  bool narrow_box = false;  // box drawing U+2500..U+257F takes one cell even so
  // Asked once, when the first TAB is measured or expanded; an answer below 1 means 8, one
  // above 32 means 32. None: 8.
  std::function<int()> tab_width;
};

// Installs `env` for every later measure. The tab width source only counts when installed
// before the first TAB is met; the tab width, once decided, stays.
void InstallMeasureEnvironment(MeasureEnvironment env);

// Width of `s` in terminal cells: escape sequences removed, invalid bytes as U+FFFD,
// East Asian mode and tab width as installed. Safe from several threads.
int Width(std::string_view s);

// Cuts `s` to at most `n` cells, keeping escape sequences intact. With markers, room is left
// for them and they are appended to the cut text.
std::string Truncate(std::string_view s, int n,
                     std::initializer_list<std::string_view> markers = {});

}  // namespace fxq::table

#endif  // FXQ_TABLE_WIDTH_H_
