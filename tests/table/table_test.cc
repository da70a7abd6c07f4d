/*
 * Checks a table from two sides: the text it draws and the calls it makes to its renderer. Drawing
 * tests set a header and rows, plug in an ASCII blueprint, render, and compare what reached the
 * writer. Sequence tests plug in a renderer that draws nothing but records each call, then compare
 * position, level and neighbouring cells. The order of set-up calls matters, since a header is
 * prepared under the configuration in force when it is set. Failures come back as a status from
 * Append or Render.
 */
#include "table/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/table/recorder.h"

namespace fxq::table {
namespace {

using Strings = std::vector<std::string>;

// Keeps every call a table makes, with a copy of its row context.
class RecordingRenderer : public Renderer {
 public:
  // The formatting is held by value, so it can still be examined after Render has returned.
  struct Call {
    std::string op;
    Formatting f;
    Strings cells;  // the row argument of Row, the single line of Header
  };

  // When set, these are returned by Start and Close. The call is recorded first, so a failing call
  // is part of the count.
  std::optional<Error> start_error;
  std::optional<Error> close_error;
  // What Config reports to the table. A test can replace it, so that the table decides about frame
  // lines as it would for a drawing renderer.
  Rendition rendition = defaultBlueprint();
  std::vector<Call> calls;

  Status Close() override {
    calls.push_back({"Close", {}, {}});
    if (close_error) return *close_error;
    return {};
  }
  Rendition Config() const override { return rendition; }
  // The lines themselves are not kept; tests read the footer's cells from the current row of the
  // formatting.
  void Footer(const CellLines&, const Formatting& f) override {
    calls.push_back({"Footer", f, {}});
  }
  void Header(const CellLines& lines, const Formatting& f) override {
    // Every header in these tests is one line high. The check for an empty list below keeps a
    // failure here from turning into a read past the end.
    EXPECT_EQ(lines.size(), 1u);
    calls.push_back({"Header", f, lines.empty() ? Strings{} : lines[0]});
  }
  void Line(const Formatting& f) override { calls.push_back({"Line", f, {}}); }
  void Logger(const table::Logger&) override {}
  void Row(const Strings& cells, const Formatting& f) override {
    calls.push_back({"Row", f, cells});
  }
  Status Start(Writer&) override {
    calls.push_back({"Start", {}, {}});
    if (start_error) return *start_error;
    return {};
  }
};

// An absent row and a row without cells both give an empty list. Tests that must tell them apart
// also check has_value().
Strings data(const std::optional<CellMap>& m) {
  Strings out;
  if (m) {
    for (const auto& [i, c] : *m) out.push_back(c.Data);
  }
  return out;
}

// The table this program draws: centred titles, rows on the left, the plain glyphs.
Config rowsLeft() {
  // Only the row alignment is set; the centring of the header comes from the defaults.
  Config c;
  c.Row.Alignment.Global = AlignLeft;
  return c;
}

Rendition ascii() {
  Rendition r;
  r.Symbols = NewSymbols(StyleASCII);
  return r;
}

// The header is set before the options, so it is prepared under the default configuration and
// comes out in capitals. The checks are EXPECT because ASSERT can only be used in a function
// returning void.
std::string renderAscii(const Strings& header, const std::vector<Strings>& rows) {
  StringWriter out;
  Table t = NewWriter(out);
  t.Header(header);
  t.Options(WithRenderer(NewBlueprint(ascii())), WithConfig(rowsLeft()));
  for (const auto& r : rows) EXPECT_TRUE(t.Append(r).ok());
  EXPECT_TRUE(t.Render().ok());
  return out.str();
}

TEST(TableRenderTest, DrawsFramedTableOneWritePerLine) {
  RecordingStream s;
  Table t = NewWriter(s.out);
  t.Header(Strings{"币种", "缩写", "发布时间"});
  t.Options(WithRenderer(NewBlueprint(ascii())), WithConfig(rowsLeft()));
  ASSERT_TRUE(t.Append(Strings{"美元", "USD", "2025-01-02 10:30:00"}).ok());
  ASSERT_TRUE(t.Append(Strings{"欧元", " EUR ", ""}).ok());  // rows keep their spaces
  ASSERT_TRUE(t.Render().ok());
  // A column is as wide as its widest cell plus one space on each side: " EUR " takes 5 cells,
  // hence 7 dashes, and the time takes 19, hence 21. The title above it takes 8 of those 19 cells,
  // leaving 11 spare: 5 go left and 6 right. Each string ends in its own line feed, so a line
  // split over two writes would fail.
  EXPECT_EQ(s.rec.writes(), (Strings{
                                "+------+-------+---------------------+\n",
                                "| 币种 | 缩写  |      发布时间       |\n",
                                "+------+-------+---------------------+\n",
                                "| 美元 | USD   | 2025-01-02 10:30:00 |\n",
                                "| 欧元 |  EUR  |                     |\n",
                                "+------+-------+---------------------+\n",
                            }));
}

TEST(TableRenderTest, WithoutRowsThereIsNoLineUnderTheHeader) {
  // The second frame line is the bottom line of the table; no separate header line comes before
  // it.
  EXPECT_EQ(renderAscii({"币种", "缩写"}, {}),
            "+------+------+\n"
            "| 币种 | 缩写 |\n"
            "+------+------+\n");
}

TEST(TableRenderTest, RenderTwiceDrawsTheSameTableTwice) {
  StringWriter out;
  Table t = NewWriter(out);
  t.Header(Strings{"a", "b"});
  ASSERT_TRUE(t.Append(Strings{"1", "22"}).ok());
  ASSERT_TRUE(t.Render().ok());
  const std::string once = out.str();
  ASSERT_FALSE(once.empty());
  ASSERT_TRUE(t.Render().ok());
  // Rendering uses nothing up: header and rows are still there for the second call.
  EXPECT_EQ(out.str(), once + once);
}

// The column count comes from the longest of header and rows; shorter lines get empty cells.
TEST(TableRenderTest, RowsLongerOrShorterThanTheHeader) {
  // The first row makes the table two columns wide, so the header gets an empty second cell. The
  // second row has no cells and draws no line.
  EXPECT_EQ(renderAscii({"a"}, {{"1", "2"}, {}}),
            "+---+---+\n"
            "| A |   |\n"
            "+---+---+\n"
            "| 1 | 2 |\n"
            "+---+---+\n");
}

// Top and bottom padding texts fill lines of their own around the header and every row.
TEST(TableRenderTest, PaddingLinesAroundHeaderAndRows) {
  Config c = rowsLeft();
  c.Header.Padding.Global = Padding{" ", " ", "~", "", false};
  c.Row.Padding.Global = Padding{" ", " ", "", ".", false};
  StringWriter out;
  Table t = NewTable(out, WithRenderer(NewBlueprint(ascii())), WithConfig(c));
  t.Header(Strings{"ab"});
  ASSERT_TRUE(t.Append(Strings{"1"}).ok());
  ASSERT_TRUE(t.Append(Strings{"2"}).ok());
  ASSERT_TRUE(t.Render().ok());
  // The column is 2 cells wide inside its side spaces, so each padding text is repeated twice. The
  // header has only a top text, the rows only a bottom one, and the latter follows each row, not
  // just the last.
  EXPECT_EQ(out.str(),
            "+----+\n"
            "| ~~ |\n"
            "| AB |\n"
            "+----+\n"
            "| 1  |\n"
            "| .. |\n"
            "| 2  |\n"
            "| .. |\n"
            "+----+\n");
}

// Rows without cells are rows all the same: a table of them alone still gets its top line,
// with no column under it.
TEST(TableRenderTest, EmptyRowsAloneDrawTheTopLine) {
  RecordingStream s;
  Table t = NewTable(s.out, WithRenderer(NewBlueprint(ascii())));
  ASSERT_TRUE(t.Append(Strings{}).ok());
  ASSERT_TRUE(t.Append(Strings{}).ok());
  ASSERT_TRUE(t.Render().ok());
  // The two corners meet because no column lies between them, and there is neither a row line nor
  // a bottom line.
  EXPECT_EQ(s.rec.writes(), Strings{"++\n"});
  // Without any row there is no table at all.
  RecordingStream none;
  ASSERT_TRUE(NewTable(none.out, WithRenderer(NewBlueprint(ascii()))).Render().ok());
  EXPECT_EQ(none.rec.text(), "");
}

// AutoHide leaves out the columns that every row leaves empty; frame lines and cell lines keep
// one width, also when no column is left.
TEST(TableRenderTest, AutoHideKeepsFrameAndCellLinesEquallyWide) {
  // The header does not protect a column: "B" disappears because no row fills it. A short row
  // counts as empty in the columns it lacks, but the third column stays because the first row
  // fills it. With every column hidden, each row still draws its two borders.
  const struct {
    const char* name;
    std::vector<Strings> rows;
    std::string want;
  } kCases[] = {
      {"MiddleColumnEmpty",
       {{"1", "", "3"}, {"4"}},
       "+---+---+\n"
       "| A | C |\n"
       "+---+---+\n"
       "| 1 | 3 |\n"
       "| 4 |   |\n"
       "+---+---+\n"},
      {"EveryColumnEmpty",
       {{"", "", ""}, {"", ""}},
       "++\n"
       "||\n"
       "++\n"
       "||\n"
       "||\n"
       "++\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Config cfg = rowsLeft();
    cfg.Behavior.AutoHide = On;
    StringWriter out;
    Table t = NewTable(out, WithRenderer(NewBlueprint(ascii())), WithConfig(cfg));
    t.Header(Strings{"a", "b", "c"});
    for (const auto& r : c.rows) ASSERT_TRUE(t.Append(r).ok());
    ASSERT_TRUE(t.Render().ok());
    EXPECT_EQ(out.str(), c.want);
  }
}

// Every frame line has its switch, and a line between rows comes only after a row that drew
// lines, with the next drawn row below it.
TEST(TableRenderTest, FrameLinesFollowTheirSwitches) {
  // Unset leaves a switch at its default: the top, header and bottom lines are drawn and the line
  // between rows is not. Switching off the top border removes the top line even though ShowTop is
  // unset.
  const struct {
    const char* name;
    bool header;
    State between_rows, show_top, show_header_line, show_bottom, border_top;
    std::string want;
  } kCases[] = {
      {"BetweenRows", true, On, Unset, Unset, Unset, Unset,
       "+---+\n| A |\n+---+\n| 1 |\n+---+\n| 2 |\n| 3 |\n+---+\n"},
      {"BetweenRowsWithoutHeader", false, On, Unset, Unset, Unset, Unset,
       "+---+\n| 1 |\n+---+\n| 2 |\n| 3 |\n+---+\n"},
      {"NoTopNoHeaderLine", true, Unset, Off, Off, Unset, Unset,
       "| A |\n| 1 |\n| 2 |\n| 3 |\n+---+\n"},
      {"NoTopBorderNoBottomLine", false, Unset, Unset, Unset, Off, Off, "| 1 |\n| 2 |\n| 3 |\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Rendition r = ascii();
    r.Settings.Separators.BetweenRows = c.between_rows;
    r.Settings.Lines.ShowTop = c.show_top;
    r.Settings.Lines.ShowHeaderLine = c.show_header_line;
    r.Settings.Lines.ShowBottom = c.show_bottom;
    r.Borders.Top = c.border_top;
    StringWriter out;
    auto rec = std::make_shared<RecordingRenderer>();
    // The recorder reports the same settings as the real renderer, so both runs below take the
    // same decisions about lines.
    rec->rendition = NewBlueprint(r)->Config();
    // The first run draws and the second records. The recorder writes nothing, so `out` holds a
    // single drawing when it is compared.
    for (const bool record : {false, true}) {
      Table t = NewTable(out,
                         WithRenderer(record ? std::shared_ptr<Renderer>(rec)
                                             : std::shared_ptr<Renderer>(NewBlueprint(r))),
                         WithConfig(rowsLeft()));
      if (c.header) t.Header(Strings{"a"});
      // The middle row has no cells and draws nothing, so it must not cause a second separator.
      // The last row is two lines high, and no separator may fall inside it.
      for (const Strings& row : {Strings{"1"}, Strings{}, Strings{"2\n3"}}) {
        ASSERT_TRUE(t.Append(row).ok());
      }
      ASSERT_TRUE(t.Render().ok());
    }
    EXPECT_EQ(out.str(), c.want);
    // The line between rows sees the row above it and the next drawn one below.
    int between = 0;
    for (const auto& call : rec->calls) {
      if (call.op != "Line" || call.f.Row.Position != PositionRow ||
          call.f.Row.Location != LocationMiddle) {
        continue;
      }
      ++between;
      EXPECT_EQ(data(call.f.Row.Current), Strings{"1"});
      // The first line of the row below, with the row without cells passed over.
      EXPECT_EQ(data(call.f.Row.Next), Strings{"2"});
      EXPECT_EQ(call.f.Level, LevelBody);
    }
    EXPECT_EQ(between, c.between_rows == On ? 1 : 0);
  }
}

struct Expected {
  std::string op;
  Position pos;
  Location loc;
  Level level;
  Strings current;
  Strings next;
};

// Compares a recording with the expected calls one by one.
void expectCalls(const std::vector<RecordingRenderer::Call>& got,
                 const std::vector<Expected>& want) {
  // Stops this helper before the loop could index past a recording that is too short; the calling
  // test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << " " << want[i].op);
    EXPECT_EQ(got[i].op, want[i].op);
    // Start and Close carry no row context, so the other fields in their expected entries are
    // placeholders.
    if (want[i].op == "Start" || want[i].op == "Close") continue;
    const Formatting& f = got[i].f;
    EXPECT_EQ(f.Row.Position, want[i].pos);
    EXPECT_EQ(f.Row.Location, want[i].loc);
    EXPECT_EQ(f.Level, want[i].level);
    EXPECT_EQ(data(f.Row.Current), want[i].current);
    EXPECT_EQ(data(f.Row.Next), want[i].next);
  }
}

class TableSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The options come first here, so the header is prepared under the merged configuration. It
    // still comes out as "HA" and "HB", because that configuration leaves the header formatting at
    // its default.
    table_.Options(WithRenderer(rec_), WithConfig(rowsLeft()));
    table_.Header(Strings{"ha", "hb"});
  }
  // Must be declared before the table, which is built over it. Members are destroyed in reverse
  // order, so the table also goes first.
  StringWriter out_;
  std::shared_ptr<RecordingRenderer> rec_ = std::make_shared<RecordingRenderer>();
  Table table_ = NewWriter(out_);
};

// Footer padding is a footer element even without footer lines: the rows no longer end the
// table, and the padding line comes between them and the bottom line.
TEST(TableRenderTest, FooterPaddingEndsTheTable) {
  // In the last case only the second column has a padding text; the first stays blank on the
  // padding line. Top padding arrives as the first footer line, bottom padding as the end of the
  // footer.
  const struct {
    const char* name;
    Padding pad;
    std::vector<Padding> per_column;
    std::string want;
    Location padding_line;
  } kCases[] = {
      {"Bottom", Padding{" ", " ", "", "=", false}, {}, "| = | = |\n", LocationEnd},
      {"Top", Padding{" ", " ", "^", "", false}, {}, "| ^ | ^ |\n", LocationFirst},
      {"OneColumnsBottom",
       Padding{},
       {Padding{}, Padding{" ", " ", "", "=", false}},
       "|   | = |\n",
       LocationEnd},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Config cfg = rowsLeft();
    cfg.Footer.Padding.Global = c.pad;
    cfg.Footer.Padding.PerColumn = c.per_column;
    StringWriter out;
    auto rec = std::make_shared<RecordingRenderer>();
    // As with the frame lines, one run draws and one records into the same otherwise untouched
    // writer.
    for (const bool record : {false, true}) {
      Table t = record ? NewTable(out, WithRenderer(rec), WithConfig(cfg))
                       : NewTable(out, WithRenderer(NewBlueprint(ascii())), WithConfig(cfg));
      t.Header(Strings{"a", "b"});
      ASSERT_TRUE(t.Append(Strings{"1", "2"}).ok());
      ASSERT_TRUE(t.Render().ok());
    }
    EXPECT_EQ(out.str(),
              "+---+---+\n"
              "| A | B |\n"
              "+---+---+\n"
              "| 1 | 2 |\n"
              "+---+---+\n" +
                  c.want + "+---+---+\n");
    // Call 6 is the footer line. Its cells are taken from the recording because their text is
    // already checked through the drawing; here they serve to show that the bottom line carries
    // the same cells. at() throws if the recording is too short.
    const Strings r{"1", "2"}, h{"A", "B"}, p = data(rec->calls.at(6).f.Row.Current);
    // The only row has LocationMiddle, not LocationEnd, because the footer follows it. The line
    // below it likewise belongs to the middle and already has the footer's level.
    expectCalls(rec->calls, {
                                {"Start", {}, {}, 0, {}, {}},
                                {"Line", PositionHeader, LocationFirst, LevelHeader, {}, h},
                                {"Header", PositionHeader, LocationFirst, LevelHeader, h, r},
                                {"Line", PositionHeader, LocationMiddle, LevelBody, h, r},
                                {"Row", PositionRow, LocationMiddle, LevelBody, r, {}},
                                {"Line", PositionRow, LocationMiddle, LevelFooter, r, {}},
                                {"Footer", PositionFooter, c.padding_line, LevelFooter, p, {}},
                                {"Line", PositionFooter, LocationEnd, LevelFooter, p, {}},
                                {"Close", {}, {}, 0, {}, {}},
                            });
    // The bottom line looks back past the footer to the last row.
    EXPECT_EQ(data(rec->calls[7].f.Row.Previous), r);
  }
}

TEST_F(TableSequenceTest, CallsForNoRows) {
  ASSERT_TRUE(table_.Render().ok());
  // Without rows the line under the header ends the table: it has LocationEnd and the footer
  // level, and there is nothing next.
  expectCalls(rec_->calls,
              {
                  {"Start", {}, {}, 0, {}, {}},
                  {"Line", PositionHeader, LocationFirst, LevelHeader, {}, {"HA", "HB"}},
                  {"Header", PositionHeader, LocationFirst, LevelHeader, {"HA", "HB"}, {}},
                  {"Line", PositionHeader, LocationEnd, LevelFooter, {"HA", "HB"}, {}},
                  {"Close", {}, {}, 0, {}, {}},
              });
}

TEST_F(TableSequenceTest, CallsForThreeRows) {
  for (const char* r : {"1", "2", "3"}) ASSERT_TRUE(table_.Append(Strings{r, "x"}).ok());
  ASSERT_TRUE(table_.Render().ok());
  const Strings h{"HA", "HB"}, r1{"1", "x"}, r2{"2", "x"}, r3{"3", "x"};
  // The header line already sees the first row as next, and only the last row has LocationEnd. The
  // bottom line keeps that row as its current one, since it has no cells of its own.
  expectCalls(rec_->calls, {
                               {"Start", {}, {}, 0, {}, {}},
                               {"Line", PositionHeader, LocationFirst, LevelHeader, {}, h},
                               {"Header", PositionHeader, LocationFirst, LevelHeader, h, r1},
                               {"Line", PositionHeader, LocationMiddle, LevelBody, h, r1},
                               {"Row", PositionRow, LocationMiddle, LevelBody, r1, r2},
                               {"Row", PositionRow, LocationMiddle, LevelBody, r2, r3},
                               {"Row", PositionRow, LocationEnd, LevelBody, r3, {}},
                               {"Line", PositionRow, LocationEnd, LevelFooter, r3, {}},
                               {"Close", {}, {}, 0, {}, {}},
                           });
  // The lines above reach across sections: the first row sees the header.
  EXPECT_EQ(data(rec_->calls[4].f.Row.Previous), h);
  // Nothing comes before the header, so its previous row is absent, not just empty.
  EXPECT_FALSE(rec_->calls[2].f.Row.Previous.has_value());
  EXPECT_EQ(data(rec_->calls[7].f.Row.Previous), r2);
  // Each cell carries its section's alignment, padding and the column width.
  const CellContext& header_cell = rec_->calls[2].f.Row.Current.at(0);
  const CellContext& row_cell = rec_->calls[4].f.Row.Current.at(1);
  EXPECT_EQ(header_cell.Align, AlignCenter);
  EXPECT_EQ(row_cell.Align, AlignLeft);
  EXPECT_EQ(row_cell.Padding.Left, " ");
  // Two cells of header text plus a space on each side; the width includes the padding.
  EXPECT_EQ(row_cell.Width, 4);
  EXPECT_EQ(rec_->calls[4].f.Row.Widths, (std::map<int, int>{{0, 4}, {1, 4}}));
}

// A line feed makes a row two lines high; a blank later line is left out, one of spaces is not.
TEST_F(TableSequenceTest, MultiLineCells) {
  ASSERT_TRUE(table_.Append(Strings{"a\nb", "c"}).ok());
  ASSERT_TRUE(table_.Append(Strings{"d\n", "e"}).ok());
  ASSERT_TRUE(table_.Append(Strings{"f\n ", "g"}).ok());
  ASSERT_TRUE(table_.Render().ok());
  std::vector<std::pair<Strings, bool>> rows;
  for (const auto& c : rec_->calls) {
    if (c.op == "Row") rows.emplace_back(c.cells, c.f.IsSubRow);
  }
  // A cell with fewer lines than its row is filled with empty text, as with "c" beside "b". The
  // last entry survives because a space is not blank here, while the line after "d" is dropped.
  // The flag is false for a row's first line and true for those after it.
  EXPECT_EQ(rows, (std::vector<std::pair<Strings, bool>>{{{"a", "c"}, false},
                                                         {{"b", ""}, true},
                                                         {{"d", "e"}, false},
                                                         {{"f", "g"}, false},
                                                         {{" ", ""}, true}}));
}

// Every row line sees the physical lines around it (a left-out blank line and the lines of the
// neighbouring rows included, padding lines not), and only its own cells carry the row style.
TEST_F(TableSequenceTest, NeighboursOfEveryRowLine) {
  // One drawn line and its surroundings; `next` is nullopt where no further row line may be
  // reported at all.
  struct Line {
    Strings current, previous;
    std::optional<Strings> next;
  };
  struct Case {
    const char* name;
    std::string pad_top;
    std::vector<Strings> rows;
    std::vector<Line> want;
  };
  const Strings h{"HA", "HB"}, pad{"--", "--"}, blank{"", ""};
  // "a\n\nb" makes three lines, of which the empty one is never drawn. It is still what "a" sees
  // below and "b" sees above. With padding, a pad line sees the last line above and the first text
  // line below, but no text line sees a pad line: "b" has "d" as its next, although a pad line is
  // drawn between them.
  const Case kCases[] = {
      {"SkippedBlankLine",
       "",
       {{"a\n\nb", "c"}, {"d", "e\nf"}},
       {{{"a", "c"}, h, blank},
        {{"b", ""}, blank, Strings{"d", "e"}},
        {{"d", "e"}, {"b", ""}, Strings{"", "f"}},
        {{"", "f"}, {"d", "e"}, std::nullopt}}},
      {"TopPadding",
       "-",
       {{"a\nb", "c"}, {"d", "e"}, {"f", "g"}},
       {{pad, h, Strings{"a", "c"}},
        {{"a", "c"}, h, Strings{"b", ""}},
        {{"b", ""}, {"a", "c"}, Strings{"d", "e"}},
        {pad, {"b", ""}, Strings{"d", "e"}},
        {{"d", "e"}, {"b", ""}, Strings{"f", "g"}},
        {pad, {"d", "e"}, Strings{"f", "g"}},
        {{"f", "g"}, {"d", "e"}, std::nullopt}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all cases and a new table is built for each, so calls of the case
    // before must go first.
    rec_->calls.clear();
    Config cfg = rowsLeft();
    cfg.Row.Padding.Global = Padding{" ", " ", c.pad_top, "", false};
    StringWriter out;
    Table t = NewTable(out, WithRenderer(rec_), WithConfig(cfg));
    t.Header(Strings{"ha", "hb"});
    for (const auto& r : c.rows) ASSERT_TRUE(t.Append(r).ok());
    ASSERT_TRUE(t.Render().ok());
    // Pointers into the recording stay valid because nothing is added to it after Render.
    std::vector<const Formatting*> rows;
    for (const auto& call : rec_->calls) {
      if (call.op == "Row") rows.push_back(&call.f);
    }
    ASSERT_EQ(rows.size(), c.want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "row line " << i);
      const RowContext& r = rows[i]->Row;
      EXPECT_EQ(data(r.Current), c.want[i].current);
      EXPECT_EQ(data(r.Previous), c.want[i].previous);
      EXPECT_EQ(r.Next.has_value(), c.want[i].next.has_value());
      if (c.want[i].next) {
        EXPECT_EQ(data(r.Next), *c.want[i].next);
      }
      // The line's own cells carry the full style of the row section, including the padding text
      // of this case. The width of 4 is two cells of text plus the side spaces.
      for (const auto& [k, cell] : r.Current) {
        EXPECT_EQ(cell.Align, AlignLeft);
        EXPECT_EQ(cell.Padding.Left, " ");
        EXPECT_EQ(cell.Padding.Top, c.pad_top);
        EXPECT_EQ(cell.Width, 4);
      }
      // Cells of neighbouring lines carry only their text and width: no alignment, and a padding
      // that is not paddable. A renderer must not take a style from them.
      for (const auto* m : {&r.Previous, &r.Next}) {
        if (!*m) continue;
        for (const auto& [k, cell] : **m) {
          EXPECT_TRUE(cell.Align.empty());
          EXPECT_FALSE(cell.Padding.Paddable());
          EXPECT_EQ(cell.Width, 4);
        }
      }
    }
  }
}

// Rows are prepared as the drawing reaches them and dropped behind it: along a long table with
// rows of several lines and rows without any, every line still sees the lines next to it, and
// the bottom line the last two.
TEST_F(TableSequenceTest, NeighboursAlongALongTable) {
  for (int j = 0; j < 60; ++j) {
    const std::string n = std::to_string(j);
    // Every third row and the last three have no cells. That is 20 rows from 0 to 57 plus rows 58
    // and 59, so 22 in all, leaving 38 rows of two lines each.
    if (j % 3 == 0 || j >= 57) {
      ASSERT_TRUE(table_.Append(Strings{}).ok());  // no cells, no lines
    } else {
      ASSERT_TRUE(table_.Append(Strings{n + "a\n" + n + "b", n}).ok());
    }
  }
  ASSERT_TRUE(table_.Render().ok());
  std::vector<const RecordingRenderer::Call*> rows;
  for (const auto& c : rec_->calls) {
    if (c.op == "Row") rows.push_back(&c);
  }
  // Also guards the back() and the indexing below against an empty recording.
  ASSERT_EQ(rows.size(), 2u * 38);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row line " << i);
    const RowContext& r = rows[i]->f.Row;
    EXPECT_EQ(data(r.Current), rows[i]->cells);
    // Row 0 has no cells, so the first drawn line looks straight back to the header. Elsewhere the
    // line before is the one drawn just before it, even across rows without cells.
    EXPECT_EQ(data(r.Previous), (i == 0 ? Strings{"HA", "HB"} : rows[i - 1]->cells));
    // The last drawn line has no next one although three more rows follow, because none of them
    // has a line.
    EXPECT_EQ(r.Next.has_value(), i + 1 < rows.size());
    if (i + 1 < rows.size()) {
      EXPECT_EQ(data(r.Next), rows[i + 1]->cells);
    }
  }
  EXPECT_EQ(rows.back()->cells, (Strings{"56b", ""}));
  // The last call is Close, so the bottom line is the one before it.
  const RecordingRenderer::Call& bottom = rec_->calls[rec_->calls.size() - 2];
  ASSERT_EQ(bottom.op, "Line");
  EXPECT_EQ(data(bottom.f.Row.Current), rows.back()->cells);
  EXPECT_EQ(data(bottom.f.Row.Previous), rows[rows.size() - 2]->cells);
}

TEST(TableHeaderTest, OneListSpreadsLikeSeparateValues) {
  // The list goes through the helper and the separate values straight to Header; both must give
  // three columns, not one.
  const std::string from_list = renderAscii({"a", "b", "c"}, {});
  StringWriter out;
  Table t = NewWriter(out);
  t.Header("a", "b", "c");
  t.Options(WithRenderer(NewBlueprint(ascii())), WithConfig(rowsLeft()));
  ASSERT_TRUE(t.Render().ok());
  EXPECT_EQ(out.str(), from_list);
  EXPECT_EQ(from_list,
            "+---+---+---+\n"
            "| A | B | C |\n"
            "+---+---+---+\n");
}

// The header is prepared when set: before WithConfig it is trimmed and capitalised by the
// defaults; after it, the merged configuration leaves spaces and letters alone.
TEST(TableHeaderTest, PreparedUnderTheConfigurationInForceWhenSet) {
  Config plain_header = rowsLeft();
  plain_header.Header.Formatting.AutoFormat = Off;
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "header before WithConfig" : "header after WithConfig");
    StringWriter out;
    Table t = NewWriter(out);
    if (before) t.Header(Strings{" usd "});
    t.Options(WithRenderer(NewBlueprint(ascii())), WithConfig(plain_header));
    if (!before) t.Header(Strings{" usd "});
    ASSERT_TRUE(t.Render().ok());
    // Trimmed, the title takes 3 cells and the frame 5 dashes. Left alone, it takes 5 cells with
    // its own spaces, so the frame has 7.
    EXPECT_EQ(out.str(),
              before ? "+-----+\n| USD |\n+-----+\n" : "+-------+\n|  usd  |\n+-------+\n");
  }
}

TEST(TableErrorTest, RendererFailuresCarryTheirCause) {
  const struct {
    const char* name;
    bool fail_start;
    bool fail_close;
    std::string message;
    size_t calls;
  } kCases[] = {
      {"start", true, false, "renderer start failed: no writer", 1},
      {"close", false, true, "renderer close failed: disk full", 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto rec = std::make_shared<RecordingRenderer>();
    if (c.fail_start) rec->start_error = Error{"no writer"};
    if (c.fail_close) rec->close_error = Error{"disk full"};
    StringWriter out;
    Table t = NewTable(out, WithRenderer(rec));
    t.Header(Strings{"a"});
    Status st = t.Render();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Message(), c.message);
    // The original error is kept behind the message, so a caller can get at it without taking the
    // text apart.
    ASSERT_NE(st.error().cause, nullptr);
    EXPECT_EQ(rec->calls.size(), c.calls);
  }
}

TEST(TableErrorTest, StreamingModeRefusesRender) {
  RecordingStream s;
  Config c;
  c.Stream.Enable = true;
  Table t = NewTable(s.out, WithConfig(c));
  t.Header(Strings{"a"});
  Status st = t.Render();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Message(), "render called in streaming mode; use Start/Append/Close");
  // The refusal comes before any output, so the writer has not been touched.
  EXPECT_TRUE(s.rec.writes().empty());
}

// Diagnostics stay in the trace: off by default, and never part of the drawn output.
TEST(TableLoggerTest, DebugFillsOnlyTheTrace) {
  // Indexed by the debug flag: entry 0 is the quiet run, entry 1 the one with diagnostics.
  std::string outputs[2];
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "quiet");
    Config c = rowsLeft();
    c.Debug = debug;
    StringWriter out;
    // The flag is given at construction, so it is already in force when the header and the row are
    // added.
    Table t = NewTable(out, WithConfig(c));
    t.Header(Strings{"a"});
    ASSERT_TRUE(t.Append(Strings{"1"}).ok());
    t.Options(WithRenderer(NewBlueprint(ascii())));
    ASSERT_TRUE(t.Render().ok());
    // The trace must be empty when debugging is off and must hold something when it is on.
    EXPECT_EQ(t.trace().empty(), !debug);
    outputs[debug] = out.str();
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace fxq::table
