/*
 * Exercises the renderer that turns a Formatting into frame lines and cell lines, without a whole
 * table around it. A test merges a Rendition into a Blueprint, builds a Formatting with the widths
 * and neighbouring rows it needs, and passes the drawing call to draw, which starts the blueprint
 * on a recording stream and returns the separate writes. Expected values are therefore lists: they
 * fix the bytes and also how many writes carry them. The last test looks at the glyph sets on
 * their own.
 */
#include "table/blueprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/width.h"
#include "tests/table/recorder.h"

namespace fxq::table {
namespace {

const Padding kSpaces{" ", " ", "", "", true};

// Sets the glyphs and nothing else, so borders, separators and lines come from the defaults that
// NewBlueprint merges in.
Rendition asciiRendition() {
  Rendition r;
  r.Symbols = NewSymbols(StyleASCII);
  return r;
}

std::map<int, int> widthMap(const std::vector<int>& widths) {
  std::map<int, int> m;
  for (size_t i = 0; i < widths.size(); ++i) m[static_cast<int>(i)] = widths[i];
  return m;
}

// The field after the padding is 0 for each cell, so the widths seen in the drawn lines come from
// Row.Widths, not from the cells.
CellMap cellMap(const std::vector<std::string>& texts, const Align& align) {
  CellMap m;
  for (size_t i = 0; i < texts.size(); ++i) {
    m[static_cast<int>(i)] = CellContext{texts[i], align, kSpaces, 0, {}};
  }
  return m;
}

// Leaves the cells and the neighbouring rows unset; a test that needs them fills them in
// afterwards.
Formatting frameContext(const std::vector<int>& widths, Level level, const Location& loc) {
  Formatting f;
  f.Level = level;
  f.Row.Location = loc;
  f.Row.Widths = widthMap(widths);
  return f;
}

// Draws one call and returns the writes it made.
template <class Draw>
std::vector<std::string> draw(Blueprint& bp, Draw&& call) {
  // A new stream for each call keeps the writes of one drawing apart from the next, even when the
  // blueprint is reused. Start has to come before the call, as it gives the blueprint its output.
  RecordingStream s;
  EXPECT_TRUE(bp.Start(s.out).ok());
  call(bp);
  return s.rec.writes();
}

TEST(NewBlueprintTest, MergesTheGivenRenditionOverTheDefaults) {
  Rendition given = asciiRendition();
  given.Borders.Left = Off;
  given.Settings.Separators.BetweenRows = On;
  // These two do not survive the merge: the result below has Overwrite false and Streaming true,
  // the opposite of what is given here.
  given.Borders.Overwrite = true;
  given.Streaming = false;

  const Rendition got = NewBlueprint(given, Rendition{})->Config();
  EXPECT_EQ(got.Symbols->Name(), "ascii");
  EXPECT_EQ(got.Borders.Left, Off);
  EXPECT_EQ(got.Borders.Right, On);
  EXPECT_EQ(got.Borders.Top, On);
  EXPECT_EQ(got.Borders.Bottom, On);
  EXPECT_FALSE(got.Borders.Overwrite);
  EXPECT_TRUE(got.Streaming);
  EXPECT_EQ(got.Settings.Separators.BetweenRows, On);
  EXPECT_EQ(got.Settings.Separators.BetweenColumns, On);
  EXPECT_EQ(got.Settings.Lines.ShowTop, On);
  EXPECT_EQ(got.Settings.Lines.ShowHeaderLine, On);
  EXPECT_EQ(got.Settings.CompactMode, Off);

  EXPECT_EQ(NewBlueprint()->Config().Symbols->Name(), "light");
}

TEST(BlueprintLineTest, AsciiFrameLinesOfWidthsSixAndEightAreOneWriteEach) {
  auto bp = NewBlueprint(asciiRendition());
  const struct {
    const char* name;
    Level level;
    Location loc;
  } kLines[] = {{"top", LevelHeader, LocationFirst},
                {"under header", LevelBody, LocationMiddle},
                {"bottom", LevelFooter, LocationEnd}};
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.name);
    // Widths include the padding, so 6 and 8 are the exact numbers of dashes, and the line feed
    // belongs to the same write.
    auto writes = draw(*bp, [&](Blueprint& b) { b.Line(frameContext({6, 8}, c.level, c.loc)); });
    EXPECT_EQ(writes, std::vector<std::string>{"+------+--------+\n"});
  }
}

// A rule gets outer corners only where the frame begins or ends. LocationFirst gives top corners
// unless a body line has a previous row, and a body's LocationEnd gives bottom corners unless a
// footer follows; in both exceptions the line becomes an inner one with ├ ┼ ┤.
TEST(BlueprintLineTest, JunctionPicksCornersByLineKind) {
  auto bp = NewBlueprint();  // the light glyphs tell every corner apart
  const struct {
    const char* name;
    Level level;
    Location loc;
    bool has_previous;
    bool has_footer;
    std::string want;
  } kCases[] = {
      {"header top", LevelHeader, LocationFirst, false, false, "┌──┬───┐\n"},
      {"body top without header", LevelBody, LocationFirst, false, false, "┌──┬───┐\n"},
      {"body first after a row", LevelBody, LocationFirst, true, false, "├──┼───┤\n"},
      {"under header", LevelBody, LocationMiddle, true, false, "├──┼───┤\n"},
      {"body end", LevelBody, LocationEnd, true, false, "└──┴───┘\n"},
      {"body end before footer", LevelBody, LocationEnd, true, true, "├──┼───┤\n"},
      {"footer end", LevelFooter, LocationEnd, true, true, "└──┴───┘\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Formatting f = frameContext({2, 3}, c.level, c.loc);
    // An empty map is enough: what counts is that Previous is present, not what it holds.
    if (c.has_previous) f.Row.Previous = CellMap{};
    f.HasFooter = c.has_footer;
    EXPECT_EQ(draw(*bp, [&](Blueprint& b) { b.Line(f); }), std::vector<std::string>{c.want});
  }
}

// A vertically merged cell runs through an inner line: no stroke under it and the edges stay
// open on its side.
TEST(BlueprintLineTest, VerticalMergeLeavesTheLineOpen) {
  auto bp = NewBlueprint();
  Formatting f = frameContext({2, 3}, LevelBody, LocationMiddle);
  f.Row.Previous = CellMap{};
  f.Row.Current = cellMap({"a", "b"}, AlignLeft);
  f.Row.Next = cellMap({"", "c"}, AlignLeft);
  // The two halves of the merge are marked differently: the cell above sets the third field, the
  // cell below the fourth. Column 0 is then two blanks, its left edge a plain │, and the crossing
  // becomes ├ because no stroke reaches it from the left.
  f.Row.Current[0].Merge.Vertical = {true, 2, true, false};
  (*f.Row.Next)[0].Merge.Vertical = {true, 2, false, true};
  EXPECT_EQ(draw(*bp, [&](Blueprint& b) { b.Line(f); }), std::vector<std::string>{"│  ├───┤\n"});
}

// Unset edges fall back to the drawn default, while Off removes them. With neither columns nor
// edges nothing is written at all, so that expected list is empty instead of holding a bare line
// feed.
TEST(BlueprintLineTest, EdgesAndColumnsOfOddShapes) {
  const struct {
    const char* name;
    std::vector<int> widths;
    State left;
    State right;
    std::vector<std::string> want;
  } kCases[] = {
      {"no columns", {}, Unset, Unset, {"++\n"}},
      {"no columns, no edges", {}, Off, Off, {}},
      // A column of no width drops out with one crossing between its neighbours.
      {"zero-width column", {2, 0, 1}, Unset, Unset, {"+--+-+\n"}},
      {"no left edge", {2, 1}, Off, Unset, {"--+-+\n"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Rendition r = asciiRendition();
    r.Borders.Left = c.left;
    r.Borders.Right = c.right;
    auto bp = NewBlueprint(r);
    EXPECT_EQ(
        draw(*bp,
             [&](Blueprint& b) { b.Line(frameContext(c.widths, LevelHeader, LocationFirst)); }),
        c.want);
  }
}

// Edge glyphs wider than the column stroke must not make frames wider than cell lines.
TEST(BlueprintLineTest, WideEdgeGlyphsKeepFrameAsWideAsCellLine) {
  auto g = std::make_shared<Glyphs>();
  g->name = "wide edges";
  g->row = "=";
  g->column = "|";
  g->center = "+";
  g->corners = {"<<", "+", ">>>", "<<", "+", ">>>", "<<", "+", ">>>"};
  Rendition r;
  r.Symbols = g;
  auto bp = NewBlueprint(r);

  Formatting frame = frameContext({4, 5}, LevelHeader, LocationFirst);
  Formatting cells = frame;
  cells.Row.Current = cellMap({"ab", "cde"}, AlignLeft);
  auto frame_line = draw(*bp, [&](Blueprint& b) { b.Line(frame); });
  auto cell_line = draw(*bp, [&](Blueprint& b) { b.Row({}, cells); });
  EXPECT_EQ(frame_line, std::vector<std::string>{"<<===+===>>>\n"});
  EXPECT_EQ(cell_line, std::vector<std::string>{"| ab | cde |\n"});
  EXPECT_EQ(Width(frame_line[0]), Width(cell_line[0]));
}

// A stroke two cells wide cannot fill an odd column; the rest is blank, not overrun.
TEST(BlueprintLineTest, WideStrokeFillsOddColumnWithSpace) {
  // Copies a stock glyph set and changes the horizontal stroke alone, so the junctions stay one
  // cell wide.
  auto g = std::make_shared<Glyphs>(*std::static_pointer_cast<const Glyphs>(NewSymbols(1)));
  g->row = "=~";
  Rendition r;
  r.Symbols = g;
  auto bp = NewBlueprint(r);
  auto writes = draw(*bp, [&](Blueprint& b) {
    b.Line(frameContext({5, 1}, LevelHeader, LocationFirst));
  });
  // Five cells take the stroke twice and one blank; the one-cell column has no room for a whole
  // stroke and shows = alone.
  EXPECT_EQ(writes, std::vector<std::string>{"+=~=~ +=+\n"});
}

TEST(BlueprintRowTest, CellLineIsOneWriteWithEveryColumnAtItsWidth) {
  auto bp = NewBlueprint(asciiRendition());
  Formatting f = frameContext({6, 7, 4}, LevelBody, LocationMiddle);
  f.Row.Current = cellMap({"美元", "USD"}, AlignLeft);  // no cell for the third column
  // The texts in the first argument are not drawn; those in Row.Current are.
  auto writes = draw(*bp, [&](Blueprint& b) { b.Row({"ignored"}, f); });
  // Cells are filled by display width: 美元 is 4 cells plus 2 blanks, USD gets 2 more blanks to
  // reach 7, and the column without a cell is 4 blanks between its strokes.
  EXPECT_EQ(writes, std::vector<std::string>{"| 美元 | USD   |    |\n"});

  f.Row.Current = cellMap({"币种", "缩写", "x"}, AlignCenter);
  writes = draw(*bp, [&](Blueprint& b) { b.Header({}, f); });
  // When centring leaves an odd cell over, it goes to the right: 缩写 with its padding fills 6 of 7,
  // x fills 3 of 4.
  EXPECT_EQ(writes, std::vector<std::string>{"| 币种 | 缩写  | x  |\n"});
}

// The place of Name in this list matters: the test below erases index 10 to keep just the drawn
// glyphs, so a glyph inserted before it needs that index changed too.
std::vector<std::string> allGlyphs(const Symbols& s) {
  return {s.BottomLeft(), s.BottomMid(), s.BottomRight(), s.Center(),  s.Column(),
          s.HeaderLeft(), s.HeaderMid(), s.HeaderRight(), s.MidLeft(), s.MidRight(),
          s.Name(),       s.Row(),       s.TopLeft(),     s.TopMid(),  s.TopRight()};
}

// Frames line up with cell lines only when every glyph is as wide as the column stroke.
TEST(NewSymbolsTest, GlyphsAreAsWideAsTheColumnStroke) {
  for (int style = 1; style <= 44; ++style) {
    if (style == 5) continue;  // its horizontal stroke is two cells on purpose
    auto s = NewSymbols(style);
    SCOPED_TRACE(s->Name());
    auto glyphs = allGlyphs(*s);
    glyphs.erase(glyphs.begin() + 10);  // the name
    for (const auto& g : glyphs) EXPECT_EQ(Width(g), Width(s->Column())) << g;
  }
}

}  // namespace
}  // namespace fxq::table
