// A whole table render with fuzz-chosen cells, settings and environment.
//
// Input, as text: settings one a line up to the first empty line, then the table, a row a line
// (the first row is the header), cells separated by '|', the two characters \n standing for a
// line feed inside a cell. Setting lines:
//   NAME=value    an environment variable (TABWIDTH, TS, VIM_TABSTOP, RUNEWIDTH_EASTASIAN,
//                 LC_ALL, TERM, ...); unset unless given
//   %cwd          the working directory is a fixed empty folder (otherwise: none known)
//   %style=N %wrap=N %maxwidth=N %colmax=N %align=WORD %autohide %trim %nopad %noborder
//
// The environment drives the decisions of East Asian mode and tab width through their seams;
// the render runs in the East Asian mode it decides, and with the tab width decided once for
// this process (see process_env.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/writer.h"
#include "fuzz/check.h"
#include "fuzz/process_env.h"
#include "table/blueprint.h"
#include "table/config.h"
#include "table/east_asian.h"
#include "table/internal/east_asian_rules.h"
#include "table/internal/measure.h"
#include "table/internal/tab_width_rules.h"
#include "table/symbols.h"
#include "table/table.h"
#include "table/width.h"

namespace {

namespace fs = std::filesystem;
namespace t = fxq::table;

// The only folder the tab-width decision may look at: created empty at start-up, entered just
// for the decision and named relatively there, so that the .editorconfig walk ends at once
// instead of climbing to "/" (and the fuzzer's own relative paths keep working).
constexpr const char* kEmptyDir = "empty";
std::string* scratch_dir = nullptr;  // holds kEmptyDir
int start_dir = -1;                  // the fuzzer's working directory, to return to

int tabWidthInEmptyDir(const fxq::EnvLookup& env) {
  if (chdir(scratch_dir->c_str()) != 0) std::abort();
  const int w = t::internal::detectTabWidth(env, fs::path(kEmptyDir));
  if (fchdir(start_dir) != 0) std::abort();
  return w;
}

struct Input {
  std::map<std::string, std::string, std::less<>> env;
  bool cwd = false;
  int style = t::StyleASCII;
  int wrap = 0;
  int max_width = 0;
  int col_max = 0;
  std::string align;
  bool autohide = false;
  bool trim = false;
  bool nopad = false;
  bool noborder = false;
  std::vector<std::vector<std::string>> rows;
};

int number(std::string_view s, int lo, int hi) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v < lo ? lo : v > hi ? hi : v;
}

void setting(Input& in, std::string_view line) {
  const std::size_t eq = line.find('=');
  const std::string_view name = line.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
  if (!name.starts_with('%')) {
    if (eq != std::string_view::npos) in.env[std::string(name)] = std::string(value);
    return;
  }
  if (name == "%cwd") in.cwd = true;
  if (name == "%style") in.style = number(value, 1, 44);
  if (name == "%wrap") in.wrap = number(value, 0, 3);
  if (name == "%maxwidth") in.max_width = number(value, 0, 400);
  if (name == "%colmax") in.col_max = number(value, 0, 400);
  if (name == "%align") in.align = std::string(value);
  if (name == "%autohide") in.autohide = true;
  if (name == "%trim") in.trim = true;
  if (name == "%nopad") in.nopad = true;
  if (name == "%noborder") in.noborder = true;
}

std::vector<std::string> cells(std::string_view line) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '|') {
      out.emplace_back();
    } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
      out.back() += '\n';
      ++i;
    } else {
      out.back() += line[i];
    }
  }
  return out;
}

Input parse(std::string_view text) {
  Input in;
  bool in_settings = true;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (in_settings) {
      if (line.empty()) {
        in_settings = false;
      } else {
        setting(in, line);
      }
      continue;
    }
    in.rows.push_back(cells(line));
  }
  return in;
}

// Whether every ESC in `s` starts a whole CSI or OSC sequence. An unfinished one at the end of a
// cell takes the padding and border after it into the sequence (on a terminal as in Width), so
// line widths are compared only when every cell's sequences are whole.
bool escapesComplete(std::string_view s) {
  t::internal::EscapeScanner escapes(s);
  for (std::size_t i = s.find('\x1b'); i != std::string_view::npos; i = s.find('\x1b', i)) {
    const std::size_t len = escapes.LengthAt(i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Whether `s` holds a control character measured apart from its text: one left alone in a cell
// (or a cell line) counts one cell by the one-byte rule of Width, none inside a drawn line.
bool hasControl(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != 0x1B) || b == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fxq::fuzz::fixProcessMeasure();
  char dir[] = "/tmp/fxq-fuzz-table-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  scratch_dir = new std::string(dir);
  if (mkdir((*scratch_dir + "/" + kEmptyDir).c_str(), 0700) != 0) std::abort();
  start_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (start_dir < 0) std::abort();
  std::atexit([] {
    (void)rmdir((*scratch_dir + "/" + kEmptyDir).c_str());
    (void)rmdir(scratch_dir->c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = parse(std::string_view(reinterpret_cast<const char*>(data), size));

  const fxq::EnvLookup env = [&in](std::string_view name) -> std::optional<std::string> {
    const auto it = in.env.find(name);
    if (it == in.env.end()) return std::nullopt;
    return it->second;
  };
  // The input's environment decides the East Asian mode of this render, as a program's
  // start-up would; the tab width stays the one decided for the whole run.
  const bool east_asian = t::internal::detectEastAsian(env);
  t::InstallMeasureEnvironment({.east_asian = east_asian,
                                .narrow_box = east_asian && t::isModernEnvironment(env),
                                .tab_width = {}});
  const int tab = in.cwd ? tabWidthInEmptyDir(env) : t::internal::detectTabWidth(env, std::nullopt);
  FXQ_FUZZ_CHECK(tab >= 0 && tab <= 32);

  t::Rendition rendition;
  rendition.Symbols = t::NewSymbols(in.style);
  if (in.noborder) rendition.Borders = t::Border{t::Off, t::Off, t::Off, t::Off, true};
  t::Config config;
  config.MaxWidth = in.max_width;
  config.Row.Formatting.AutoWrap = in.wrap;
  config.Row.ColMaxWidths.Global = in.col_max;
  config.Header.ColMaxWidths.Global = in.col_max;
  if (!in.align.empty()) config.Row.Alignment.Global = in.align;
  if (in.autohide) config.Behavior.AutoHide = t::On;
  if (in.trim) config.Behavior.TrimSpace = t::On;
  if (in.nopad) config.Row.Padding.Global = t::Padding{"", "", "", "", true};

  fxq::StringWriter out;
  t::Table table = t::NewWriter(out);
  if (!in.rows.empty()) table.Header(in.rows.front());
  table.Options(t::WithRenderer(t::NewBlueprint(rendition)), t::WithConfig(config));
  for (std::size_t i = 1; i < in.rows.size(); ++i) (void)table.Append(in.rows[i]);
  (void)table.Render();

  // Every drawn line is a whole line, and frame and cell lines agree on width.
  const std::string& text = out.str();
  FXQ_FUZZ_CHECK(text.empty() || text.back() == '\n');
  for (const auto& row : in.rows) {
    for (const std::string& cell : row) {
      if (!escapesComplete(cell) || hasControl(cell)) return 0;
    }
  }
  std::optional<int> width;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t nl = text.find('\n', pos);
    const int w = t::Width(std::string_view(text).substr(pos, nl - pos));
    if (!width) width = w;
    if (w != *width) std::fprintf(stderr, "rendered table:\n%s", text.c_str());
    FXQ_FUZZ_CHECK(w == *width);
    pos = nl + 1;
  }
  return 0;
}
