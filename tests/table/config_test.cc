/*
 * Pins down the defaults, the merge of a given configuration over them, and the trimming that
 * reads the resulting switches. The merge is not uniform: the tri-state switches tested here are
 * copied even when not set, TrimLine keeps its default, and texts, numbers and lists replace a
 * default only where they hold something. That matters later, because Trimmer acts on On alone: a
 * merge that leaves TrimSpace Unset ends the trimming that the defaults had switched on.
 */
#include "table/config.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace fxq::table {
namespace {

TEST(DefaultConfigTest, SectionsAndSwitches) {
  const Config c = defaultConfig();
  EXPECT_EQ(c.Header.Formatting.AutoWrap, 2);
  EXPECT_EQ(c.Row.Formatting.AutoWrap, 1);
  EXPECT_EQ(c.Header.Formatting.AutoFormat, On);
  EXPECT_EQ(c.Row.Formatting.AutoFormat, Off);
  EXPECT_EQ(c.Header.Alignment.Global, "center");
  EXPECT_EQ(c.Row.Alignment.Global, "left");
  EXPECT_EQ(c.Footer.Alignment.Global, "right");
  for (const CellConfig* s : {&c.Header, &c.Row, &c.Footer}) {
    EXPECT_EQ(s->Padding.Global.Left, " ");
    EXPECT_EQ(s->Padding.Global.Right, " ");
    EXPECT_TRUE(s->Padding.Global.Overwrite);
  }
  EXPECT_EQ(c.Behavior.TrimSpace, On);
  EXPECT_EQ(c.Behavior.TrimLine, On);
  EXPECT_EQ(c.Behavior.TrimTab, On);
  EXPECT_EQ(c.Behavior.AutoHide, Off);
  EXPECT_EQ(c.Behavior.Structs.AutoHeader, Off);
  EXPECT_EQ(c.Behavior.Structs.Tags, (std::vector<std::string>{"json", "db"}));
}

// The report's one setting: everything tri-state comes out "not set", except TrimLine.
TEST(MergeConfigTest, OnlyRowAlignmentGiven) {
  Config given;
  given.Row.Alignment.Global = AlignLeft;
  const Config c = mergeConfig(defaultConfig(), given);
  EXPECT_EQ(c.Behavior.TrimSpace, Unset);
  EXPECT_EQ(c.Behavior.TrimTab, Unset);
  EXPECT_EQ(c.Behavior.AutoHide, Unset);
  EXPECT_EQ(c.Behavior.Structs.AutoHeader, Unset);
  EXPECT_EQ(c.Behavior.TrimLine, On);
  for (const CellConfig* s : {&c.Header, &c.Row, &c.Footer}) {
    EXPECT_EQ(s->Formatting.AutoFormat, Unset);
    EXPECT_EQ(s->Padding.Global.Left, " ");  // empty given padding leaves the default
    EXPECT_EQ(s->Padding.Global.Right, " ");
  }
  // AutoWrap is a plain number, so leaving it out keeps the default 2, unlike the switches above.
  EXPECT_EQ(c.Header.Formatting.AutoWrap, 2);
  EXPECT_EQ(c.Header.Alignment.Global, "center");
  EXPECT_EQ(c.Row.Alignment.Global, "left");
  EXPECT_EQ(c.Footer.Alignment.Global, "right");
  EXPECT_EQ(c.Behavior.Structs.Tags, (std::vector<std::string>{"json", "db"}));
}

// A given Off is dropped too, so this switch cannot be changed through a merge.
TEST(MergeConfigTest, TrimLineAlwaysFromDefaults) {
  Config given;
  given.Behavior.TrimLine = Off;
  EXPECT_EQ(mergeConfig(defaultConfig(), given).Behavior.TrimLine, On);
}

TEST(MergeConfigTest, SetFieldsWin) {
  Config given;
  given.MaxWidth = 80;
  given.Debug = true;
  given.Behavior.TrimSpace = Off;
  given.Behavior.Structs.Tags = {"yaml"};
  // Entries of 0 are left out of the merged map, so column 1 ends up with no width of its own, not
  // with a width of 0.
  given.Widths.PerColumn = {{0, 5}, {1, 0}};
  given.Row.Padding.Global = Padding{"", "", "", "", true};  // Overwrite alone counts as set
  given.Row.Formatting.MergeMode = 2;
  given.Header.Merging.Mode = 1;
  given.Header.Formatting.MergeMode = 4;  // the newer spelling wins
  given.Row.ColMaxWidths.PerColumn = {{2, 9}, {3, 0}};
  const Config c = mergeConfig(defaultConfig(), given);
  EXPECT_EQ(c.MaxWidth, 80);
  EXPECT_TRUE(c.Debug);
  EXPECT_EQ(c.Behavior.TrimSpace, Off);
  // A given list replaces the default json and db; it is not added to them.
  EXPECT_EQ(c.Behavior.Structs.Tags, (std::vector<std::string>{"yaml"}));
  EXPECT_EQ(c.Widths.PerColumn, (std::map<int, int>{{0, 5}}));
  EXPECT_EQ(c.Row.Padding.Global.Left, "");
  // The merge mode lives in two fields, and the merged section holds the same value in both,
  // whichever was given. Where both are given, Merging.Mode decides: the header's 1 beats its 4.
  EXPECT_EQ(c.Row.Formatting.MergeMode, 2);
  EXPECT_EQ(c.Row.Merging.Mode, 2);
  EXPECT_EQ(c.Header.Formatting.MergeMode, 1);
  EXPECT_EQ(c.Header.Merging.Mode, 1);
  EXPECT_EQ(c.Row.ColMaxWidths.PerColumn, (std::map<int, int>{{2, 9}}));
}

TEST(MergeCellConfigTest, PerColumnListsLengthenAndKeepUnsetEntries) {
  CellConfig defaults;
  defaults.Alignment.PerColumn = {"right", "right"};
  CellConfig given;
  given.Alignment.PerColumn = {"", "center", "", "left"};
  given.Padding.PerColumn = {Padding{}, Padding{"<", ">", "", "", false}};
  const CellConfig c = mergeCellConfig(defaults, given);
  // Lists merge entry by entry: the empty first text keeps right, center replaces the second
  // right, and the two entries beyond the defaults lengthen the list, the empty one staying empty.
  EXPECT_EQ(c.Alignment.PerColumn, (std::vector<Align>{"right", "center", "", "left"}));
  // The defaults have no padding list, so the unset first entry is kept as it is; dropping it
  // would move the second entry to the wrong column.
  ASSERT_EQ(c.Padding.PerColumn.size(), 2u);
  EXPECT_FALSE(c.Padding.PerColumn[0].Paddable());
  EXPECT_EQ(c.Padding.PerColumn[1].Left, "<");
}

// The name is also used as the suffix of the generated test, so it must be unique and made of
// characters GoogleTest accepts there, such as letters and digits.
struct TrimCase {
  const char* name;
  State space;
  State tab;
  std::string in;
  std::string want;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimmerTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimmerTest, Trims) {
  const TrimCase& c = GetParam();
  Behavior b;
  b.TrimSpace = c.space;
  b.TrimTab = c.tab;
  EXPECT_EQ(Trimmer(b, c.in), c.want);
}

// Trimming works inwards from each end and stops at the first character its switches do not cover.
// With spaces alone, the tab that ends the third input protects the two blanks before it, so just
// the front is trimmed. With both On, line feeds and Unicode spaces such as U+3000 go as well,
// while the byte 0xff is no space and stays.
INSTANTIATE_TEST_SUITE_P(
    Switches, TrimmerTest,
    ::testing::Values(TrimCase{"Both", On, On, "  word\t", "word"},
                      TrimCase{"BothUnicodeSpace", On, On, "\u3000\u00a0word\n\u2029", "word"},
                      TrimCase{"SpaceOnlyStopsAtTab", On, Off, "  word  \t", "word  \t"},
                      TrimCase{"SpaceOnlyTrimsBeforeTab", On, Off, " \tword ", "\tword"},
                      TrimCase{"TabOnly", Off, On, "\t word \t", " word "},
                      TrimCase{"Neither", Off, Off, "  word\t", "  word\t"},
                      TrimCase{"UnsetIsNotOn", Unset, Unset, " word ", " word "},
                      TrimCase{"AllSpace", On, On, " \t \n", ""},
                      TrimCase{"InvalidByteStops", On, On, " \xff ", "\xff"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fxq::table
