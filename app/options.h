#ifndef FXQ_APP_OPTIONS_H_
#define FXQ_APP_OPTIONS_H_

// The command line: one boolean option, -author (one or two hyphens, optional =value).

#include <string>
#include <string_view>
#include <vector>

#include "base/writer.h"

namespace fxq::app {

struct Options {
  bool author = false;
};

enum class ParseOutcome { kContinue, kHelp, kError };

// Parses the arguments after args[0] into `options`. On kHelp the usage text, on kError the
// message and the usage text have been written to `err`; the caller ends with 0 or 2.
ParseOutcome ParseOptions(const std::vector<std::string_view>& args, Options& options, Writer& err);

std::string UsageText(std::string_view program);

// Double-quoted with backslash escapes for quotes, backslashes and unprintable characters.
std::string Quote(std::string_view text);

}  // namespace fxq::app

#endif  // FXQ_APP_OPTIONS_H_
