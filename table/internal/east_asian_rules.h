#ifndef FXQ_TABLE_INTERNAL_EAST_ASIAN_RULES_H_
#define FXQ_TABLE_INTERNAL_EAST_ASIAN_RULES_H_

// The rules behind EastAsianDetect, with the environment passed in so that each can be driven
// without the real process state.

#include <optional>
#include <string>

#include "base/env.h"

namespace fxq::table::internal {

// RUNEWIDTH_EASTASIAN: on or off when it says so, nullopt otherwise.
std::optional<bool> checkOverrides(const EnvLookup& env);
// The locale of LC_ALL, LC_CTYPE or LANG without encoding and modifier, lower-cased; empty for
// none, "C" or "POSIX".
std::string getNormalizedLocale(const EnvLookup& env);
bool isCJKLocale(const std::string& normalized);
bool checkLocale(const EnvLookup& env);
// The whole decision.
bool detectEastAsian(const EnvLookup& env);

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_EAST_ASIAN_RULES_H_
