// A syntax message names the first character that cannot stand where it is (not the token it
// starts, nor the text after it) and what was expected there, and its column points at it.

#include <gtest/gtest.h>

#include <string>

#include "quotes/decode.h"

namespace fxq::quotes {
namespace {

// Feeds malformed JSON bodies to DecodeLatestBody and compares each full error message with a
// table entry. Offset then turns the line and column of that expected message back into a position
// in the body, so the table's own numbers are checked against the text they describe.
struct SyntaxCase {
  const char* name;
  std::string body;
  std::string message;  // after "parse error at "
};

// The line and column a message gives, as an offset into `body`.
std::size_t Offset(const std::string& body, const std::string& message) {
  // stoul stops at the first non-digit, so the comma after the line number, like the colon after
  // the column, ends the parse.
  const std::size_t line = std::stoul(message.substr(message.find("line ") + 5));
  const std::size_t column = std::stoul(message.substr(message.find("column ") + 7));
  std::size_t at = 0;
  for (std::size_t l = 1; l < line; ++l) at = body.find('\n', at) + 1;
  // Columns count from 1 and are taken as bytes, which holds here because each body is plain ASCII
  // before the offending character.
  return at + column - 1;
}

TEST(JsonSyntaxTest, TheOffendingCharacterIsNamedWhereItStands) {
  // In "[-01]" the number -0 is already complete, so the error falls on the '1' at column 4, where
  // only a comma or bracket could follow.
  const SyntaxCase cases[] = {
      {"LeadingZero", "[-01]",
       "line 1, column 4: syntax error while parsing array - unexpected '1'; expected ',' or "
       "']'"},
      {"LeadingZeroInObject", R"({"a":01})",
       "line 1, column 7: syntax error while parsing object - unexpected '1'; expected ',' or "
       "'}'"},
      {"LiteralAfterElement", "[1 true]",
       "line 1, column 4: syntax error while parsing array - unexpected 't'; expected ',' or "
       "']'"},
      {"NumberAfterElement", "[1 2]",
       "line 1, column 4: syntax error while parsing array - unexpected '2'; expected ',' or "
       "']'"},
      {"StringAfterElement", R"(["a" "b"])",
       "line 1, column 6: syntax error while parsing array - unexpected '\"'; expected ',' or "
       "']'"},
      {"NumberForColon", R"({"a" 1})",
       "line 1, column 6: syntax error while parsing object separator - unexpected '1'; "
       "expected ':'"},
      {"NumberAsKey", "{1:2}",
       "line 1, column 2: syntax error while parsing object key - unexpected '1'; expected "
       "string literal or '}'"},
      {"NullAsKey", R"({"a":1,null:2})",
       "line 1, column 8: syntax error while parsing object key - unexpected 'n'; expected "
       "string literal"},
      {"TextAfterTheValue", R"({"a":1} x)",
       "line 1, column 9: syntax error while parsing value - unexpected 'x'; expected end of "
       "input"},
      {"LiteralAfterTheValue", "{}\nfalse",
       "line 2, column 1: syntax error while parsing value - unexpected 'f'; expected end of "
       "input"},
      {"CutLiteralAfterElement", R"({"zz":[1 tru]})",
       "line 1, column 10: syntax error while parsing array - unexpected 't'; expected ',' or "
       "']'"},
      {"WordAfterNumber", "[-123.123foo]",
       "line 1, column 10: syntax error while parsing array - unexpected 'f'; expected ',' or "
       "']'"},
      {"LetterAfterExponent", "[1e5x]",
       "line 1, column 5: syntax error while parsing array - unexpected 'x'; expected ',' or "
       "']'"},
      {"NonAsciiAfterValue", "{}\xC3\xA9",
       "line 1, column 3: syntax error while parsing value - unexpected '<U+00E9>'; expected "
       "end of input"},
      {"BadByteAfterValue", "[1\xFF]",
       "line 1, column 3: syntax error while parsing array - unexpected '<0xFF>'; expected ',' "
       "or ']'"},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GetLatestBody> r = DecodeLatestBody(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::kDecoding);
    EXPECT_EQ(r.error().Message(), "parse error at " + c.message);
    // The column points at the character the message names.
    const std::size_t at = Offset(c.body, c.message);
    // Fatal, because the index is used to read the body below.
    ASSERT_LT(at, c.body.size());
    // 12 is the length of the searched text including its opening quote, so this indexes the named
    // character itself.
    const std::size_t quote = c.message.find("unexpected '") + 12;
    // Non-ASCII characters and invalid bytes are spelled out, as in <U+00E9> or <0xFF>, so there
    // is no single character to compare and only the range check above applies.
    if (c.message[quote] != '<') {
      EXPECT_EQ(c.body[at], c.message[quote]);
    }
  }
}

}  // namespace
}  // namespace fxq::quotes
