/*
 * Checks how a bad option value is shown in the error message. Quote is first tried on chosen
 * values, then on every code point that has a UTF-8 form, with the expected result derived from a
 * table of Unicode general categories. A last test sends such a value through ParseOptions to see
 * the quoted form inside the full message.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "base/writer.h"

namespace fxq::app {
namespace {

// Encodes one code point by the UTF-8 bit layout: U+20AC gives 0xE2 0x82 0xAC. Surrogates aren't
// refused here, so the caller has to skip them.
std::string Utf8(char32_t cp) {
  std::string out;
  auto put = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
  const auto c = static_cast<std::uint32_t>(cp);
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    // Shifts bind tighter than & and |, and the comma operator fixes the order in which the bytes
    // are added.
    put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

// The value of a bad -author=... as the message shows it.
TEST(QuoteTest, EscapesWhatIsNotPrintable) {
  struct Case {
    const char* name;
    std::string value;
    std::string quoted;
  };
  const Case cases[] = {
      {"AsciiBlankAndText", "a b~", R"("a b~")"},
      {"QuotesAndBackslashes", "\"\\", R"("\"\\")"},
      {"ControlShortForms", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"OtherControls", "\x01\x1B\x7F", R"("\x01\x1b\x7f")"},
      {"C1Control", "\u0085", R"("\u0085")"},
      {"LettersMarksSymbols", "美é€😀\u0301", "\"美é€😀\u0301\""},
      {"NoBreakSpace", "\u00A0", R"("\u00a0")"},
      {"IdeographicSpace", "\u3000", R"("\u3000")"},
      {"LineSeparator", "\u2028", R"("\u2028")"},
      {"SoftHyphen", "\u00AD", R"("\u00ad")"},
      {"ZeroWidthSpace", "\u200B", R"("\u200b")"},
      {"FormatArabic", "\u08E2", R"("\u08e2")"},
      {"FormatKaithi", "\U000110BD", R"("\U000110bd")"},
      {"FormatDuployan", "\U0001BCA0", R"("\U0001bca0")"},
      {"FormatMusical", "\U0001D173", R"("\U0001d173")"},
      {"Unassigned", "\u0378", R"("\u0378")"},
      {"Noncharacter", "\uFDD0", R"("\ufdd0")"},
      {"UnassignedTagPlane", "\U000E0000", R"("\U000e0000")"},
      {"PrivateUse", "\uE000\U000F0000", R"("\ue000\U000f0000")"},
      {"InvalidBytes", "\xFF\xED\xA0\x80", R"("\xff\xed\xa0\x80")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quote(c.value), c.quoted);
  }
}

// A run reaches from `first` to just before the next entry's `first`, so the entries must be in
// ascending order.
struct CategoryRun {
  std::uint32_t first;
  std::string_view category;
};
// The general category of every code point, straight from the Unicode data.
constexpr CategoryRun kCategories[] = {
#include "tests/unicode/general_category.gen.inc"
};

// Every code point once: shown as it is exactly when it is a letter, mark, number, punctuation
// or symbol, or the ASCII blank (quotes and backslashes aside); escaped in ASCII otherwise.
TEST(QuoteTest, WholeCodeSpaceByGeneralCategory) {
  // `run` only moves forward, as code points and table both ascend, so the table is walked once
  // for the whole code space.
  std::size_t run = 0, mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    while (run + 1 < std::size(kCategories) && kCategories[run + 1].first <= cp) ++run;
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // no UTF-8 form
    const std::string_view category = kCategories[run].category;
    // The first letter of a category names its major class. Separators (Z) and others (C) are left
    // out, hence the ASCII blank is admitted by value.
    const bool printable =
        cp == U' ' || std::string_view("LMNPS").find(category[0]) != std::string_view::npos;
    const std::string text = Utf8(cp);
    const std::string quoted = Quote(text);
    bool ok = false;
    if (printable && cp != U'"' && cp != U'\\') {
      ok = quoted == '"' + text + '"';
    } else {
      // The shortest escape, such as \n, makes four characters with its quotes. The loop then
      // demands visible ASCII throughout, which rules out a raw character slipping through.
      ok = quoted.size() > 3 && quoted[1] == '\\';
      for (const char ch : quoted) ok = ok && ch > 0x20 && ch < 0x7F;
    }
    // All mismatches are counted, but only the first ten are printed, so a broad failure doesn't
    // flood the log.
    if (!ok && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(cp) << " (" << category
                    << ") quoted as " << quoted;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// The value starts with "1", an accepted boolean in itself, yet the invisible character after it
// must cause an error and show up in the message.
TEST(ParseOptionsTest, BadValueMessageEscapesFormatCharacter) {
  Options options;
  StringWriter err;
  EXPECT_EQ(ParseOptions({"fxquote", "-author=1\u08E2"}, options, err), ParseOutcome::kError);
  EXPECT_EQ(err.str(),
            "invalid boolean value \"1\\u08e2\" for -author: parse error\n" + UsageText("fxquote"));
}

}  // namespace
}  // namespace fxq::app
