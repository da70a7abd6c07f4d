#include "table/width.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "table/internal/measure.h"
#include "table/internal/unicode_tables.h"

namespace fxq::table {
namespace {

const Measure kNarrow{.east_asian = false, .narrow_box = false, .tab_width = 8};
const Measure kEastAsian{.east_asian = true, .narrow_box = false, .tab_width = 8};
const Measure kEastAsianModern{.east_asian = true, .narrow_box = true, .tab_width = 8};

struct WidthCase {
  const char* name;
  std::string text;
  int narrow;      // default mode
  int east_asian;  // East Asian mode
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class WidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WidthTest, BothModes) {
  const WidthCase& c = GetParam();
  EXPECT_EQ(stringWidth(c.text, kNarrow), c.narrow);
  EXPECT_EQ(stringWidth(c.text, kEastAsian), c.east_asian);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WidthTest,
    ::testing::Values(
        WidthCase{"Empty", "", 0, 0}, WidthCase{"Tab", "\t", 8, 8},
        WidthCase{"LetterTabLetter", "a\tb", 10, 10},
        WidthCase{"LetterThenCarriageReturn", "a\r", 1, 1}, WidthCase{"Han", "\u4e2d", 2, 2},
        WidthCase{"HanTitle", "美元", 4, 4}, WidthCase{"MiddleDotAmbiguous", "\u00b7", 1, 2},
        WidthCase{"BoxDrawingAmbiguous", "\u2500", 1, 2},
        WidthCase{"ReplacementCharNeverWide", "\ufffd", 1, 1},
        WidthCase{"Emoji", "\U0001F600", 2, 2},
        WidthCase{"HeartWithVariationSelector", "\u2764\ufe0f", 1, 1},
        WidthCase{"FlagIsTwoIndicators", "\U0001F1E8\U0001F1F3", 4, 4},
        WidthCase{"CombiningAccent", "e\u0301", 1, 1},
        // Zero-width beats wide: a combining kana mark is W in the width data.
        WidthCase{"CombiningKanaMark", "\u304b\u3099", 2, 2},
        WidthCase{"ZeroWidthJoinerSequence", "\U0001F468\u200d\U0001F469", 4, 4},
        WidthCase{"C1Control", "\u0085", 0, 0}, WidthCase{"LineSeparator", "\u2028", 0, 0},
        WidthCase{"ColouredWord", "\x1b[31mUSD\x1b[0m", 3, 3},
        WidthCase{"OscHyperlink", "\x1b]8;;http://x\x07link\x1b]8;;\x1b\\", 4, 4},
        // An ESC that starts no known sequence stays and counts 0; what follows counts.
        WidthCase{"LoneEscape", "\x1bXab", 3, 3},
        WidthCase{"OscCutByLineFeed", "\x1b]0;t\nab\x07", 6, 6},
        WidthCase{"InvalidBytesAreReplacement", "a\xff\xfe", 3, 3},
        WidthCase{"TruncatedSequence", "\xe4\xb8", 2, 2},
        WidthCase{"Surrogate", "\xed\xa0\x80", 3, 3}, WidthCase{"FullwidthLatin", "\uff21", 2, 2},
        WidthCase{"HalfwidthKatakana", "\uff76", 1, 1},
        WidthCase{"PlaneTwoUnassigned", "\U0002FFFD", 2, 2},
        WidthCase{"VariationSelectorSupplement", "\U000E0100", 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WidthTest, NarrowBoxFlagMakesBoxDrawingNarrowOnly) {
  EXPECT_EQ(stringWidth("\u2500\u257f", kEastAsianModern), 2);
  EXPECT_EQ(stringWidth("\u2580", kEastAsianModern), 2);  // past the box-drawing block
  EXPECT_EQ(stringWidth("\u00b7", kEastAsianModern), 2);
}

TEST(WidthTest, CachedMeasureAgreesWithDirectOne) {
  const Measure& m = processMeasure();
  for (const std::string s : {"USD", "美元", "a", "\t", "\x1b[1mx\x1b[0m", "\u00b7\u00b7", ""}) {
    SCOPED_TRACE(s);
    const int direct = stringWidth(s, m);
    EXPECT_EQ(Width(s), direct);
    EXPECT_EQ(Width(s), direct);  // now from the cache
  }
}

TEST(WidthTest, CacheSurvivesEvictionAndThreads) {
  // More distinct texts than the cache holds, measured from two threads at once.
  std::atomic<int> wrong{0};
  auto work = [&wrong](int seed) {
    for (int i = 0; i < 20000; ++i) {
      const int k = (i * 7 + seed) % 9000;
      const std::string s = "中" + std::to_string(k);
      if (Width(s) != 2 + static_cast<int>(std::to_string(k).size())) ++wrong;
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

struct Sample {
  char32_t cp;
  int narrow;
  int east_asian;
  int cls;
  bool space;
  char32_t upper;
};

constexpr Sample kSamples[] = {
#include "unicode_sample.gen.inc"
};

// The sample was computed by the generator straight from the data, without these tables.
TEST(UnicodeTablesTest, AgreeWithDataOnSample) {
  ASSERT_GT(std::size(kSamples), 300u);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<uint32_t>(s.cp));
    EXPECT_EQ(codePointWidth(s.cp, kNarrow), s.narrow);
    EXPECT_EQ(codePointWidth(s.cp, kEastAsian), s.east_asian);
    EXPECT_EQ(unicode::IsLower(s.cp), s.cls == 1);
    EXPECT_EQ(unicode::IsUpper(s.cp), s.cls == 2);
    EXPECT_EQ(unicode::IsDigit(s.cp), s.cls == 3);
    EXPECT_EQ(unicode::IsSpace(s.cp), s.space);
    EXPECT_EQ(unicode::ToUpper(s.cp), s.upper);
  }
}

struct TruncateCase {
  const char* name;
  std::string text;
  int n;
  std::string want;
};

void PrintTo(const TruncateCase& c, std::ostream* os) { *os << c.name; }

class TruncateTest : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateTest, Cuts) {
  const TruncateCase& c = GetParam();
  EXPECT_EQ(truncateWith(c.text, c.n, "", kNarrow), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TruncateTest,
    ::testing::Values(
        TruncateCase{"AsciiToFour", "abcdef", 4, "abcd"},
        TruncateCase{"HanDoesNotSplit", "中文字", 5, "中文"},
        TruncateCase{"ZeroIsEmpty", "abc", 0, ""}, TruncateCase{"NegativeIsEmpty", "abc", -3, ""},
        TruncateCase{"FitsUnchanged", "abc", 3, "abc"},
        TruncateCase{"ZeroWidthUnchanged", "\u0301", 0, ""},
        TruncateCase{"ZeroWidthTextKept", "\u200b", 2, "\u200b"},
        TruncateCase{"FitsWithEscapeGetsReset", "\x1b[31mab", 5, "\x1b[31mab\x1b[0m"},
        TruncateCase{"FitsWithResetNotDoubled", "\x1b[31mab\x1b[0m", 5, "\x1b[31mab\x1b[0m"},
        TruncateCase{"CutKeepsSequencesAndResets", "\x1b[31mabcdef\x1b[0m", 3,
                     "\x1b[31mabc\x1b[0m"},
        // Sequences cost nothing, so one right after the last cell that fits is still copied.
        TruncateCase{"SequenceAtCutIsCopied", "ab\x1b[1mcd", 2, "ab\x1b[1m\x1b[0m"},
        TruncateCase{"UnknownEscapeDroppedToNextEsc", "a\x1bXYZ\x1b[1mbcdef", 3,
                     "a\x1b[1mbc\x1b[0m"},
        TruncateCase{"UnfinishedSequenceAtEnd", "abcd\x1b[3", 3, "abc"},
        TruncateCase{"CombiningMarkStaysWithLetter", "e\u0301fg", 1, "e\u0301"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TruncateTest, MarkerTakesItsRoom) {
  EXPECT_EQ(truncateWith("abcdef", 4, "…", kNarrow), "abc…");
  EXPECT_EQ(truncateWith("中文字", 4, "…", kNarrow), "中…");
  EXPECT_EQ(truncateWith("abc", 3, "…", kNarrow), "abc");
  EXPECT_EQ(Truncate("abcdef", 4, {"."}), "abc.");
}

}  // namespace
}  // namespace fxq::table
