/*
 * Checks how environment variables decide East Asian width, and how a tab width is worked out from
 * variables, .editorconfig files, project files and the terminal type. The detection functions
 * take an environment lookup as an argument, so most cases hand them a small map through envOf and
 * leave the real environment alone. The tests of the process-wide answers do set real variables,
 * and unset them afterwards. Rules that read files run in a directory made anew for each test. In
 * the file and chain rules 0 means "nothing found", which lets the next source be asked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "table/east_asian.h"
#include "table/internal/east_asian_rules.h"
#include "table/internal/tab_width_rules.h"
#include "table/tab_width.h"

namespace fxq::table {
namespace {

namespace fs = std::filesystem;
using internal::detectEastAsian;
using internal::detectTabWidth;
using internal::editorConfigTabWidth;
using internal::kMaxEditorConfigLine;
using internal::parseEditorConfig;
using internal::projectHeuristic;
using Vars = std::map<std::string, std::string>;

// The lambda keeps its own copy of the map, so the lookup stays valid when the caller passes a
// temporary, as the calls with braced maps do. An absent name gives nullopt while a name set to ""
// gives an empty string; the cases with empty values rely on that difference.
EnvLookup envOf(const Vars& vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The two expected answers are independent: an override can make the width East Asian in a
// terminal that still counts as modern.
struct EastAsianCase {
  const char* name;
  Vars vars;
  bool east_asian;
  bool modern;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EastAsianCase& c, std::ostream* os) { *os << c.name; }

class EastAsianTest : public ::testing::TestWithParam<EastAsianCase> {};

TEST_P(EastAsianTest, Decides) {
  const EastAsianCase& c = GetParam();
  EXPECT_EQ(detectEastAsian(envOf(c.vars)), c.east_asian);
  EXPECT_EQ(isModernEnvironment(envOf(c.vars)), c.modern);
}

// The cases pin an order. A recognised RUNEWIDTH_EASTASIAN wins, then a modern terminal answers
// false, and only then does the locale count. Among the locale variables the first non-empty one
// decides: LC_ALL=C hides a Chinese LANG, whereas an empty LC_ALL lets LC_CTYPE speak. The names
// become part of the test names, so they must be unique and made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Environment, EastAsianTest,
    ::testing::Values(
        EastAsianCase{"ModernTerminalOverrulesLocale",
                      {{"TERM", "xterm-256color"}, {"LANG", "zh_CN.UTF-8"}},
                      false,
                      true},
        EastAsianCase{
            "LinuxConsoleChinese", {{"TERM", "linux"}, {"LANG", "zh_CN.UTF-8"}}, true, false},
        EastAsianCase{"NoTermJapanese", {{"LANG", "ja_JP.UTF-8"}}, true, false},
        EastAsianCase{
            "XtermMonoIsNotModern", {{"TERM", "xterm-mono"}, {"LANG", "ko_KR.UTF-8"}}, true, false},
        EastAsianCase{"OverrideInModernTerminal",
                      {{"RUNEWIDTH_EASTASIAN", "YES"}, {"TERM_PROGRAM", "iTerm.app"}},
                      true,
                      true},
        EastAsianCase{
            "OverrideOff", {{"RUNEWIDTH_EASTASIAN", "off"}, {"LANG", "zh_TW"}}, false, false},
        EastAsianCase{"UnknownOverrideDecidesNothing",
                      {{"RUNEWIDTH_EASTASIAN", "maybe"}, {"LANG", "zh_CN"}},
                      true,
                      false},
        EastAsianCase{"EmptyOverrideDecidesNothing", {{"RUNEWIDTH_EASTASIAN", ""}}, false, false},
        EastAsianCase{"RegionSingapore", {{"LANG", "en_SG.UTF-8"}}, true, false},
        EastAsianCase{"RegionAfterModifier", {{"LANG", "en_US@hk"}}, false, false},
        EastAsianCase{"CUtf8", {{"LANG", "C.UTF-8"}}, false, false},
        EastAsianCase{"LcAllCFirst", {{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, false, false},
        EastAsianCase{"EmptyLcAllSkipped", {{"LC_ALL", ""}, {"LC_CTYPE", "ko_KR"}}, true, false},
        EastAsianCase{"English", {{"LANG", "en_US.UTF-8"}}, false, false},
        EastAsianCase{"VteVersion", {{"VTE_VERSION", "7200"}, {"LANG", "zh_CN"}}, false, true},
        EastAsianCase{"ScreenIsModern", {{"TERM", "screen.linux"}, {"LANG", "zh_CN"}}, false, true},
        EastAsianCase{"TermNameFromList", {{"TERM", "Alacritty"}, {"LANG", "ja"}}, false, true},
        EastAsianCase{"UnknownTermProgram", {{"TERM_PROGRAM", "Apple_Terminal"}}, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EastAsianTest, DecidedOncePerProcess) {
  // Whatever this process answers first is the reference. The override is then set to the opposite
  // value, so a second look at the environment would show up as a changed answer.
  const bool first = EastAsianDetect();
  ::setenv("RUNEWIDTH_EASTASIAN", first ? "0" : "1", 1);
  EXPECT_EQ(EastAsianDetect(), first);
  ::unsetenv("RUNEWIDTH_EASTASIAN");
}

// A fresh directory per test for the file rules.
class TabWidthFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests running in parallel out of each other's
    // directory. The removal below clears leftovers of an earlier run that had the same id.
    dir_ = fs::temp_directory_path() /
           ("fxq_tab_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // text is complete before a parser opens the file; the parent directory must already exist.
  void write(const fs::path& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }
  fs::path dir_;
};

TEST_F(TabWidthFiles, EditorConfigSections) {
  struct Case {
    const char* name;
    std::string text;
    int want;
  };
  // A line of 65536 bytes, not counting its line feed, is still read: "#" plus 65535 letters. One
  // letter more ends the reading, so the tab_width after it is not seen. The number in the last
  // case is ten times 2 to the 64th, which would wrap to 0 in 64-bit arithmetic; the expected 32
  // shows that it is capped instead.
  const Case cases[] = {
      {"StarSection", "[*]\nindent_size = 2\n", 2},
      {"BeforeAnySection", "indent_size = 2\n[*.md]\n", 0},
      {"MarkdownSection", "[*.md]\nindent_size = 2\n", 0},
      {"JsonCountsAsJs", "[*.json]\ntab_width=5\n", 5},
      {"BraceListIsNotRelevant", "[*.{js,py}]\ntab_width=5\n", 0},
      {"IndentTabSkipped", "[*]\nindent_size = tab\ntab_width = 3\n", 3},
      {"ClampedTo32", "[*]\ntab_width = 99\n", 32},
      {"ZeroAndWordsSkipped", "[*]\ntab_width = 0\nindent_size = four\nindent_size=6\n", 6},
      {"CommentsAndCrlf", "# x\r\n; y\r\n  [*]  \r\n  tab_width  =  7  \r\n", 7},
      {"CaseMatters", "[*]\nTab_Width = 3\n", 0},
      {"LaterIrrelevantSection", "[*.go]\n[*.md]\ntab_width = 3\n", 0},
      {"OverlongLineEndsReading", "[*]\n" + std::string(70 * 1024, 'x') + "\ntab_width=3\n", 0},
      {"LineOfExactlyTheLimitIsRead",
       "[*]\n#" + std::string(64 * 1024 - 1, 'x') + "\ntab_width=3\n", 3},
      {"OneByteOverTheLimitEndsReading", "[*]\n#" + std::string(64 * 1024, 'x') + "\ntab_width=3\n",
       0},
      {"LastLineWithoutNewline", "[*]\ntab_width=3", 3},
      {"TwoSignsRejected", "[*]\ntab_width = --3\nindent_size = +-2\n", 0},
      {"TooLargeFor64BitsIsCapped", "[*]\ntab_width = 184467440737095516160\n", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(".editorconfig", c.text);
    EXPECT_EQ(parseEditorConfig(dir_ / ".editorconfig"), c.want);
  }
  EXPECT_EQ(parseEditorConfig(dir_ / "missing"), 0);
}

// The nearest file that yields a width wins, and one that yields nothing does not stop the walk.
// The parent holds 6 and the child 2, so the result tells which file answered. With no directory
// at all, or just ".", the answer is 0.
TEST_F(TabWidthFiles, EditorConfigWalksUpToParents) {
  write(".editorconfig", "[*]\ntab_width = 6\n");
  EXPECT_EQ(editorConfigTabWidth(dir_ / "sub"), 6);
  write("sub/.editorconfig", "[*.md]\ntab_width = 2\n");  // yields nothing: keep walking
  EXPECT_EQ(editorConfigTabWidth(dir_ / "sub"), 6);
  write("sub/.editorconfig", "[*.py]\ntab_width = 2\n");
  EXPECT_EQ(editorConfigTabWidth(dir_ / "sub"), 2);
  EXPECT_EQ(editorConfigTabWidth(std::nullopt), 0);
  EXPECT_EQ(editorConfigTabWidth(fs::path(".")), 0);
}

// The walk reaches folders anyone can write to: whatever sits there under the name, it yields
// nothing at once and the walk goes on to the parent.
TEST_F(TabWidthFiles, SpecialFilesAreSkippedWithoutReading) {
  // This value in the parent shows that the walk went past the special entry: 6 can only be
  // reached by going on.
  write(".editorconfig", "[*]\ntab_width = 6\n");
  const fs::path name = dir_ / "sub" / ".editorconfig";
  const struct {
    const char* name;
    std::function<void()> make;
  } kCases[] = {
      // Opened for reading without O_NONBLOCK, a FIFO with no writer blocks for ever.
      {"Fifo", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
      // Read, it never ends, and its line feeds keep every line short.
      {"CharacterDevice", [&] { fs::create_symlink("/dev/urandom", name); }},
      {"Directory", [&] { fs::create_directory(name); }},
      {"DanglingLink", [&] { fs::create_symlink(dir_ / "nowhere", name); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A failed assertion inside the lambda leaves only the lambda, so the checks below would still
    // run.
    c.make();
    EXPECT_EQ(parseEditorConfig(name), 0);
    EXPECT_EQ(editorConfigTabWidth(dir_ / "sub"), 6);
    // The next case creates its entry under the same name and would fail if this one stayed. For
    // the links this removes the link itself, not its target.
    fs::remove(name);
  }
}

TEST_F(TabWidthFiles, ReadToItsEndLineByLine) {
  // Comment lines of 1 KiB up to `bytes`, after the section line.
  auto filler = [](size_t bytes) {
    // The result is exactly `bytes` long. The loop stops while at least 2 bytes are still to fill,
    // so the last comment has room for its "#" and its line feed. For 262148 that is 4 bytes of
    // section line, 255 comments of 1024 in the loop and a last one of 1024. `bytes` must be at
    // least 6, or the subtraction in the helper wraps around.
    std::string text = "[*]\n";
    // `n` counts the "#" and the line feed as well, hence n - 2 letters.
    auto comment = [&](size_t n) { text.append("#").append(n - 2, 'x').append("\n"); };
    while (text.size() + 1026 <= bytes) comment(1024);
    comment(bytes - text.size());
    return text;
  };
  const std::string longest = "#" + std::string(kMaxEditorConfigLine - 1, 'x');
  const struct {
    const char* name;
    std::string text;
    // A value is found at the start of a large file and also behind 262148 bytes of other lines.
    // Lines longer than the limit end the reading, so the tab_width that follows one is never
    // reached and the result is 0.
    int want;
  } kCases[] = {
      {"AnswerFirst", "[*]\ntab_width = 3\n" + filler(300 * 1024), 3},
      {"AnswerLastOfALargeFile", filler(262'148) + "tab_width = 3\n", 3},
      {"LastLineWithoutNewline", filler(300 * 1024) + "tab_width=5", 5},
      {"LineAtTheLimit", "[*]\n" + longest + "\ntab_width=6\n", 6},
      {"LineAtTheLimitWithoutNewline", "[*]\ntab_width=7\n" + longest, 7},
      {"LongerLineEndsTheReading", "[*]\n" + longest + "x\ntab_width=6\n", 0},
      {"LongerLastLineWithoutNewline", "[*]\n" + longest + "x", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    write(".editorconfig", c.text);
    EXPECT_EQ(parseEditorConfig(dir_ / ".editorconfig"), c.want);
  }
}

TEST_F(TabWidthFiles, ProjectFilesInWorkingDirectoryOnly) {
  // Only the presence of a name in the directory itself matters: the files written here are empty.
  // A directory that does not exist gives 0 as well.
  EXPECT_EQ(projectHeuristic(dir_), 0);
  write("sub/go.mod", "");
  EXPECT_EQ(projectHeuristic(dir_), 0);  // a subdirectory does not count
  fs::create_directory(dir_ / "Cargo.toml");
  EXPECT_EQ(projectHeuristic(dir_), 4);  // a directory of that name does
  fs::remove(dir_ / "Cargo.toml");
  write("main.rs", "");
  EXPECT_EQ(projectHeuristic(dir_), 4);
  EXPECT_EQ(projectHeuristic(dir_ / "nonexistent"), 0);
}

TEST_F(TabWidthFiles, ChainOrder) {
  struct Case {
    const char* name;
    Vars vars;
    int want;
  };
  // Both files are present for all cases of the first loop, and each source has its own number:
  // .editorconfig gives 3, setup.py 4 and the vt52 terminal 2. A result of 3 therefore means that
  // the variables were rejected and the chain fell through to .editorconfig. The files are then
  // removed one by one to uncover the next source.
  write(".editorconfig", "[*]\ntab_width = 3\n");
  write("setup.py", "");
  const Case with_files[] = {
      {"TabwidthFirst", {{"TABWIDTH", "4"}, {"TS", "6"}}, 4},
      {"TabwidthClamped", {{"TABWIDTH", "100"}}, 32},
      {"ZeroFallsThrough", {{"TABWIDTH", "0"}, {"TS", "5"}}, 5},
      {"WordFallsThrough", {{"TABWIDTH", "four"}, {"VIM_TABSTOP", "+2"}}, 2},
      {"NegativeFallsThrough", {{"TABWIDTH", "-4"}}, 3},
      {"TwoSignsFallThrough", {{"TABWIDTH", "--4"}, {"TS", "+-5"}, {"VIM_TABSTOP", "-+6"}}, 3},
      {"TooLargeFor64BitsIsCapped", {{"TABWIDTH", "99999999999999999999999"}}, 32},
      {"TooSmallFor64BitsFallsThrough", {{"TABWIDTH", "-99999999999999999999999"}}, 3},
      {"SpaceAfterSignFallsThrough", {{"TABWIDTH", "+ 4"}}, 3},
      {"EditorConfigBeforeProject", {{"TERM", "vt52"}}, 3},
  };
  for (const Case& c : with_files) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectTabWidth(envOf(c.vars), dir_), c.want);
  }
  fs::remove(dir_ / ".editorconfig");
  EXPECT_EQ(detectTabWidth(envOf({{"TERM", "vt52"}}), dir_), 4);
  fs::remove(dir_ / "setup.py");
  // dir_ lies under the temporary directory, whose parents hold no .editorconfig here.
  EXPECT_EQ(detectTabWidth(envOf({{"TERM", "vt52"}}), dir_), 2);
  EXPECT_EQ(detectTabWidth(envOf({{"TERM", "screen-256color"}}), dir_), 8);
  EXPECT_EQ(detectTabWidth(envOf({{"TERM", "dumb"}}), dir_), 0);  // TabWidth then answers 8
  EXPECT_EQ(detectTabWidth(envOf({}), std::nullopt), 0);
}

TEST(TabWidthTest, SourceAskedOnceAndKeptInRange) {
  const struct {
    const char* name;
    std::optional<int> answer;  // none: no source
    int want;
  } kCases[] = {
      {"NoSource", std::nullopt, 8}, {"Undecided", 0, 8}, {"Decided", 4, 4},
      {"Capped", 100, 32},           {"Negative", -3, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Tabinal tab;
    int asked = 0;
    if (c.answer) {
      // Counts its calls, so the test can tell a remembered width from one that is asked for
      // again.
      tab.SetSource([&asked, &c] {
        ++asked;
        return *c.answer;
      });
    }
    EXPECT_EQ(tab.TabWidth(), c.want);
    EXPECT_EQ(tab.TabWidth(), c.want);
    // No case expects 5, so a source accepted late would be noticed. This holds without an earlier
    // source too: the first TabWidth call has already settled on 8.
    tab.SetSource([] { return 5; });  // too late: the width is decided
    EXPECT_EQ(tab.TabWidth(), c.want);
    // An answer of 0 or below also counts as asked: 8 is kept and the source gets no second
    // chance.
    EXPECT_EQ(asked, c.answer ? 1 : 0);
  }
}

// The process's own tab width reads no environment unless a source is installed: a test
// binary installs none.
TEST(TabWidthTest, ProcessWidthWithoutSourceIsEight) {
  ::setenv("TABWIDTH", "3", 1);
  // If the environment were read, the answer would be 3.
  EXPECT_EQ(TabWidth(), 8);
  ::unsetenv("TABWIDTH");
}

}  // namespace
}  // namespace fxq::table
