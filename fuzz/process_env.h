#ifndef FXQ_FUZZ_PROCESS_ENV_H_
#define FXQ_FUZZ_PROCESS_ENV_H_

// The width measure decides East Asian mode and tab width once per process, and the tab width
// may walk the working directory's parents for .editorconfig files. A fuzzer fixes both through
// the environment before the first measure, so that no input depends on the machine's files.
// Values already set win: RUNEWIDTH_EASTASIAN=1 fuzz/run.sh ... fuzzes the East Asian mode.

#include <cstdlib>

namespace fxq::fuzz {

inline void fixProcessMeasure() {
  setenv("RUNEWIDTH_EASTASIAN", "0", 0);
  setenv("TABWIDTH", "8", 0);
}

}  // namespace fxq::fuzz

#endif  // FXQ_FUZZ_PROCESS_ENV_H_
