/*
 * Guesses the tab width from four sources in order: environment variables, .editorconfig files
 * from the working directory upwards, signs of a source project in that directory, and the
 * terminal's name. Each step returns 0 for "no answer", which passes control to the next, and the
 * first non-zero width ends the search. Widths read as numbers are capped at kMaxTabWidth, while
 * the two heuristics return fixed ones. Nothing is kept between calls.
 */
#include "table/internal/tab_width_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "table/config.h"
#include "table/internal/line_reader.h"
#include "table/tab_width.h"

namespace fxq::table {
namespace {

namespace fs = std::filesystem;

constexpr long long kLongLongMax = std::numeric_limits<long long>::max();

// File name endings of source code: an .editorconfig section whose pattern holds one counts,
// and a name in the working directory that ends in one marks a project ("*.go" and so on).
constexpr std::array<std::string_view, 6> kSourceExtensions = {".go", ".py",   ".js",
                                                               ".ts", ".java", ".rs"};
constexpr std::array<std::string_view, 15> kProjectFiles = {
    "go.mod",         "go.sum",       "package.json",     "package-lock.json", "yarn.lock",
    "pnpm-lock.yaml", "setup.py",     "pyproject.toml",   "requirements.txt",  "Pipfile",
    "pom.xml",        "build.gradle", "build.gradle.kts", "Cargo.toml",        "composer.json"};
constexpr std::array<std::string_view, 6> kTabEightTerminals = {"xterm", "screen", "tmux",
                                                                "linux", "ansi",   "rxvt"};

std::string trimSpace(std::string_view s) {
  Behavior both;
  both.TrimSpace = both.TrimTab = On;
  return Trimmer(both, s);
}

// A decimal integer with one optional sign; nullopt for anything else. A value too large for
// 64 bits keeps its sign (saturated), since callers only ask whether it is above 0 and cap it.
std::optional<long long> parseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The digit test after the sign rejects "", "-", "+-5" and "4px", so at most one sign is read.
  if (s.empty() || !std::all_of(s.begin(), s.end(), ascii::IsDigit)) {
    return std::nullopt;
  }
  unsigned long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars leaves v at 0 on overflow, so the error code has to be tested too.
  // "-9223372036854775808" also lands here, its magnitude one above kLongLongMax, and the result
  // is exact.
  if (ec == std::errc::result_out_of_range || v > kLongLongMax) {
    return negative ? std::numeric_limits<long long>::min() : kLongLongMax;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

// Caps before narrowing: 4294967300 cast straight to a 32-bit int would come out as 4. There is no
// lower bound, so callers pass only values above 0.
int clampTab(long long v) { return static_cast<int>(std::min<long long>(v, kMaxTabWidth)); }

std::optional<fs::path> currentDir() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return std::nullopt;
  return p;
}

}  // namespace

int DetectTabWidth() { return internal::detectTabWidth(ProcessEnv(), currentDir()); }

namespace internal {

int envInt(const EnvLookup& env) {
  for (const char* name : {"TABWIDTH", "TS", "VIM_TABSTOP"}) {
    const auto v = env(name);
    if (!v) continue;
    if (const auto n = parseInt(*v); n && *n > 0) return clampTab(*n);
  }
  return 0;
}

// Returns the first usable width in file order from a section that counts, so "indent_size = 2"
// above "tab_width = 8" gives 2. Lines before the first section are ignored, and names are matched
// case-sensitively.
int parseEditorConfig(const fs::path& file) {
  LineReader in(file, kMaxEditorConfigLine);
  if (!in.ok()) return 0;
  bool relevant = false;
  std::string raw;
  for (LineRead got; (got = in.next(raw)) != LineRead::kEnd;) {
    if (got == LineRead::kTooLong) return 0;
    const std::string line = trimSpace(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // A lone "[" fails the test on the last character, so a line that passes has at least two and
    // the substr length cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view glob = std::string_view(line).substr(1, line.size() - 2);
      relevant = glob == "*" || std::any_of(kSourceExtensions.begin(), kSourceExtensions.end(),
                                            [&](std::string_view m) {
                                              return glob.find(m) != std::string_view::npos;
                                            });
      continue;
    }
    const size_t eq = line.find('=');
    if (!relevant || eq == std::string::npos) continue;
    const std::string name = trimSpace(std::string_view(line).substr(0, eq));
    const std::string value = trimSpace(std::string_view(line).substr(eq + 1));
    if (name != "tab_width" && !(name == "indent_size" && value != "tab")) continue;
    if (const auto n = parseInt(value); n && *n >= 1) return clampTab(*n);
  }
  return 0;
}

int editorConfigTabWidth(const std::optional<fs::path>& cwd) {
  if (!cwd) return 0;
  fs::path dir = cwd->lexically_normal();
  // With the empty last component left in, the first parent_path() would name the same directory
  // and its file would be read twice.
  if (dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();  // "a/b/"
  // From "/home/u/p" the search visits p, u and home; "/" itself is not read.
  while (dir != "/" && dir != "." && !dir.empty()) {
    if (const int w = parseEditorConfig(dir / ".editorconfig")) return w;
    fs::path parent = dir.parent_path();
    // A root is its own parent, so a root other than "/" would loop for ever.
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return 0;
}

int projectHeuristic(const std::optional<fs::path>& cwd) {
  if (!cwd) return 0;
  std::error_code ec;
  for (std::string_view name : kProjectFiles) {
    if (fs::exists(*cwd / name, ec)) return 4;
  }
  // Only direct entries are seen. An unreadable directory sets ec at construction, so the loop
  // does not start and the answer is 0.
  for (fs::directory_iterator it(*cwd, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::string_view ext : kSourceExtensions) {
      if (name.ends_with(ext)) return 4;
    }
  }
  return 0;
}

// Matches substrings of the lower-cased name, so "XTERM-256color" counts as xterm.
int termHeuristic(const EnvLookup& env) {
  const auto term = env("TERM");
  if (!term) return 0;
  const std::string t = ascii::ToLower(*term);
  if (t.find("vt52") != std::string::npos) return 2;
  for (std::string_view name : kTabEightTerminals) {
    if (t.find(name) != std::string::npos) return kDefaultTabWidth;
  }
  return 0;
}

int detectTabWidth(const EnvLookup& env, const std::optional<fs::path>& cwd) {
  if (const int w = envInt(env)) return w;
  if (const int w = editorConfigTabWidth(cwd)) return w;
  if (const int w = projectHeuristic(cwd)) return w;
  return termHeuristic(env);
}

}  // namespace internal
}  // namespace fxq::table
