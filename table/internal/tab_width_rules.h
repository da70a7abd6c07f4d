#ifndef FXQ_TABLE_INTERNAL_TAB_WIDTH_RULES_H_
#define FXQ_TABLE_INTERNAL_TAB_WIDTH_RULES_H_

// The sources behind DetectTabWidth, in the order they are asked, with the environment and the
// working directory passed in so that each can be driven without the real process state. Each
// yields a width from 1 to 32, or 0 when it decides nothing.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "base/env.h"

namespace fxq::table::internal {

// The walk reaches shared folders such as /tmp, where anyone may leave an .editorconfig: a file
// is read line by line to its end, holding one line at a time, and a line longer than this ends
// the reading.
inline constexpr size_t kMaxEditorConfigLine = 64 * 1024;

// TABWIDTH, TS, VIM_TABSTOP.
int envInt(const EnvLookup& env);
// One .editorconfig file.
int parseEditorConfig(const std::filesystem::path& file);
// The .editorconfig files of `cwd` and its parents, nearest first.
int editorConfigTabWidth(const std::optional<std::filesystem::path>& cwd);
// Project files in `cwd` itself.
int projectHeuristic(const std::optional<std::filesystem::path>& cwd);
// TERM.
int termHeuristic(const EnvLookup& env);
// The whole chain; 0 when nothing decides.
int detectTabWidth(const EnvLookup& env, const std::optional<std::filesystem::path>& cwd);

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_TAB_WIDTH_RULES_H_
