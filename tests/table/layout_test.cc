/*
 * Checks how one cell is laid out to a given width and how a text is padded on one side. Widths
 * are counted in terminal cells, not bytes, so the Chinese samples take two cells per character.
 * The parameterised test feeds each case to formatCell and compares both the text and its measured
 * width.
 */
#include "table/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "table/width.h"

namespace fxq::table {
namespace {

const Padding kSpaces{" ", " ", "", "", true};

struct CellCase {
  const char* name;
  std::string content;
  int width;
  Padding padding;
  Align align;
  std::string want;
};

class FormatCellTest : public testing::TestWithParam<CellCase> {};

TEST_P(FormatCellTest, LaysOutExactlyTheWidth) {
  const CellCase& c = GetParam();
  const std::string got = formatCell(c.content, c.width, c.padding, c.align);
  EXPECT_EQ(got, c.want);
  // Catches a result that looks right but has the wrong width; a negative width counts as 0 and
  // must give an empty text.
  EXPECT_EQ(Width(got), std::max(c.width, 0));
}

const Padding kNone{};
const Padding kMarks{"<", ">", "", "", false};

// In the first case the text takes 4 cells and the padding 2, so 3 of the 9 are spare: one goes
// left and two go right. With width 5 the padding leaves 3 cells; a second wide character would
// need 4, so only one is kept and a space fills the gap.
INSTANTIATE_TEST_SUITE_P(
    Cells, FormatCellTest,
    testing::Values(CellCase{"CenterOddSpareGoesRight", "美元", 9, kSpaces, AlignCenter,
                             "  美元   "},
                    CellCase{"CenterExact", "美元", 6, kSpaces, AlignCenter, " 美元 "},
                    CellCase{"Left", "USD", 7, kSpaces, AlignLeft, " USD   "},
                    CellCase{"UnknownAlignIsLeft", "USD", 7, kSpaces, "none", " USD   "},
                    CellCase{"Right", "USD", 7, kSpaces, AlignRight, "   USD "},
                    CellCase{"CutToFit", "abcdefg", 6, kSpaces, AlignLeft, " abcd "},
                    CellCase{"WideCharDoesNotFitOddRoom", "美元美", 5, kSpaces, AlignLeft, " 美  "},
                    CellCase{"NarrowerThanPaddingTwo", "abc", 2, kSpaces, AlignCenter, "  "},
                    CellCase{"NarrowerThanPaddingOne", "abc", 1, kSpaces, AlignLeft, " "},
                    CellCase{"ZeroWidth", "abc", 0, kSpaces, AlignLeft, ""},
                    CellCase{"NegativeWidth", "abc", -3, kSpaces, AlignLeft, ""},
                    CellCase{"EmptyContent", "", 4, kSpaces, AlignLeft, "    "},
                    CellCase{"NoPaddingFillsWithSpaces", "ab", 5, kNone, AlignRight, "   ab"},
                    CellCase{"PaddingTextIsTheFillLeft", "ab", 6, kMarks, AlignLeft, "<ab>>>"},
                    CellCase{"PaddingTextIsTheFillRight", "ab", 6, kMarks, AlignRight, "<<<ab>"},
                    CellCase{"PaddingTextIsTheFillCenter", "ab", 7, kMarks, AlignCenter, "<<ab>>>"},
                    // A two-cell pad overshoots and the cell is cut back to its width.
                    CellCase{"WidePaddingIsTrimmed", "a", 4, Padding{"美", "", "", "", false},
                             AlignRight, "美美"},
                    // A lone control byte counts a cell alone but none inside the line.
                    CellCase{"LoneControlByte", "\r", 4, kSpaces, AlignLeft, " \r   "}),
    [](const auto& i) { return std::string(i.param.name); });

// Unlike formatCell, these never cut: a text already wider than the target comes back whole.
TEST(PadTest, RepeatsThePadByTheTextsShortfall) {
  EXPECT_EQ(PadRight("ab", "-", 5), "ab---");
  EXPECT_EQ(PadLeft("ab", "-", 5), "---ab");
  EXPECT_EQ(PadRight("美", ".", 4), "美..");
  EXPECT_EQ(PadLeft("abcdef", "-", 3), "abcdef");
  EXPECT_EQ(PadRight("ab", "<>", 4), "ab<><>");  // counted in cells of the text, not the pad
}

}  // namespace
}  // namespace fxq::table
