/*
 * Follows cell text from raw values to column widths. convertCellsToStrings makes and filters the
 * texts, prepareContent cleans, titles and wraps them into physical lines, and
 * calculateAndNormalizeWidths takes prepared headers and unprepared body rows and gives a width
 * for each column. The configuration steers these steps, so tests start either from the plain
 * defaults or from the merged form that rowConfig builds. Widths are terminal cells with padding
 * included, and the WidthRecords passed in carry earlier maxima from one call to the next.
 */
#include "table/content.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "table/column_widths.h"
#include "table/internal/row_store.h"
#include "table/tab_width.h"

namespace fxq::table {
namespace {

// A Han character takes two cells, so these titles are 4, 4, 10, 10, 10, 10 and 8 cells wide, the
// base of the widths expected further down.
const std::vector<std::string> kTitles = {"币种",       "缩写",       "现汇买入价", "现钞买入价",
                                          "现汇卖出价", "现钞卖出价", "发布时间"};

// The configuration a table holds once WithConfig set the body alignment: trimming and
// auto-formatting "not set".
Config rowConfig() {
  Config given;
  given.Row.Alignment.Global = AlignLeft;
  return mergeConfig(defaultConfig(), given);
}

TEST(PrepareContentTest, TitlesUnderDefaultsStayAsGiven) {
  const Config cfg = defaultConfig();
  const TextLines lines = prepareContent(kTitles, cfg.Header, cfg);
  ASSERT_EQ(lines.size(), 1u);
  // Header defaults both trim and auto-format, yet these titles pass unchanged: Han characters
  // have no case and give no place to split.
  EXPECT_EQ(lines[0], kTitles);
  std::vector<std::string> spaced = kTitles;
  spaced[0] = "  " + spaced[0] + " \t";
  EXPECT_EQ(prepareContent(spaced, cfg.Header, cfg)[0][0], kTitles[0]);
}

TEST(PrepareContentTest, RowsKeepSpacesUnderMergedConfig) {
  const Config cfg = rowConfig();
  const TextLines lines = prepareContent({" USD ", "a"}, cfg.Row, cfg);
  ASSERT_EQ(lines.size(), 1u);
  // TrimSpace is Unset after the merge, which does not trim, so the blanks count as part of the
  // text.
  EXPECT_EQ(lines[0][0], " USD ");
}

TEST(PrepareContentTest, TabExpandsToTabWidth) {
  const Config cfg = rowConfig();
  const TextLines lines = prepareContent({"a\tb"}, cfg.Row, cfg);
  // Asks TabWidth for the number of blanks, so the test does not depend on one fixed tab width.
  EXPECT_EQ(lines[0][0], "a" + std::string(static_cast<size_t>(TabWidth()), ' ') + "b");
}

TEST(PrepareContentTest, LineFeedsMakePhysicalLines) {
  const Config cfg = rowConfig();
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    TextLines want;
  };
  // Each physical line has an entry for each cell, and a cell with fewer lines gets empty texts
  // below its own. A line feed at the end of a cell opens one more line, and an empty cell still
  // makes one; a row without cells makes none.
  const Case cases[] = {
      {"SecondLineFilled", {"USD\nEUR", "7.1", ""}, {{"USD", "7.1", ""}, {"EUR", "", ""}}},
      {"ContentStartsOnTop", {"a", "x\ny\nz"}, {{"a", "x"}, {"", "y"}, {"", "z"}}},
      {"TrailingLineFeed", {"a\n", "b"}, {{"a", "b"}, {"", ""}}},
      {"CarriageReturnStays", {"a\r\nb"}, {{"a\r"}, {"b"}}},
      {"EmptyCellIsOneLine", {""}, {{""}}},
      {"NoCellsNoLines", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prepareContent(c.cells, cfg.Row, cfg), c.want);
  }
}

TEST(PrepareContentTest, WidthLimitsWrapOnlyWhenSet) {
  Config cfg = defaultConfig();
  cfg.Row.ColMaxWidths.Global = 8;  // 6 cells of content after padding
  const std::vector<std::string> cell = {"alpha beta gamma"};
  // alpha and beta on one line would need 10 cells, so each word gets its own.
  EXPECT_EQ(prepareContent(cell, cfg.Row, cfg), (TextLines{{"alpha"}, {"beta"}, {"gamma"}}));
  cfg.Row.Formatting.AutoWrap = 2;
  // Mode 2 cuts the text to one line, and the mark counts towards the limit: 5 letters and … fill
  // the 6 cells.
  EXPECT_EQ(prepareContent(cell, cfg.Row, cfg), (TextLines{{"alpha…"}}));
  cfg.Row.Formatting.AutoWrap = 3;
  // Mode 3 breaks inside words and spends one of the 6 cells on ↩, except on the last line.
  EXPECT_EQ(prepareContent({"abcdefghijk"}, cfg.Row, cfg),
            (TextLines{{"abcde↩"}, {"fghij↩"}, {"k"}}));
  cfg.Row.Formatting.AutoWrap = 1;
  // Mode 1 also breaks a word that is too long by itself; it uses all 6 cells and adds no mark.
  EXPECT_EQ(prepareContent({"abcdefghijk"}, cfg.Row, cfg), (TextLines{{"abcdef"}, {"ghijk"}}));
  // Text made by header formatting is wrapped too, each cell from its own text.
  cfg.Header.ColMaxWidths.Global = 8;
  cfg.Header.Formatting.AutoWrap = 1;
  cfg.Header.Formatting.AutoFormat = On;
  // Formatting comes before wrapping: user_name_long becomes USER NAME LONG, which has blanks to
  // wrap at, and USER NAME would already need 9 cells.
  EXPECT_EQ(prepareContent({"user_name_long", "b_c"}, cfg.Header, cfg),
            (TextLines{{"USER", "B C"}, {"NAME", ""}, {"LONG", ""}}));
}

TEST(PrepareContentTest, BreakingAWordKeepsEscapeSequencesWhole) {
  Config cfg = defaultConfig();
  cfg.Row.ColMaxWidths.Global = 8;  // 6 cells of content after padding
  cfg.Row.Formatting.AutoWrap = 1;
  // Escape sequences take no cells: abc and def fill the 6 although a sequence stands between
  // them, and the closing one stays with ghi.
  EXPECT_EQ(prepareContent({"abc\x1b[1mdefghi\x1b[0m"}, cfg.Row, cfg),
            (TextLines{{"abc\x1b[1mdef"}, {"ghi\x1b[0m"}}));
  // A blank inside a sequence (an intermediate byte) is no place to wrap at.
  EXPECT_EQ(prepareContent({"ab\x1b[ q cd efgh"}, cfg.Row, cfg),
            (TextLines{{"ab\x1b[ q cd"}, {"efgh"}}));
}

TEST(ContentMaxWidthTest, FirstApplicableLimitMinusPadding) {
  // Limits are added from the weakest to the strongest and the earlier ones stay in place, so each
  // new result also shows which limit wins.
  Config cfg = defaultConfig();
  CellConfig s = cfg.Row;
  // A result of 0 means no limit, not a column without room.
  EXPECT_EQ(calculateContentMaxWidth(0, s, 1, 1, cfg), 0);
  cfg.MaxWidth = 40;
  EXPECT_EQ(calculateContentMaxWidth(0, s, 1, 1, cfg), 38);
  s.Formatting.AutoWrap = 0;
  // With AutoWrap 0 the table-wide MaxWidth no longer counts, but a column limit still does: the
  // next step gives 12 - 2 = 10.
  EXPECT_EQ(calculateContentMaxWidth(0, s, 1, 1, cfg), 0);
  s.ColMaxWidths.Global = 12;
  EXPECT_EQ(calculateContentMaxWidth(0, s, 1, 1, cfg), 10);
  s.ColMaxWidths.PerColumn = {{1, 7}};
  EXPECT_EQ(calculateContentMaxWidth(1, s, 1, 1, cfg), 5);
  cfg.Widths.Global = 20;
  // The table's Widths.Global outranks even the section's own 7 for this column: 20 - 2 = 18.
  EXPECT_EQ(calculateContentMaxWidth(1, s, 1, 1, cfg), 18);
  cfg.Widths.PerColumn = {{1, 4}};
  EXPECT_EQ(calculateContentMaxWidth(1, s, 1, 1, cfg), 2);
  EXPECT_EQ(calculateContentMaxWidth(1, s, 3, 3, cfg), 0);  // not positive: no limit
}

// parts is what SplitCamelCase returns and shown what the whole header path makes of the same
// input. Both are needed, since the title step can change what the split left alone: two
// underscores stay one part but are shown as a single blank.
struct HeaderCase {
  const char* name;
  std::string in;
  std::vector<std::string> parts;
  std::string shown;  // after auto-formatting as a header title
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderFormatTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFormatTest, SplitsAndTitles) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(SplitCamelCase(c.in), c.parts);
  const Config cfg = defaultConfig();
  EXPECT_EQ(prepareContent({c.in}, cfg.Header, cfg)[0][0], c.shown);
}

// A run of capitals gives its last letter to the word after it (PDF, Loader), digits and dots
// become parts of their own, and a single underscore or blanks merely separate. Joining the parts
// of file.name puts blanks around the dot, which is why the dot is still there in the title. ß
// stays as it is among the capitals.
INSTANTIATE_TEST_SUITE_P(
    Titles, HeaderFormatTest,
    ::testing::Values(
        HeaderCase{"CapitalsThenWord", "PDFLoader", {"PDF", "Loader"}, "PDF LOADER"},
        HeaderCase{"CamelCase", "camelCase", {"camel", "Case"}, "CAMEL CASE"},
        HeaderCase{"Underscore", "user_name", {"user", "name"}, "USER NAME"},
        HeaderCase{"DigitsAndDot", "a1.2", {"a", "1", ".", "2"}, "A 1 . 2"},
        HeaderCase{"TwoUnderscores", "__", {"__"}, " "},
        HeaderCase{"DotBetweenSpacesStays", "file.name", {"file", ".", "name"}, "FILE . NAME"},
        HeaderCase{"Han", "现汇买入价", {"现汇买入价"}, "现汇买入价"},
        HeaderCase{"GreekAndSharpS", "straßeΩmega", {"straße", "Ωmega"}, "STRAßE ΩMEGA"},
        HeaderCase{"SpacesDropped", "Buy  Rate", {"Buy", "Rate"}, "BUY RATE"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(HeaderFormatTest, InvalidUtf8StaysWhole) {
  // The change from b to C would normally split, but the bad byte keeps the text in one piece. The
  // literal is broken after the escape because a hex escape takes in all hex digits that follow,
  // and C and d are both hex digits.
  EXPECT_EQ(SplitCamelCase("ab\xff"
                           "Cd"),
            (std::vector<std::string>{"ab\xff"
                                      "Cd"}));
}

TEST(TitleTest, DotsAndEnds) {
  // A dot stays if each side has a digit, a blank or the end of the text; otherwise it becomes a
  // blank, and blanks at the ends are trimmed. So 1.5 keeps its dot, while the letter in .x turns
  // it into a blank and leaves X.
  EXPECT_EQ(Title("1.5"), "1.5");
  EXPECT_EQ(Title(".x"), "X");
  EXPECT_EQ(Title("x."), "X");
  EXPECT_EQ(Title("."), ".");
  EXPECT_EQ(Title(""), "");
  // Underscores become spaces before any dot is judged, and each dot is judged against the
  // text's own characters, never against a dot already replaced.
  EXPECT_EQ(Title("._"), ".");
  // The second dot has a dot before it, which is neither digit nor blank, so it goes as well;
  // judged after the first was replaced, it would stay.
  EXPECT_EQ(Title("a.."), "A");
  EXPECT_EQ(Title("1._2"), "1. 2");
}

// The appended rows of a table, as Render hands them over: not yet prepared.
internal::RowStore rowsOf(const std::vector<std::vector<std::string>>& rows) {
  internal::RowStore store;
  for (const auto& row : rows) store.add(row);
  return store;
}

TEST(ColumnWidthsTest, SevenTitlesThenAWideRow) {
  Config cfg = defaultConfig();
  const TextLines header = prepareContent(kTitles, cfg.Header, cfg);
  WidthRecords rec;
  RenderWidths got = calculateAndNormalizeWidths(cfg, header, {}, {}, 7, rec);
  // Each width is the title's cells plus a blank on each side: 4 + 2, 10 + 2 and 8 + 2.
  EXPECT_EQ(got.widths,
            (std::map<int, int>{{0, 6}, {1, 6}, {2, 12}, {3, 12}, {4, 12}, {5, 12}, {6, 10}}));

  // The row is prepared under the configuration given, which keeps its spaces.
  cfg = rowConfig();
  got = calculateAndNormalizeWidths(
      cfg, header, rowsOf({{"美元", " USD ", "", "", "", "", "2025-11-04 10:30:00"}}), {}, 7, rec);
  // The records still hold the title widths, so only wider texts change a column: USD with its two
  // blanks is 5 + 2 = 7, and the timestamp is 19 + 2 = 21.
  EXPECT_EQ(got.widths,
            (std::map<int, int>{{0, 6}, {1, 7}, {2, 12}, {3, 12}, {4, 12}, {5, 12}, {6, 21}}));
}

TEST(ColumnWidthsTest, EmptyAndMissingColumns) {
  const Config cfg = rowConfig();
  WidthRecords rec;
  // Column 1 holds only empty texts: its padding still counts. Column 2 has no cell anywhere.
  const RenderWidths got = calculateAndNormalizeWidths(cfg, {}, rowsOf({{"ab", ""}}), {}, 3, rec);
  // ab gives 2 + 2 = 4, and the column without cells still gets 1.
  EXPECT_EQ(got.widths, (std::map<int, int>{{0, 4}, {1, 2}, {2, 1}}));
}

TEST(ColumnWidthsTest, RecordsNeverShrinkAndFixedWidthsWin) {
  Config cfg = rowConfig();
  WidthRecords rec;
  (void)calculateAndNormalizeWidths(cfg, {}, rowsOf({{"a long cell"}}), {}, 1, rec);
  RenderWidths got = calculateAndNormalizeWidths(cfg, {}, rowsOf({{"a"}}), {}, 1, rec);
  // The earlier cell needed 11 + 2 = 13, and that record stands although the new text needs 3.
  EXPECT_EQ(got.widths[0], 13);
  cfg.Widths.PerColumn = {{0, 5}};
  got = calculateAndNormalizeWidths(cfg, {}, rowsOf({{"a"}}), {}, 1, rec);
  // A fixed width replaces the record even when it is smaller.
  EXPECT_EQ(got.widths[0], 5);
}

TEST(ColumnWidthsTest, GlobalWidthScalesColumnsDownToFit) {
  Config cfg = rowConfig();
  const internal::RowStore rows = rowsOf({{"abcdefghij", "abcdefghij", "abcdefghijklmnopqrst"}});
  // The natural widths are 12, 12 and 22, together 46. For a limit of 24 each is scaled by 24/46
  // and rounded down to 6, 6 and 11, and the cell left over goes to the first column. For a limit
  // of 2 each would round down to 0 and is raised to 1, so the sum of 3 passes the limit.
  struct Case {
    int global;
    std::map<int, int> want;
  } cases[] = {
      {0, {{0, 12}, {1, 12}, {2, 22}}},    // no limit
      {100, {{0, 12}, {1, 12}, {2, 22}}},  // fits already
      {24, {{0, 7}, {1, 6}, {2, 11}}},     // 6.3, 6.3, 11.5 rounded down, one cell left over
      {2, {{0, 1}, {1, 1}, {2, 1}}},       // a column keeps one cell
  };
  for (const auto& c : cases) {
    cfg.Widths.Global = c.global;
    // Records outlast a call, so each case gets new ones and does not depend on the case before
    // it.
    WidthRecords rec;
    EXPECT_EQ(calculateAndNormalizeWidths(cfg, {}, rows, {}, 3, rec).widths, c.want) << c.global;
  }
}

// Every physical line of every row is counted, and under AutoHide a column without text in
// any row (only empty texts, or no cell at all) is not drawn.
TEST(ColumnWidthsTest, BodyLinesAndHiddenColumns) {
  Config cfg = rowConfig();
  const internal::RowStore rows = rowsOf({{"a\nb", "", "x"}, {"c", "", ""}});
  struct Case {
    State autoHide;
    std::map<int, int> want;
  } cases[] = {
      {Unset, {{0, 3}, {1, 2}, {2, 3}, {3, 1}}},
      {On, {{0, 3}, {1, 0}, {2, 3}, {3, 0}}},
  };
  for (const auto& c : cases) {
    cfg.Behavior.AutoHide = c.autoHide;
    WidthRecords rec;
    const RenderWidths got = calculateAndNormalizeWidths(cfg, {}, rows, {}, 4, rec);
    EXPECT_EQ(got.widths, c.want) << c.autoHide;
    // The first row has two lines because of its line feed and the second has one; hiding columns
    // does not change the count.
    EXPECT_EQ(got.bodyLines, 3u);
  }
}

TEST(UpdateWidthsTest, WidestLinePlusColumnPadding) {
  CellPadding pad;
  pad.Global = Padding{" ", " ", "", "", true};
  pad.PerColumn = {Padding{}, Padding{"<<", "", "", "", false}};
  std::map<int, int> rec = {{0, 9}};
  updateWidths({"ab\nabcd", "中"}, rec, pad);
  // Column 0 keeps its 9: its widest line, abcd, needs 4 cells and at most 2 of padding. Column 1
  // is new and gets 2 cells for 中 plus 2 for its own left padding.
  EXPECT_EQ(rec, (std::map<int, int>{{0, 9}, {1, 4}}));
  CellPadding none;
  updateWidths({"", ""}, rec, none);
  std::map<int, int> fresh;
  updateWidths({""}, fresh, none);
  EXPECT_EQ(fresh, (std::map<int, int>{{0, 1}}));  // never 0
}

TEST(ConvertCellsTest, ValuesAndFilters) {
  CellConfig s;
  EXPECT_EQ(
      convertCellsToStrings(
          std::vector<CellValue>{std::string("x"), int64_t{-3}, uint64_t{7}, 1.5, true, 100.0}, s),
      (std::vector<std::string>{"x", "-3", "7", "1.5", "true", "100"}));
  // The global filter receives the whole row and may lengthen it. The per-column filters run after
  // it, which is why the added ! comes out as [!]; the nullptr leaves column 0 as it was.
  s.Filter.Global = [](std::vector<std::string> v) {
    v.push_back("!");
    return v;
  };
  s.Filter.PerColumn = {nullptr, [](std::string t) { return "[" + t + "]"; }};
  EXPECT_EQ(convertCellsToStrings(std::vector<std::string>{"a"}, s),
            (std::vector<std::string>{"a", "[!]"}));
}

}  // namespace
}  // namespace fxq::table
