/*
 * Checks the glyph sets that NewSymbols returns for a style number. Some tests look at single
 * glyphs; others flatten a set into a list with allGlyphs, so that two sets can be compared in one
 * step.
 */
#include "table/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fxq::table {
namespace {

TEST(NewSymbolsTest, AsciiIsExactlyPlusMinusBar) {
  auto s = NewSymbols(1);
  EXPECT_EQ(s->Name(), "ascii");
  EXPECT_EQ(s->Row(), "-");
  EXPECT_EQ(s->Column(), "|");
  for (const std::string& g : {s->Center(), s->TopLeft(), s->TopMid(), s->TopRight(), s->MidLeft(),
                               s->MidRight(), s->BottomLeft(), s->BottomMid(), s->BottomRight(),
                               s->HeaderLeft(), s->HeaderMid(), s->HeaderRight()}) {
    EXPECT_EQ(g, "+");
  }
}

// The order matters to the callers: the name stands at index 10 of the 15 entries, where the test
// for unknown styles expects it.
std::vector<std::string> allGlyphs(const Symbols& s) {
  return {s.BottomLeft(), s.BottomMid(), s.BottomRight(), s.Center(),  s.Column(),
          s.HeaderLeft(), s.HeaderMid(), s.HeaderRight(), s.MidLeft(), s.MidRight(),
          s.Name(),       s.Row(),       s.TopLeft(),     s.TopMid(),  s.TopRight()};
}

TEST(NewSymbolsTest, FourteenIsLightAndOutOfRangeIsNothing) {
  EXPECT_EQ(allGlyphs(*NewSymbols(14)), allGlyphs(*NewSymbols(2)));
  EXPECT_EQ(NewSymbols(2)->Name(), "light");
  EXPECT_EQ(NewSymbols(2)->TopLeft(), "┌");
  // One number below the range, one negative and one just above the last style, 44. All glyphs are
  // empty and only the name is filled in.
  for (int style : {0, -1, 45}) {
    SCOPED_TRACE(style);
    std::vector<std::string> want(15);
    want[10] = "nothing";
    EXPECT_EQ(allGlyphs(*NewSymbols(style)), want);
  }
}

TEST(NewSymbolsTest, EveryStyleKeepsItsName) {
  // Style numbers start at 1, so style n is entry n - 1. "light" is listed twice, for styles 2 and
  // 14.
  const char* kNames[] = {
      "ascii",       "light",       "heavy",   "double",   "doublelong", "lightheavy", "heavylight",
      "lightdouble", "doublelight", "rounded", "markdown", "graphical",  "merger",     "light",
      "dotted",      "arrow",       "starry",  "hearts",   "circuit",    "nature",     "artistic",
      "8bit",        "chaos",       "dots",    "blocks",   "zen",        "vintage",    "sketch",
      "arrowdouble", "celestial",   "cyber",   "runic",    "industrial", "ink",        "arcade",
      "blossom",     "frosted",     "mosaic",  "ufo",      "steampunk",  "galaxy",     "jazz",
      "puzzle",      "hypno"};
  for (int style = 1; style <= 44; ++style) {
    EXPECT_EQ(NewSymbols(style)->Name(), kNames[style - 1]) << style;
  }
}

}  // namespace
}  // namespace fxq::table
