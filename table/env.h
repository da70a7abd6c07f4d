#ifndef FXQ_TABLE_ENV_H_
#define FXQ_TABLE_ENV_H_

// The two parameters of the width measure that depend on the user's terminal and settings:
// whether ambiguous-width characters take two cells (East Asian mode) and how many cells a TAB
// takes. Each is decided once per process, under a once-guard; later changes of the environment
// do not affect them.

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace fxq::table {

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
EnvLookup ProcessEnv();

// The East Asian mode: an override variable, else off in a modern terminal, else the locale.
// Decided on the first call (made at start-up by the width measure).
bool EastAsianDetect();

// Whether the terminal counts as modern; reads `env` at every call.
bool isModernEnvironment(const EnvLookup& env);

// The tab width, 1 to 32: decided on the first call from editor variables, .editorconfig files,
// project files and TERM; 8 when none of them decides.
int TabWidth();

// The once-decided tab width.
class Tabinal {
 public:
  int TabWidth();

 private:
  std::once_flag once_;
  std::shared_mutex mu_;
  int width = 0;
};

Tabinal& TabInstance();

}  // namespace fxq::table

#endif  // FXQ_TABLE_ENV_H_
