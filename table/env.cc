#include "table/env.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "table/config.h"
#include "table/internal/env_probe.h"

namespace fxq::table {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxTabWidth = 32;
constexpr int kDefaultTabWidth = 8;
constexpr size_t kMaxEditorConfigLine = 64 * 1024;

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
constexpr std::array<std::string_view, 6> kEditorSections = {".go", ".py",   ".js",
                                                             ".ts", ".java", ".rs"};
constexpr std::array<std::string_view, 15> kProjectFiles = {
    "go.mod",         "go.sum",       "package.json",     "package-lock.json", "yarn.lock",
    "pnpm-lock.yaml", "setup.py",     "pyproject.toml",   "requirements.txt",  "Pipfile",
    "pom.xml",        "build.gradle", "build.gradle.kts", "Cargo.toml",        "composer.json"};
// Patterns "*.go" and so on: a name matches when it ends in the extension.
constexpr std::array<std::string_view, 6> kProjectExtensions = {".go", ".py",   ".js",
                                                                ".ts", ".java", ".rs"};
constexpr std::array<std::string_view, 6> kTabEightTerminals = {"xterm", "screen", "tmux",
                                                                "linux", "ansi",   "rxvt"};

template <size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The variable's value when it is set and not empty.
std::optional<std::string> nonEmpty(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::string trimSpace(std::string_view s) {
  Behavior both;
  both.TrimSpace = both.TrimTab = On;
  return Trimmer(both, s);
}

// A decimal integer with an optional sign; nullopt for anything else, overflow included.
std::optional<long long> parseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -v : v;
}

int clampTab(long long v) { return static_cast<int>(std::min<long long>(v, kMaxTabWidth)); }

std::optional<fs::path> currentDir() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return std::nullopt;
  return p;
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::optional<bool> checkOverrides(const EnvLookup& env) {
  const auto v = nonEmpty(env, "RUNEWIDTH_EASTASIAN");
  if (!v) return std::nullopt;
  const std::string s = lower(*v);
  if (s == "1" || s == "on" || s == "true" || s == "yes") return true;
  if (s == "0" || s == "off" || s == "false" || s == "no") return false;
  return std::nullopt;
}

bool isModernEnvironment(const EnvLookup& env) {
  if (const auto p = env("TERM_PROGRAM"); p && isOneOf(lower(*p), kModernTerminals)) return true;
  for (const char* name : {"TERM_PROGRAM_WSL", "VTE_VERSION", "ALACRITTY_LOG"}) {
    if (nonEmpty(env, name)) return true;
  }
  const auto term = nonEmpty(env, "TERM");
  if (!term) return false;
  const std::string t = lower(*term);
  if (isOneOf(t, kModernTerminals)) return true;
  if (t.find("xterm") != std::string::npos && t.find("xterm-mono") == std::string::npos) {
    return true;
  }
  return t.find("screen") != std::string::npos || t.find("tmux") != std::string::npos;
}

std::string getNormalizedLocale(const EnvLookup& env) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (auto v = nonEmpty(env, name)) {
      locale = std::move(*v);
      break;
    }
  }
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  locale = locale.substr(0, locale.find('.'));
  locale = locale.substr(0, locale.find('@'));
  return lower(locale);
}

bool isCJKLocale(const std::string& normalized) {
  for (std::string_view prefix : kCJKLanguages) {
    if (normalized.starts_with(prefix)) return true;
  }
  // Parts after the first "_" are regions (zh_CN, en_SG, ...).
  size_t pos = normalized.find('_');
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
  if (const auto forced = checkOverrides(env)) return *forced;
  // Modern terminals draw ambiguous characters one cell wide whatever the locale says.
  if (isModernEnvironment(env)) return false;
  return checkLocale(env);
}

bool EastAsianDetect() {
  static const bool decided = detectEastAsian(ProcessEnv());
  return decided;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

enum class LineRead { kLine, kEnd, kTooLong };

// One line into `raw`, without its "\n"; a last line without "\n" counts too. Stops reading
// as soon as a line is longer than the limit, so an endless line never fills the memory.
LineRead readLine(std::FILE* in, std::string& raw) {
  raw.clear();
  for (int c; (c = std::getc(in)) != EOF;) {
    if (c == '\n') return LineRead::kLine;
    if (raw.size() == kMaxEditorConfigLine) return LineRead::kTooLong;
    raw.push_back(static_cast<char>(c));
  }
  return raw.empty() ? LineRead::kEnd : LineRead::kLine;
}

}  // namespace

int envInt(const EnvLookup& env) {
  for (const char* name : {"TABWIDTH", "TS", "VIM_TABSTOP"}) {
    const auto v = env(name);
    if (!v) continue;
    if (const auto n = parseInt(*v); n && *n > 0) return clampTab(*n);
  }
  return 0;
}

int parseEditorConfig(const fs::path& file) {
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "r"));
  if (!in) return 0;
  bool relevant = false;
  std::string raw;
  for (LineRead got; (got = readLine(in.get(), raw)) != LineRead::kEnd;) {
    if (got == LineRead::kTooLong) return 0;
    const std::string line = trimSpace(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view glob = std::string_view(line).substr(1, line.size() - 2);
      relevant = glob == "*" || std::any_of(kEditorSections.begin(), kEditorSections.end(),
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
  if (dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();  // "a/b/"
  while (dir != "/" && dir != "." && !dir.empty()) {
    if (const int w = parseEditorConfig(dir / ".editorconfig")) return w;
    fs::path parent = dir.parent_path();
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
  for (fs::directory_iterator it(*cwd, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::string_view ext : kProjectExtensions) {
      if (name.ends_with(ext)) return 4;
    }
  }
  return 0;
}

int termHeuristic(const EnvLookup& env) {
  const auto term = env("TERM");
  if (!term) return 0;
  const std::string t = lower(*term);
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

int Tabinal::TabWidth() {
  std::call_once(once_, [this] {
    const int w = detectTabWidth(ProcessEnv(), currentDir());
    std::unique_lock lock(mu_);
    width = w;
  });
  std::shared_lock lock(mu_);
  return width > 0 ? width : kDefaultTabWidth;
}

Tabinal& TabInstance() {
  static Tabinal instance;
  return instance;
}

int TabWidth() { return TabInstance().TabWidth(); }

}  // namespace fxq::table
