#include "table/width.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "table/internal/measure.h"
#include "tests/unicode/unicode_sample.h"

namespace fxq::table {
namespace {

using internal::codePointWidth;
using internal::EscapeScanner;
using internal::Measure;
using internal::processMeasure;
using internal::stringWidth;
using internal::stripEscapes;
using internal::truncateWith;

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

// The measure takes common texts in place and hands the rest to a per-code-point lookup; both
// must agree, one code point at a time and in texts that break sequences on purpose.
int codePointSum(std::string_view s, const Measure& m) {
  int total = 0;
  while (!s.empty()) {
    const utf8::Decoded d = utf8::Decode(s);
    if (s[0] != '\x1b') total += codePointWidth(d.cp, m);
    s.remove_prefix(d.len);
  }
  return total;
}

TEST(WidthTest, EveryCodePointMeasuresAsItsOwnWidth) {
  for (const Measure& m : {kNarrow, kEastAsian, kEastAsianModern}) {
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 61) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      std::string s;
      utf8::Append(s, cp);
      s += "a";  // a byte after it, so that no sequence ends the text
      ASSERT_EQ(stringWidth(s, m), codePointWidth(cp, m) + 1) << std::hex << "U+" << +cp;
    }
  }
}

TEST(WidthTest, BrokenSequencesMeasureAsTheDecoderSplitsThem) {
  // Bytes that start, continue or break three-byte sequences at their limits.
  const unsigned char alphabet[] = {'a',  '\t', 0x1f, 0x7f, 0x80, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                    0xe0, 0xe3, 0xe4, 0xed, 0xef, 0xf0, 0xf4, 0xff, 0x81, 0xb8};
  std::mt19937 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    std::string s(rng() % 10, '\0');
    for (char& c : s) c = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
    for (const Measure& m : {kNarrow, kEastAsian, kEastAsianModern}) {
      ASSERT_EQ(stringWidth(s, m), codePointSum(s, m)) << ::testing::PrintToString(s);
    }
  }
}

TEST(WidthTest, PublicMeasureAgreesWithDirectOne) {
  const Measure m = processMeasure();
  for (const std::string s : {"USD", "美元", "a", "\t", "\x1b[1mx\x1b[0m", "\u00b7\u00b7", ""}) {
    SCOPED_TRACE(s);
    const int direct = stringWidth(s, m);
    EXPECT_EQ(Width(s), direct);
  }
}

// The library never looks at the process itself: what the program installs decides, and
// until then ambiguous characters take one cell.
TEST(WidthTest, InstalledEnvironmentDecides) {
  ::setenv("RUNEWIDTH_EASTASIAN", "1", 1);
  EXPECT_EQ(Width("\u00b7\u2500"), 2);
  InstallMeasureEnvironment({.east_asian = true, .narrow_box = false, .tab_width = {}});
  EXPECT_EQ(Width("\u00b7\u2500"), 4);
  InstallMeasureEnvironment({.east_asian = true, .narrow_box = true, .tab_width = {}});
  EXPECT_EQ(Width("\u00b7\u2500"), 3);
  InstallMeasureEnvironment({});
  EXPECT_EQ(Width("\u00b7\u2500"), 2);
  ::unsetenv("RUNEWIDTH_EASTASIAN");
}

TEST(WidthTest, MeasuredFromSeveralThreads) {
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

// The sample was computed by the generator straight from the data, without these tables.
TEST(WidthTest, AgreesWithDataOnSample) {
  ASSERT_GT(std::size(test::kUnicodeSamples), 300u);
  for (const test::UnicodeSample& s : test::kUnicodeSamples) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<uint32_t>(s.cp));
    EXPECT_EQ(codePointWidth(s.cp, kNarrow), s.narrow);
    EXPECT_EQ(codePointWidth(s.cp, kEastAsian), s.east_asian);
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
        TruncateCase{"CombiningMarkStaysWithLetter", "e\u0301fg", 1, "e\u0301"},
        // One byte counts one cell, so a lone ESC fits, and ends inside an unfinished sequence.
        TruncateCase{"LoneEscFitsAndIsReset", "\x1b", 5, "\x1b\x1b[0m"},
        TruncateCase{"LoneControlByteFits", "\a", 1, "\a"}),
    [](const auto& p) { return std::string(p.param.name); });

// Escape sequences: OSC ends at the first BEL or ESC "\" before a line feed, and sequences are
// matched left to right without overlap, so an unterminated OSC leaves its ESC and text in place.
struct EscapeCase {
  const char* name;
  std::string text;
  std::string stripped;
  int width;        // of the text
  int n;            // cut to this width...
  std::string cut;  // ...gives this
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, StripMeasureCut) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(stripEscapes(c.text), c.stripped);
  EXPECT_EQ(stringWidth(c.text, kNarrow), c.width);
  EXPECT_EQ(truncateWith(c.text, c.n, "", kNarrow), c.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EscapeTest,
    ::testing::Values(
        EscapeCase{"OscEndsAtBel", "\x1b]0;title\aabc", "abc", 3, 2, "\x1b]0;title\aab\x1b[0m"},
        EscapeCase{"OscEndsAtStringTerminator", "ab\x1b]8;;u\x1b\\cd", "abcd", 4, 3,
                   "ab\x1b]8;;u\x1b\\c\x1b[0m"},
        EscapeCase{"OscEndsAtFirstTerminator", "\x1b]a\ab\a", "b\a", 1, 1, "\x1b]a\ab\a\x1b[0m"},
        // The inner ESC "]" is part of the outer sequence, not a sequence of its own.
        EscapeCase{"InnerOscSwallowed", "\x1b]a\x1b]b\acd", "cd", 2, 1, "\x1b]a\x1b]b\ac\x1b[0m"},
        // A cut drops what follows an ESC that starts no sequence, up to the next ESC.
        EscapeCase{"OscCutByLineFeed", "\x1b]0;t\nab\a", "\x1b]0;t\nab\a", 6, 3, ""},
        EscapeCase{"SeveralUnterminated", "\x1b]\x1b]\x1b]ab", "\x1b]\x1b]\x1b]ab", 5, 2, ""},
        // Past the line feed that stopped the first ones, an OSC can end again.
        EscapeCase{"UnterminatedThenTerminatedAfterLineFeed", "\x1b]a\x1b]b\nx\x1b]c\az",
                   "\x1b]a\x1b]b\nxz", 6, 1, "\x1b]c\az\x1b[0m"},
        EscapeCase{"CsiInsideUnterminatedOsc", "\x1b]x\x1b[1mab", "\x1b]xab", 4, 1,
                   "\x1b[1ma\x1b[0m"},
        EscapeCase{"MixedInARow", "\x1b[31m\x1b]8;;u\a\x1b[0mab\x1b]2;t\x1b\\", "ab", 2, 1,
                   "\x1b[31m\x1b]8;;u\a\x1b[0ma\x1b[0m"},
        EscapeCase{"CsiWithoutFinalByte", "\x1b[12", "\x1b[12", 3, 2, ""},
        EscapeCase{"CsiIntermediateAndFinal", "a\x1b[1 qb", "ab", 2, 1, "a\x1b[1 q\x1b[0m"}),
    [](const auto& p) { return std::string(p.param.name); });

// The plain scan from one ESC, as the rule reads, for comparison with the remembering scanner.
size_t plainEscapeLength(std::string_view s) {
  if (s.size() < 2 || s[0] != '\x1b') return 0;
  size_t i = 2;
  if (s[1] == '[') {
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    return i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E ? i + 1 : 0;
  }
  if (s[1] == ']') {
    for (; i < s.size() && s[i] != '\n'; ++i) {
      if (s[i] == '\a') return i + 1;
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
    }
  }
  return 0;
}

std::string plainStrip(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t len = plainEscapeLength(s.substr(i));
    if (len > 0) {
      i += len;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Every text of up to six bytes over the bytes that matter to the rule.
TEST(EscapeScannerTest, AgreesWithPlainScanOnAllShortTexts) {
  constexpr std::string_view kAlphabet = "\x1b][\a\\\n1m";
  std::string s;
  int mismatches = 0;
  auto check = [&] {
    if (stripEscapes(s) != plainStrip(s)) ++mismatches;
    EscapeScanner scan(s);  // asked at every position, as a walk that skips nothing
    for (size_t i = 0; i < s.size(); ++i) {
      if (scan.LengthAt(i) != plainEscapeLength(std::string_view(s).substr(i))) ++mismatches;
    }
  };
  auto grow = [&](auto&& self, size_t len) -> void {
    check();
    if (len == 6) return;
    for (const char c : kAlphabet) {
      s.push_back(c);
      self(self, len + 1);
      s.pop_back();
    }
  };
  grow(grow, 0);
  EXPECT_EQ(mismatches, 0);
}

// Texts that rescan from every ESC cost the square of their length; the scanner looks at each
// byte at most twice, whatever the text.
TEST(EscapeScannerTest, ExaminesEachByteAtMostTwice) {
  constexpr size_t kRepeat = 1 << 19;  // 1 MiB of two-byte pieces
  auto repeat = [](std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const struct {
    const char* name;
    std::string text;
  } kTexts[] = {
      {"UnterminatedOsc", repeat("\x1b]", kRepeat)},
      {"UnterminatedCsi", repeat("\x1b[", kRepeat)},
      {"OscThenCsi", repeat("\x1b]", kRepeat / 2) + repeat("\x1b[", kRepeat / 2)},
      {"OscAndCsiAlternating", repeat("\x1b]\x1b[1", kRepeat / 2)},
      {"OscLinesOfTwoHundred", repeat(repeat("\x1b]", 100) + "\n", kRepeat / 100)},
  };
  for (const auto& t : kTexts) {
    SCOPED_TRACE(t.name);
    EscapeScanner scan(t.text);
    for (size_t i = 0; i < t.text.size(); ++i) {
      if (t.text[i] == '\x1b') (void)scan.LengthAt(i);
    }
    EXPECT_LE(scan.Examined(), 2 * t.text.size());
  }
}

// A megabyte of ESC "]" without terminator through the public measure and cut: each ESC stays,
// each "]" counts one cell, and the cut finds nothing to keep before the last unended sequence.
TEST(EscapeScannerTest, MegabyteOfUnterminatedOsc) {
  std::string text;
  for (int i = 0; i < (1 << 19); ++i) text += "\x1b]";
  EXPECT_EQ(Width(text), 1 << 19);
  EXPECT_EQ(stripEscapes(text), text);
  EXPECT_EQ(Truncate(text, 80), "");
  text += "\x07";  // now the first ESC "]" runs to the end
  EXPECT_EQ(Width(text), 0);
  EXPECT_EQ(Truncate(text + "ab", 1), text + "a\x1b[0m");
}

TEST(TruncateTest, MarkerTakesItsRoom) {
  EXPECT_EQ(truncateWith("abcdef", 4, "…", kNarrow), "abc…");
  EXPECT_EQ(truncateWith("中文字", 4, "…", kNarrow), "中…");
  EXPECT_EQ(truncateWith("abc", 3, "…", kNarrow), "abc");
  EXPECT_EQ(Truncate("abcdef", 4, {"."}), "abc.");
}

}  // namespace
}  // namespace fxq::table
