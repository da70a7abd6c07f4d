#ifndef FXQ_TABLE_ENV_H_
#define FXQ_TABLE_ENV_H_

// The two parameters of the width measure that depend on the user's terminal and settings:
// whether ambiguous-width characters take two cells (East Asian mode) and how many cells a TAB
// takes. Each is decided once per process, under a once-guard; later changes of the environment
// do not affect them. Only a program calls these: the measure itself uses what it installed.

#include <functional>
#include <mutex>

#include "base/env.h"

namespace fxq::table {

// The East Asian mode: an override variable, else off in a modern terminal, else the locale.
// Decided on the first call; a program calls it at start-up and installs the answer.
bool EastAsianDetect();

// Whether the terminal counts as modern; reads `env` at every call.
bool isModernEnvironment(const EnvLookup& env);

// The tab width, 1 to 32, from the source the program installed (InstallMeasureEnvironment),
// asked on the first call; 8 without one or when it decides nothing.
int TabWidth();

// The tab width of this process from editor variables, .editorconfig files, project files and
// TERM (reads the environment and the working directory); 0 when none of them decides. A
// program installs it as its tab-width source.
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

Tabinal& TabInstance();

}  // namespace fxq::table

#endif  // FXQ_TABLE_ENV_H_
