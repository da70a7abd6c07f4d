/*
 * Decides from environment variables whether characters of ambiguous width are to be treated as
 * wide, the East Asian way, or as one cell. detectEastAsian asks an explicit override first, then
 * the kind of terminal, then the locale, and the first one to settle the matter ends the search.
 * The rules read variables through the EnvLookup they are given; EastAsianDetect applies them to
 * the process environment and keeps the answer. Names are lower-cased before comparison, so the
 * tables must hold lower-case entries.
 */
#include "table/east_asian.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "table/internal/east_asian_rules.h"

namespace fxq::table {
namespace {

// Entries are compared with the whole value of TERM_PROGRAM or TERM. Keep the array size equal to
// the number of entries: a spare slot would be an empty string and would match a TERM_PROGRAM that
// is set but empty.
constexpr std::array<std::string_view, 19> kModernTerminals = {"vscode",
                                                               "visual studio code",
                                                               "iterm.app",
                                                               "iterm2",
                                                               "windows terminal",
                                                               "windowsterminal",
                                                               "alacritty",
                                                               "kitty",
                                                               "hyper",
                                                               "tabby",
                                                               "terminus",
                                                               "fluentterminal",
                                                               "warp",
                                                               "ghostty",
                                                               "rio",
                                                               "jetbrains-jediterm",
                                                               "xterm-kitty",
                                                               "xterm-ghostty",
                                                               "wezterm"};
constexpr std::array<std::string_view, 10> kCJKLanguages = {
    "zh", "ja", "ko", "chi", "zho", "jpn", "kor", "chinese", "japanese", "korean"};
constexpr std::array<std::string_view, 8> kCJKRegions = {"cn", "tw", "hk", "mo",
                                                         "jp", "kr", "kp", "sg"};

template <size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The variable's value when it is set and not empty.
std::optional<std::string> nonEmpty(const EnvLookup& env, std::string_view name) {
  // Treating an empty variable as unset lets an empty LC_ALL fall through to LC_CTYPE and LANG.
  auto v = env(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

}  // namespace

bool isModernEnvironment(const EnvLookup& env) {
  if (const auto p = env("TERM_PROGRAM"); p && isOneOf(ascii::ToLower(*p), kModernTerminals))
    return true;
  // For these variables presence is enough; the value itself is not looked at.
  for (const char* name : {"TERM_PROGRAM_WSL", "VTE_VERSION", "ALACRITTY_LOG"}) {
    if (nonEmpty(env, name)) return true;
  }
  const auto term = nonEmpty(env, "TERM");
  if (!term) return false;
  const std::string t = ascii::ToLower(*term);
  if (isOneOf(t, kModernTerminals)) return true;
  // "xterm-256color" passes here, while "xterm-mono" goes on to the last test and fails it.
  if (t.find("xterm") != std::string::npos && t.find("xterm-mono") == std::string::npos) {
    return true;
  }
  return t.find("screen") != std::string::npos || t.find("tmux") != std::string::npos;
}

bool EastAsianDetect() {
  // Initialised once, on the first call, even with several threads calling; later changes to the
  // environment have no effect.
  static const bool decided = internal::detectEastAsian(ProcessEnv());
  return decided;
}

namespace internal {

std::optional<bool> checkOverrides(const EnvLookup& env) {
  const auto v = nonEmpty(env, "RUNEWIDTH_EASTASIAN");
  if (!v) return std::nullopt;
  const std::string s = ascii::ToLower(*v);
  if (s == "1" || s == "on" || s == "true" || s == "yes") return true;
  if (s == "0" || s == "off" || s == "false" || s == "no") return false;
  // An unknown value such as "2" counts as no override, so detection goes on; a false would have
  // ended it.
  return std::nullopt;
}

std::string getNormalizedLocale(const EnvLookup& env) {
  std::string locale;
  // The first non-empty variable decides alone: LC_ALL=C gives "" even when LANG is ja_JP.UTF-8.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (auto v = nonEmpty(env, name)) {
      locale = std::move(*v);
      break;
    }
  }
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  // Cuts the encoding, then any modifier, so "zh_TW.UTF-8" becomes "zh_tw". "C.UTF-8" gets past
  // the test above and ends as "c", which matches no language or region.
  locale = locale.substr(0, locale.find('.'));
  locale = locale.substr(0, locale.find('@'));
  return ascii::ToLower(locale);
}

bool isCJKLocale(const std::string& normalized) {
  for (std::string_view prefix : kCJKLanguages) {
    if (normalized.starts_with(prefix)) return true;
  }
  // Parts after the first "_" are regions (zh_CN, en_SG, ...).
  size_t pos = normalized.find('_');
  // For "en_sg" the language prefixes fail, then the part "sg" matches a region, so the result is
  // true. After the last part `next` is npos, which makes substr take the rest and then ends the
  // loop.
  while (pos != std::string::npos) {
    const size_t next = normalized.find('_', pos + 1);
    const std::string_view part =
        std::string_view(normalized)
            .substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
    if (isOneOf(part, kCJKRegions)) return true;
    pos = next;
  }
  return false;
}

bool checkLocale(const EnvLookup& env) {
  const std::string locale = getNormalizedLocale(env);
  return !locale.empty() && isCJKLocale(locale);
}

bool detectEastAsian(const EnvLookup& env) {
  // The override has to come first, so that a user can force either answer even on a modern
  // terminal.
  if (const auto forced = checkOverrides(env)) return *forced;
  // Modern terminals draw ambiguous characters one cell wide whatever the locale says.
  if (isModernEnvironment(env)) return false;
  return checkLocale(env);
}

}  // namespace internal
}  // namespace fxq::table
