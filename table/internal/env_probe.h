#ifndef FXQ_TABLE_INTERNAL_ENV_PROBE_H_
#define FXQ_TABLE_INTERNAL_ENV_PROBE_H_

// The decision steps behind EastAsianDetect and TabWidth, with the environment and the working
// directory passed in so that every rule can be driven without the real process state.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "table/env.h"

namespace fxq::table {

// RUNEWIDTH_EASTASIAN: on or off when it says so, nullopt otherwise.
std::optional<bool> checkOverrides(const EnvLookup& env);
// The locale of LC_ALL, LC_CTYPE or LANG without encoding and modifier, lower-cased; empty for
// none, "C" or "POSIX".
std::string getNormalizedLocale(const EnvLookup& env);
bool isCJKLocale(const std::string& normalized);
bool checkLocale(const EnvLookup& env);
bool detectEastAsian(const EnvLookup& env);

// The walk reaches shared folders such as /tmp, where anyone may leave an .editorconfig: a file
// is read line by line to its end, holding one line at a time, and a line longer than this ends
// the reading.
inline constexpr size_t kMaxEditorConfigLine = 64 * 1024;

// Each step yields a width from 1 to 32, or 0 when it decides nothing.
int envInt(const EnvLookup& env);
int parseEditorConfig(const std::filesystem::path& file);
int editorConfigTabWidth(const std::optional<std::filesystem::path>& cwd);
int projectHeuristic(const std::optional<std::filesystem::path>& cwd);
int termHeuristic(const EnvLookup& env);
// The whole chain; 0 when nothing decides.
int detectTabWidth(const EnvLookup& env, const std::optional<std::filesystem::path>& cwd);

}  // namespace fxq::table

#endif  // FXQ_TABLE_INTERNAL_ENV_PROBE_H_
