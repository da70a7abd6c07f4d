#ifndef FXQ_TABLE_TAB_WIDTH_H_
#define FXQ_TABLE_TAB_WIDTH_H_

// How many cells a TAB takes: decided once per process, when the first TAB is measured or
// expanded, by the source a program installed (width.h); 8 when nothing decides.

#include <functional>
#include <mutex>

namespace fxq::table {

inline constexpr int kDefaultTabWidth = 8;
inline constexpr int kMaxTabWidth = 32;

// The tab width, 1 to 32, from the installed source, asked on the first call; 8 without one or
// when it decides nothing.
int TabWidth();

// The tab width of this process from editor variables, .editorconfig files, project files and
// TERM: reads the environment, the working directory and files in it and its parents; 0 when
// none of them decides. A program installs it as its tab-width source.
int DetectTabWidth();

// The once-decided tab width.
class Tabinal {
 public:
  // Where the width comes from; only a source set before the first TabWidth() is asked.
  void SetSource(std::function<int()> source);
  int TabWidth();

 private:
  std::once_flag once_;
  std::function<int()> source_;
  int width = 0;  // written once under once_, read after it
};

// The process's tab width, which TabWidth() answers from.
Tabinal& TabInstance();

}  // namespace fxq::table

#endif  // FXQ_TABLE_TAB_WIDTH_H_
