#include "unicode/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "tests/unicode/unicode_sample.h"

namespace fxq::unicode {
namespace {

struct Folding {
  std::uint32_t from;
  std::uint32_t to;
};
constexpr Folding kFoldings[] = {
#include "tests/unicode/case_folding.gen.inc"
};

constexpr char32_t kLast = 0x10FFFF;

// Every code point, against the data: folded by its simple folding, or left as it is.
TEST(UnicodeTest, SimpleFoldOverTheWholeCodeSpace) {
  std::size_t next = 0, mismatches = 0;
  for (char32_t cp = 0; cp <= kLast; ++cp) {
    char32_t expected = cp;
    if (next < std::size(kFoldings) && kFoldings[next].from == cp) expected = kFoldings[next++].to;
    if (SimpleFold(cp) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(cp);
    }
  }
  EXPECT_EQ(next, std::size(kFoldings));
  EXPECT_EQ(mismatches, 0u);
}

// Known answers, so that data that went wrong as a whole (both files alike) is caught too.
TEST(UnicodeTest, KnownCodePoints) {
  struct Case {
    char32_t cp;
    char32_t fold;
    bool printable;
  };
  constexpr Case kCases[] = {
      {U'A', U'a', true},        {U'z', U'z', true},        {U' ', U' ', true},
      {0x7F, 0x7F, false},       {0xA0, 0xA0, false},       {0xAD, 0xAD, false},   // Zs, Cf
      {0x17F, U's', true},       {0x212A, U'k', true},      {0x3A3, 0x3C3, true},  // long s, K, Σ
      {0x3C2, 0x3C3, true},      {0x1E9E, 0xDF, true},      {0x130, 0x130, true},  // ς, ẞ, İ (F)
      {0x10400, 0x10428, true},  {0x4E2D, 0x4E2D, true},    {0x301, 0x301, true},
      {0x8E2, 0x8E2, false},     {0x110BD, 0x110BD, false}, {0x1BCA0, 0x1BCA0, false},
      {0x1D173, 0x1D173, false}, {0x200B, 0x200B, false},   {0x2028, 0x2028, false},
      {0x378, 0x378, false},     {0xFDD0, 0xFDD0, false},   {0xE0000, 0xE0000, false},
      {0xD800, 0xD800, false},   {0xE000, 0xE000, false},   {0x10FFFF, 0x10FFFF, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<std::uint32_t>(c.cp));
    EXPECT_EQ(SimpleFold(c.cp), c.fold);
    EXPECT_EQ(IsPrintable(c.cp), c.printable);
  }
}

// The sample was computed by the generator straight from the data, without these tables.
TEST(UnicodeTest, LetterClassesSpaceAndUpperCaseAgreeWithDataOnSample) {
  ASSERT_GT(std::size(test::kUnicodeSamples), 300u);
  for (const test::UnicodeSample& s : test::kUnicodeSamples) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<std::uint32_t>(s.cp));
    EXPECT_EQ(IsLower(s.cp), s.cls == 1);
    EXPECT_EQ(IsUpper(s.cp), s.cls == 2);
    EXPECT_EQ(IsDigit(s.cp), s.cls == 3);
    EXPECT_EQ(IsSpace(s.cp), s.space);
    EXPECT_EQ(ToUpper(s.cp), s.upper);
  }
}

}  // namespace
}  // namespace fxq::unicode
