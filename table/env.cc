/*
 * Decides whether ambiguous-width characters take two cells and how many cells a TAB takes, from
 * environment variables, files around the working directory and the terminal name. Each decision
 * is a chain of small steps that get the environment or directory as arguments and run in a fixed
 * order; nullopt or 0 from a step passes the question on to the next. EastAsianDetect keeps its
 * answer in a function static. The tab chain runs anew at each DetectTabWidth call, and it is
 * Tabinal that holds on to one result, asked from its source on first use.
 */
#include "table/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "base/ascii.h"
#include "base/unique_fd.h"
#include "table/config.h"
#include "table/internal/env_probe.h"

namespace fxq::table {
namespace {

namespace fs = std::filesystem;

// Upper bound for both a detected width (clampTab) and whatever an installed source returns
// (Tabinal::TabWidth).
constexpr int kMaxTabWidth = 32;
constexpr int kDefaultTabWidth = 8;
constexpr long long kLongLongMax = std::numeric_limits<long long>::max();

// Compared as whole strings with lower-cased input, so an entry written with capitals would not
// match.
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
// Matched as prefixes of the lower-cased locale: "zh" accepts "zh_cn" as well as "zh" alone.
constexpr std::array<std::string_view, 10> kCJKLanguages = {
    "zh", "ja", "ko", "chi", "zho", "jpn", "kor", "chinese", "japanese", "korean"};
// Matched against one whole part between underscores, unlike the language prefixes.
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
// Searched for inside TERM, so "xterm-256color" matches through "xterm".
constexpr std::array<std::string_view, 6> kTabEightTerminals = {"xterm", "screen", "tmux",
                                                                "linux", "ansi",   "rxvt"};

template <size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The variable's value when it is set and not empty.
std::optional<std::string> nonEmpty(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

// Sets both trim switches itself, so the parsing here does not depend on the Behavior a table is
// configured with.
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
  // The sign is already gone here, so this rejects a second sign ("+-5"), inner blanks and a sign
  // with nothing after it before from_chars sees them.
  if (s.empty() || !std::all_of(s.begin(), s.end(), ascii::IsDigit)) {
    return std::nullopt;
  }
  unsigned long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The magnitude is read unsigned, so one test covers both signs: 99999999999999999999 does not
  // fit and becomes the largest long long, which clampTab turns into 32. With a minus sign it
  // becomes the smallest one, which callers discard as not above 0.
  if (ec == std::errc::result_out_of_range || v > kLongLongMax) {
    return negative ? std::numeric_limits<long long>::min() : kLongLongMax;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

// Cuts only at the top: 40 becomes 32. Callers pass values of at least 1, which keeps the result
// in 1 to 32 and clear of the 0 that means "undecided".
int clampTab(long long v) { return static_cast<int>(std::min<long long>(v, kMaxTabWidth)); }

// Yields nullopt instead of throwing when the working directory cannot be determined; the two
// directory steps then answer 0 and the chain goes on to TERM.
std::optional<fs::path> currentDir() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return std::nullopt;
  return p;
}

}  // namespace

// Words are compared without regard to case. An unknown word counts like an unset variable, so the
// later rules still get their turn.
std::optional<bool> checkOverrides(const EnvLookup& env) {
  const auto v = nonEmpty(env, "RUNEWIDTH_EASTASIAN");
  if (!v) return std::nullopt;
  const std::string s = ascii::ToLower(*v);
  if (s == "1" || s == "on" || s == "true" || s == "yes") return true;
  if (s == "0" || s == "off" || s == "false" || s == "no") return false;
  return std::nullopt;
}

bool isModernEnvironment(const EnvLookup& env) {
  if (const auto p = env("TERM_PROGRAM"); p && isOneOf(ascii::ToLower(*p), kModernTerminals))
    return true;
  // For these variables being set to something is enough; the value itself is not looked at.
  for (const char* name : {"TERM_PROGRAM_WSL", "VTE_VERSION", "ALACRITTY_LOG"}) {
    if (nonEmpty(env, name)) return true;
  }
  const auto term = nonEmpty(env, "TERM");
  if (!term) return false;
  const std::string t = ascii::ToLower(*term);
  if (isOneOf(t, kModernTerminals)) return true;
  // Substring tests, so variants count as well: "xterm-256color" is modern, while "xterm-mono" is
  // excluded here and also fails the last test.
  if (t.find("xterm") != std::string::npos && t.find("xterm-mono") == std::string::npos) {
    return true;
  }
  return t.find("screen") != std::string::npos || t.find("tmux") != std::string::npos;
}

// The first variable that is not empty wins, even when a later one says more: LC_ALL=C with
// LANG=ja_JP gives the empty string.
std::string getNormalizedLocale(const EnvLookup& env) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (auto v = nonEmpty(env, name)) {
      locale = std::move(*v);
      break;
    }
  }
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  // When the separator is absent, find gives npos and substr keeps the whole text. "zh_CN.UTF-8"
  // becomes "zh_CN" and leaves as "zh_cn", the case the CJK tables expect.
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
  // Tests each part between underscores. For "en_us_sg" pos is 2 and next is 5, so the part has 5
  // - 2 - 1 = 2 characters, "us"; the following round finds no further underscore and takes the
  // rest, "sg", which matches.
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

// The override is asked before the terminal, so a user can switch the wide mode on even in a
// terminal that counts as modern.
bool detectEastAsian(const EnvLookup& env) {
  if (const auto forced = checkOverrides(env)) return *forced;
  // Modern terminals draw ambiguous characters one cell wide whatever the locale says.
  if (isModernEnvironment(env)) return false;
  return checkLocale(env);
}

bool EastAsianDetect() {
  // Initialization of a function static runs once even with concurrent first callers; the others
  // wait for it and read the same value.
  static const bool decided = detectEastAsian(ProcessEnv());
  return decided;
}

namespace {

// kTooLong is final: the reader does not move past the long line, so another next() would report
// it again.
enum class LineRead { kLine, kEnd, kTooLong };

// Reads a regular file line by line, holding at most one line. Opening does not block (a FIFO
// without writer would), and a FIFO or a device is left without a single read: both can feed
// the reader for ever.
class LineReader {
 public:
  explicit LineReader(const fs::path& file)
      : in_{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)} {
    struct stat st {};
    // Checks the descriptor already open, not the path, so the file tested is the very file read
    // later.
    ok_ = in_.valid() && ::fstat(in_.get(), &st) == 0 && S_ISREG(st.st_mode);
  }

  // Whether the file could be opened as a regular file.
  bool ok() const { return ok_; }

  // The next line into `line`, without its "\n"; a last line without "\n" counts too. A read
  // error ends the file like its end does.
  LineRead next(std::string& line) {
    line.clear();
    for (;;) {
      const size_t nl = buf_.find('\n', pos_);
      const size_t end = nl == std::string::npos ? buf_.size() : nl;
      // Tested before the newline is accepted, so a complete line over the limit is refused as
      // well as one still growing; a line of exactly 65536 bytes passes. Testing before every read
      // is also what bounds the buffer.
      if (end - pos_ > kMaxEditorConfigLine) return LineRead::kTooLong;
      if (nl != std::string::npos || eof_) {
        // A file ending in "\n" gives no extra empty line: after "a\n" the first call returns "a"
        // and the second finds nothing unread at the end of the file.
        if (pos_ == buf_.size() && eof_) return LineRead::kEnd;
        line.assign(buf_, pos_, end - pos_);
        pos_ = nl == std::string::npos ? buf_.size() : nl + 1;
        return LineRead::kLine;
      }
      // Lines already handed out are dropped only when more input is needed, so the remaining
      // bytes are moved once per read and not once per line.
      buf_.erase(0, pos_);
      pos_ = 0;
      char chunk[8192];
      const ssize_t n = ::read(in_.get(), chunk, sizeof chunk);
      // A signal interrupted the read before any data came; taking this for an error would cut the
      // file short.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        eof_ = true;
      } else {
        buf_.append(chunk, static_cast<size_t>(n));
      }
    }
  }

 private:
  UniqueFd in_;
  bool ok_ = false;
  // Set by a read that fails or returns nothing; next() issues no further read after that.
  bool eof_ = false;
  std::string buf_;  // the unread rest of the last chunks: at most one line and one chunk
  // Start of the unread bytes in buf_; it does not exceed buf_.size().
  size_t pos_ = 0;
};

}  // namespace

// A value that is no number or not above 0 hands over to the next variable: TABWIDTH=abc with TS=4
// gives 4, and TABWIDTH=100 gives 32.
int envInt(const EnvLookup& env) {
  for (const char* name : {"TABWIDTH", "TS", "VIM_TABSTOP"}) {
    const auto v = env(name);
    if (!v) continue;
    if (const auto n = parseInt(*v); n && *n > 0) return clampTab(*n);
  }
  return 0;
}

// Returns the first usable width found in a section that applies, without reading the rest, so
// later sections do not override earlier ones. Properties ahead of the first section header are
// ignored, since `relevant` starts out false.
int parseEditorConfig(const fs::path& file) {
  LineReader in(file);
  if (!in.ok()) return 0;
  bool relevant = false;
  std::string raw;
  for (LineRead got; (got = in.next(raw)) != LineRead::kEnd;) {
    if (got == LineRead::kTooLong) return 0;
    const std::string line = trimSpace(raw);
    // The test for an empty line has to come first: front() and back() below are undefined on an
    // empty string.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view glob = std::string_view(line).substr(1, line.size() - 2);
      // Each header decides afresh: "[*]" and "[*.py]" switch the properties below them on, and a
      // following "[*.md]" switches them off again.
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
    // "indent_size = tab" holds no number and is passed over, leaving the answer to a tab_width
    // line.
    if (name != "tab_width" && !(name == "indent_size" && value != "tab")) continue;
    if (const auto n = parseInt(value); n && *n >= 1) return clampTab(*n);
  }
  return 0;
}

// Walks from the working directory upwards, and the nearest file that yields a width wins. A file
// that is missing or decides nothing does not stop the walk.
int editorConfigTabWidth(const std::optional<fs::path>& cwd) {
  if (!cwd) return 0;
  fs::path dir = cwd->lexically_normal();
  if (dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();  // "a/b/"
  // The root directory is not searched: from "/home/u" the walk tries /home/u and /home, then
  // stops at "/".
  while (dir != "/" && dir != "." && !dir.empty()) {
    if (const int w = parseEditorConfig(dir / ".editorconfig")) return w;
    fs::path parent = dir.parent_path();
    // A path that is its own parent would keep the loop running for ever.
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return 0;
}

// Looks for the fixed names first and lists the directory only when none exists. Subdirectories
// are not entered.
int projectHeuristic(const std::optional<fs::path>& cwd) {
  if (!cwd) return 0;
  std::error_code ec;
  for (std::string_view name : kProjectFiles) {
    if (fs::exists(*cwd / name, ec)) return 4;
  }
  // Uses the error-code forms throughout: a directory that cannot be opened or read further ends
  // the loop instead of throwing, and the step then decides nothing.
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
  const std::string t = ascii::ToLower(*term);
  // Asked before the list, so a name holding both "vt52" and a listed terminal gives 2.
  if (t.find("vt52") != std::string::npos) return 2;
  for (std::string_view name : kTabEightTerminals) {
    if (t.find(name) != std::string::npos) return kDefaultTabWidth;
  }
  return 0;
}

// Goes from explicit settings to guesses. In each `if` a width of 0 is false, which is how an
// undecided step falls through.
int detectTabWidth(const EnvLookup& env, const std::optional<fs::path>& cwd) {
  if (const int w = envInt(env)) return w;
  if (const int w = editorConfigTabWidth(cwd)) return w;
  if (const int w = projectHeuristic(cwd)) return w;
  return termHeuristic(env);
}

// Assigns without a lock, so it has to finish before other threads may call TabWidth().
void Tabinal::SetSource(std::function<int()> source) { source_ = std::move(source); }

// The result is kept even when it is 0, so the source is not asked again after it returns. It is
// cut to 0 to 32 first: 50 becomes 32, and -3 becomes 0 and so ends as the default 8. If the
// source throws, call_once leaves the flag unset and the next call asks again.
int Tabinal::TabWidth() {
  // call_once publishes `width` to every caller that returns from it: no lock is needed after.
  std::call_once(once_, [this] { width = source_ ? std::clamp(source_(), 0, kMaxTabWidth) : 0; });
  return width > 0 ? width : kDefaultTabWidth;
}

Tabinal& TabInstance() {
  static Tabinal instance;
  return instance;
}

int TabWidth() { return TabInstance().TabWidth(); }

int DetectTabWidth() { return detectTabWidth(ProcessEnv(), currentDir()); }

}  // namespace fxq::table
