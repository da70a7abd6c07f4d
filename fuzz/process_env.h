#ifndef FXQ_FUZZ_PROCESS_ENV_H_
#define FXQ_FUZZ_PROCESS_ENV_H_

// A fuzzer decides the measure's environment itself, so that no input depends on the machine's
// locale or files: ambiguous characters one cell and a TAB eight, unless the fuzzer is started
// with RUNEWIDTH_EASTASIAN or TABWIDTH set (RUNEWIDTH_EASTASIAN=1 fuzz/run.sh ... fuzzes the
// East Asian mode). The tab width never comes from .editorconfig or project files.

#include "base/env.h"
#include "table/internal/east_asian_rules.h"
#include "table/internal/tab_width_rules.h"
#include "table/width.h"

namespace fxq::fuzz {

inline void fixProcessMeasure() {
  const EnvLookup env = ProcessEnv();
  const bool east_asian = table::internal::checkOverrides(env).value_or(false);
  const int tab_width = table::internal::envInt(env);
  table::InstallMeasureEnvironment({.east_asian = east_asian,
                                    .narrow_box = false,
                                    .tab_width = [tab_width] { return tab_width; }});
}

}  // namespace fxq::fuzz

#endif  // FXQ_FUZZ_PROCESS_ENV_H_
