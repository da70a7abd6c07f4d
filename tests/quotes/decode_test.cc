/*
 * These tests hand reply texts to DecodeLatestBody and check the Result it returns: either a
 * GetLatestBody with its code, message and records, or an error whose text is compared. A
 * parameterized table covers a broad range of replies by record count or by a piece of the
 * message, and the single tests then look at exact field texts, whole messages, cut replies,
 * extreme nesting and storage size. A recurring rule is that the reply is decoded whole or refused
 * whole, so one bad byte under an ignored key fails it. The tests share no state, since each
 * builds its own input and Result.
 */
#include "quotes/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace fxq::quotes {
namespace {

// One row of the table. The error text decides which half of the test runs: when it is empty the
// code and record count are compared, otherwise they are not looked at.
struct DecodeCase {
  // Becomes the last part of the test's name through the lambda that ends the table, so it must be
  // unique among the rows and made of letters and digits, as GoogleTest demands.
  const char* name;
  std::string body;
  std::string error;  // substring of the expected error; empty for success
  // The defaults let a row for a failing reply stop after its error text. A success row that
  // leaves them out would claim code 0 and no records.
  std::int32_t code = 0;
  std::size_t records = 0;
  // GoogleTest finds this function by argument-dependent lookup and uses it to print the
  // parameter. The short name keeps control characters and ill-formed bytes from the body out of
  // the test output.
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// Checks one row. A failure must be of kind kDecoding as well as carry the expected text, so an
// error of another kind does not pass by its wording alone.
TEST_P(DecodeTest, DecodesOrFailsWhole) {
  const DecodeCase& c = GetParam();
  Result<GetLatestBody> r = DecodeLatestBody(c.body);
  if (c.error.empty()) {
    // ASSERT rather than EXPECT, because the lines below read value(), which a failed Result does
    // not have. The streamed error() is evaluated only when the assertion fails, so it is not
    // called on a success.
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r.value().Code, c.code);
    // Null entries count as records too: {"data":[null]} must give 1, the same as {"data":[{}]},
    // while a null in place of the whole array gives 0.
    EXPECT_EQ(r.value().Data.size(), c.records);
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::kDecoding);
    // Looks for a piece of the message, so a row can pin just the part it is about, such as
    // "column 2" or "out of range". The complete wording is compared in EverySyntaxMessage.
    EXPECT_NE(r.error().Message().find(c.error), std::string::npos) << r.error().Message();
  }
}

// Bodies with a NUL are built with an explicit length, because converting a plain literal stops at
// the first NUL: {"code":0} is 10 bytes and the NUL makes 11. The number rows sit on the edges of
// a 32-bit code: -2147483648 is accepted, while 2147483648 and -2147483649 are each one step
// outside. 1e2 is refused although it equals 100, so the written form matters as well as the
// value. In {"x":01} the 0 is already a complete number, so the error falls on the 1 in column 7.
INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeTest,
    testing::Values(
        DecodeCase{"TwoRecords", R"({"code":0,"data":[{"currencyENName":"USD"},{}]})", "", 0, 2},
        DecodeCase{"EmptyData", R"({"code":0,"data":[]})", "", 0, 0},
        DecodeCase{"NullData", R"({"code":0,"data":null})", "", 0, 0},
        DecodeCase{"NoData", R"({"code":0})", "", 0, 0},
        DecodeCase{"NoCodeMeansZero", R"({"data":[{}]})", "", 0, 1},
        DecodeCase{"NullTopLevel", "null", "", 0, 0},
        DecodeCase{"WhiteSpaceAround", " \n\t{\"code\":3}\r\n ", "", 3, 0},
        DecodeCase{"NegativeCode", R"({"code":-1})", "", -1, 0},
        DecodeCase{"Int32Limits", R"({"code":-2147483648})", "", INT32_MIN, 0},
        DecodeCase{"OtherCaseKeys", R"({"Code":7,"DATA":[{}]})", "", 7, 1},
        DecodeCase{"UnknownKeysIgnored", R"({"code":0,"extra":{"x":[1,2]},"data":[{"foo":1}]})", "",
                   0, 1},
        DecodeCase{"NullRecord", R"({"data":[null]})", "", 0, 1},
        DecodeCase{"Empty", "", "unexpected end of input"},
        DecodeCase{"Html", "<html><body>busy</body></html>", "unexpected '<'"},
        DecodeCase{"TrailingText", R"({"code":0} x)", "expected end of input"},
        DecodeCase{"TwoValues", R"({"code":0}{"code":0})", "expected end of input"},
        DecodeCase{"ArrayTopLevel", "[]", "cannot decode JSON array into GetLatestBody"},
        DecodeCase{"StringTopLevel", R"("ok")", "cannot decode JSON string into GetLatestBody"},
        DecodeCase{"RateAsNumber", R"({"data":[{"foreignBuy":711.2}]})",
                   "JSON number into GetLatestData.ForeignBuy of type string"},
        DecodeCase{"CodeFraction", R"({"code":1.5})", "GetLatestBody.Code"},
        DecodeCase{"CodeExponent", R"({"code":1e2})", "not a whole number"},
        DecodeCase{"CodeString", R"({"code":"0"})", "JSON string into GetLatestBody.Code"},
        DecodeCase{"CodeTooLarge", R"({"code":2147483648})", "out of range"},
        DecodeCase{"CodeTooSmall", R"({"code":-2147483649})", "out of range"},
        DecodeCase{"DataObject", R"({"data":{}})", "JSON object into GetLatestBody.Data"},
        DecodeCase{"RecordString", R"({"data":["x"]})", "JSON string into GetLatestBody.Data"},
        DecodeCase{"MessageNumber", R"({"message":1})", "GetLatestBody.Message"},
        DecodeCase{"LateBadValue", R"({"data":[{},{"cashSell":true}]})", "CashSell"},
        DecodeCase{"BooleanTopLevel", "true", "cannot decode JSON boolean into GetLatestBody"},
        DecodeCase{"EntryArray", R"({"data":[[]]})",
                   "JSON array into GetLatestBody.Data of type GetLatestData"},
        DecodeCase{"ObjectInField", R"({"data":[{"cashBuy":{"a":[1]}}]})",
                   "JSON object into GetLatestData.CashBuy of type string"},
        // Only JSON white space may surround the value: no byte order mark, no NUL, no text.
        DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF{\"code\":0}", "unexpected '<U+FEFF>'"},
        DecodeCase{"ByteOrderMarkAfterSpace", " \xEF\xBB\xBF{}", "column 2"},
        DecodeCase{"NulAfterValue", std::string("{\"code\":0}\0", 11),
                   "unexpected '<U+0000>'; expected end of input"},
        DecodeCase{"NulThenValue", std::string("{}\0{}", 5), "expected end of input"},
        DecodeCase{"NulInObject", std::string("{\0}", 3), "'<U+0000>'; expected string literal"},
        DecodeCase{"TextAfterSpace", "{}\n\t x", "line 2, column 3"},
        DecodeCase{"FormFeedIsNoSpace", "\f{}", "<U+000C>"},
        // Every string is checked, also under keys that are ignored.
        DecodeCase{"BadByteInMessage", "{\"message\":\"\xFF\"}", "ill-formed UTF-8 byte"},
        DecodeCase{"OverlongIgnored", "{\"x\":\"\xC0\xAF\"}", "ill-formed UTF-8 byte"},
        DecodeCase{"SurrogateBytesIgnored", "{\"x\":[\"\xED\xA0\x80\"]}", "ill-formed UTF-8"},
        DecodeCase{"BeyondUnicodeIgnored", "{\"x\":\"\xF4\x90\x80\x80\"}", "ill-formed UTF-8"},
        DecodeCase{"CutSequenceIgnored", "{\"x\":\"\xE4\xB8\"}", "ill-formed UTF-8"},
        DecodeCase{"BadByteInIgnoredKey", "{\"x\":{\"\xFF\":1}}", "ill-formed UTF-8"},
        DecodeCase{"LoneSurrogateEscapeIgnored", R"({"x":"\ud800","data":[{}]})", "", 0, 1},
        DecodeCase{"LoneSurrogateEscapeInIgnoredKey", R"({"\udc00":1,"code":2})", "", 2, 0},
        DecodeCase{"PairAfterLoneSurrogateStillChecked", R"({"x":"\ud800\u12"})",
                   "'\\u' must be followed by 4 hex digits"},
        DecodeCase{"TabInString", "{\"x\":\"a\tb\"}", "U+0009 (HT) must be escaped"},
        DecodeCase{"UnclosedString", R"({"message":"abc)", "unexpected end of input"},
        // Keys apply in order; every occurrence must have the right type; the last one wins.
        DecodeCase{"WrongDataThenRight", R"({"code":0,"data":5,"data":[{}]})",
                   "cannot decode JSON number into GetLatestBody.Data of type []GetLatestData"},
        DecodeCase{"WrongCodeThenRight", R"({"code":"x","code":0})", "GetLatestBody.Code"},
        DecodeCase{"RightMessageThenWrong", R"({"message":"a","MESSAGE":5})",
                   "GetLatestBody.Message"},
        DecodeCase{"WrongFieldInReplacedData", R"({"data":[{"cashBuy":1}],"data":[]})",
                   "GetLatestData.CashBuy"},
        DecodeCase{"LastCodeWins", R"({"code":0,"Code":1,"code":0,"data":[{}]})", "", 0, 1},
        DecodeCase{"LastCodeOtherCase", R"({"code":0,"CODE":5})", "", 5, 0},
        DecodeCase{"NullCodeLast", R"({"code":5,"code":null})", "", 0, 0},
        DecodeCase{"LastDataWins", R"({"data":[{}],"DATA":null,"data":[{},{}]})", "", 0, 2},
        DecodeCase{"NullDataLast", R"({"data":[{},{}],"data":null})", "", 0, 0},
        DecodeCase{"ShorterDataLast", R"({"data":[{},{},{}],"Data":[null]})", "", 0, 1},
        DecodeCase{"EscapedKey", R"({"\u0063o\u0044e":4})", "", 4, 0},
        // Letter case by Unicode simple case folding: U+017F LONG S is an "s"; the U+FFFD of a
        // lone surrogate is no letter of any key.
        DecodeCase{"FoldedKeyOfWrongType", "{\"me\u017F\u017Fage\":1}", "GetLatestBody.Message"},
        DecodeCase{"LoneSurrogateKeyIsNoField", R"({"co\ud800de":"x","data":[{"\udc00":1}]})", "",
                   0, 1},
        // Values under other keys only have to be valid JSON.
        DecodeCase{"HugeNumberIgnored", R"({"code":0,"extra":1e999,"data":[]})", "", 0, 0},
        DecodeCase{"NumbersIgnored",
                   R"({"x":[-0,1.5e-999,1E+999,-0.0e0,{"t":true,"f":false,"n":null}],)"
                   R"("data":[{"rate":-1e999}]})",
                   "", 0, 1},
        DecodeCase{"HugeCode", R"({"code":1e999})", "JSON number 1e999 into GetLatestBody.Code"},
        DecodeCase{"CodeBeyond64Bits", R"({"code":99999999999999999999})", "out of range"},
        DecodeCase{"NegativeZeroCode", R"({"code":-0})", "", 0, 0},
        DecodeCase{
            "LeadingZeroIgnored", R"({"x":01})",
            "column 7: syntax error while parsing object - unexpected '1'; expected ',' or '}'"},
        DecodeCase{"BadLiteralIgnored", R"({"x":tru})", "invalid literal; last read: 'tru}'"},
        DecodeCase{"MinusAloneIgnored", R"({"x":-})", "expected digit after '-'"},
        DecodeCase{"TrailingCommaIgnored", R"({"x":[1,]})", "unexpected ']'"},
        DecodeCase{"MissingColon", R"({"x" 1})", "object separator - unexpected '1'"},
        // A syntax error anywhere wins over a type error before it.
        DecodeCase{"SyntaxAfterTypeError", R"({"data":5,)", "unexpected end of input"},
        DecodeCase{"LineAndColumn", "{\"code\":0,\n  \"data\":[}",
                   "line 2, column 11: syntax error while parsing value - unexpected '}'"}),
    [](const auto& p) { return std::string(p.param.name); });

// Fills the message and each record field that the test reads with distinct text, so a value
// stored in the wrong field shows up. The line breaks inside the raw string lie between members,
// where JSON allows white space.
TEST(DecodeTest, KeepsFieldTextsExactly) {
  Result<GetLatestBody> r = DecodeLatestBody(
      R"({"code":0,"message":"成功","data":[{"currencyType":"1","currencyCHName":" 美元 ",
      "currencyENName":"USD","reference":"712","foreignBuy":"711.20","foreignSell":"714.10",
      "cashBuy":"705.40","cashSell":null,"publishDate":"2025-01-02","publishTime":"10:30:00",
      "currencyenname":"later key of other case"}]})");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // A const reference serves whether at() returns a reference or a temporary, whose life it would
  // extend. The Result stays in scope for all the checks below.
  const GetLatestData& q = r.value().Data.at(0);
  EXPECT_EQ(r.value().Message, "成功");
  EXPECT_EQ(q.CurrencyType, "1");
  // The blanks around the name must survive, as the decoder is expected not to trim text. In the
  // same way "711.20" keeps its final zero, which a detour through a number would lose.
  EXPECT_EQ(q.CurrencyCHName, " 美元 ");
  // The record holds "USD" under currencyENName first and this text under currencyenname
  // afterwards. Both keys name the same field, so the later one replaces the earlier.
  EXPECT_EQ(q.CurrencyENName, "later key of other case");
  EXPECT_EQ(q.Reference, "712");
  EXPECT_EQ(q.ForeignBuy, "711.20");
  EXPECT_EQ(q.ForeignSell, "714.10");
  EXPECT_EQ(q.CashBuy, "705.40");
  // A JSON null is accepted for a string field and reads as empty text, so a caller cannot tell it
  // from "" by this value.
  EXPECT_EQ(q.CashSell, "");
  EXPECT_EQ(q.PublishDate, "2025-01-02");
  EXPECT_EQ(q.PublishTime, "10:30:00");
}

TEST(DecodeTest, DecodesEscapesAndKeepsUtf8) {
  Result<GetLatestBody> r = DecodeLatestBody(
      R"({"message":"a\"\\\/\b\f\n\r\t\u00e9\u7F8E\ud83d\ude00","data":[{"c\u0061shBuy":"美元"}]})");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r.value().Message, "a\"\\/\b\f\n\r\t\u00e9\u7f8e\U0001F600");
  EXPECT_EQ(r.value().Data.at(0).CashBuy, "美元");
}

// Applies the rule at both levels, to the message of the reply and to fields inside a record, with
// duplicates that differ in letter case and one that is null.
TEST(DecodeTest, LastOccurrenceOfAFieldWins) {
  Result<GetLatestBody> r =
      DecodeLatestBody(R"({"message":"a","Message":"b","data":[{"cashBuy":"1","CASHBUY":"2"},)"
                       R"({"cashBuy":"3","cashBuy":null,"currencyENName":"USD"}]})");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r.value().Message, "b");
  // Stops the test if the count is wrong, so that the indexing below does not reach past the end.
  ASSERT_EQ(r.value().Data.size(), 2u);
  EXPECT_EQ(r.value().Data[0].CashBuy, "2");
  // This record has "3" and then null for the same key. The null counts as the last occurrence and
  // clears the field instead of leaving "3" in place.
  EXPECT_EQ(r.value().Data[1].CashBuy, "");
  EXPECT_EQ(r.value().Data[1].CurrencyENName, "USD");
}

// Long s is tried in a key of the reply and in a key of a record, so both lookups must fold alike.
// The look-alike keys carry the numbers 3, 4 and 5, which are valid JSON and are therefore skipped
// when no field matches.
TEST(DecodeTest, KeysMatchUnderSimpleCaseFolding) {
  // U+017F LATIN SMALL LETTER LONG S upper-cases to S; the Cyrillic a (U+0430) and u (U+0443)
  // only look like Latin letters, so their keys match nothing (a match would fail the types).
  Result<GetLatestBody> r = DecodeLatestBody(
      "{\"me\u017F\u017Fage\":\"long s\",\"data\":[{\"ca\u017FhSell\":\"1\",\"CASHBUY\":\"2\","
      "\"c\u0430shBuy\":3,\"cashBu\u0443\":4}],\"dat\u0430\":5}");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r.value().Message, "long s");
  ASSERT_EQ(r.value().Data.size(), 1u);
  EXPECT_EQ(r.value().Data[0].CashSell, "1");
  EXPECT_EQ(r.value().Data[0].CashBuy, "2");
}

// JSON's grammar allows an escaped surrogate on its own; it decodes to U+FFFD, and only a high
// surrogate followed at once by a low one makes a character.
TEST(DecodeTest, LoneSurrogateEscapesDecodeToReplacementCharacter) {
  struct Case {
    const char* escaped;
    // The expected UTF-8 text, in which U+FFFD takes three bytes.
    std::string text;
  };
  const Case cases[] = {
      {R"(\ud800)", "\uFFFD"},
      {R"(\udbff)", "\uFFFD"},
      {R"(\udc00)", "\uFFFD"},
      {R"(\uDFFFx)", "\uFFFDx"},
      {R"(a\ud800b)", "a\uFFFDb"},
      {R"(\ud800\n)", "\uFFFD\n"},
      {R"(\ud800\u0041)", "\uFFFDA"},
      {R"(\udc00\ud800)", "\uFFFD\uFFFD"},
      {R"(\ud800\ud800\udc00)", "\uFFFD\U00010000"},
      {R"(\udbff\udfff)", "\U0010FFFF"},
      {R"(\ud83d\ude00\ud83d)", "\U0001F600\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    // Puts the same escapes into a field of the reply and a field of a record, so that both ways
    // of storing a string are checked. The leading std::string is needed because two character
    // pointers cannot be added.
    Result<GetLatestBody> r = DecodeLatestBody(std::string(R"({"message":")") + c.escaped +
                                               R"(","data":[{"cashBuy":")" + c.escaped + "\"}]}");
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r.value().Message, c.text);
    EXPECT_EQ(r.value().Data.at(0).CashBuy, c.text);
  }
}

// Every syntax message the scanner has: each says that the input ended too early, or shows the
// character found (the end of "last read", or the token named) and what was expected there.
TEST(DecodeTest, EverySyntaxMessage) {
  // One malformed body and its complete message, unlike DecodeCase, which holds only a piece of
  // it.
  struct Case {
    const char* name;
    std::string body;
    std::string message;  // after "parse error at "
  };
  // For a misplaced token the column is where the token starts: in {"a":1 "b"} the quote is byte
  // 8. For a broken token it is the byte that broke it: in {"a":tru} the brace is byte 9, and the
  // quoted text runs up to and includes it. When the input ends, the column is one past the last
  // byte, so [1 gives column 3.
  const Case cases[] = {
      // Structure.
      {"Empty", "",
       "line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
       "'[', '{', or a literal"},
      {"NoToken", "<html>",
       "line 1, column 1: syntax error while parsing value - unexpected '<'; expected '[', '{', "
       "or a literal"},
      {"CloseForValue", R"({"a":})",
       "line 1, column 6: syntax error while parsing value - unexpected '}'; expected '[', '{', "
       "or a literal"},
      {"CloseForElement", "[}",
       "line 1, column 2: syntax error while parsing value - unexpected '}'; expected '[', '{', "
       "']', or a literal"},
      {"CutBeforeElement", "[",
       "line 1, column 2: syntax error while parsing value - unexpected end of input; expected "
       "'[', '{', ']', or a literal"},
      {"CutAfterElement", "[1",
       "line 1, column 3: syntax error while parsing array - unexpected end of input; expected "
       "',' or ']'"},
      {"WrongCloseOfArray", "[1}",
       "line 1, column 3: syntax error while parsing array - unexpected '}'; expected ',' or ']'"},
      {"CutBeforeKey", "{",
       "line 1, column 2: syntax error while parsing object key - unexpected end of input; "
       "expected string literal or '}'"},
      {"WrongCloseForKey", "{]",
       "line 1, column 2: syntax error while parsing object key - unexpected ']'; expected string "
       "literal or '}'"},
      {"LiteralForKey", "{true:1}",
       "line 1, column 2: syntax error while parsing object key - unexpected 't'; expected "
       "string literal or '}'"},
      {"CloseAfterComma", R"({"a":1,})",
       "line 1, column 8: syntax error while parsing object key - unexpected '}'; expected string "
       "literal"},
      {"CutBeforeColon", R"({"a")",
       "line 1, column 5: syntax error while parsing object separator - unexpected end of input; "
       "expected ':'"},
      {"NumberForColon", R"({"a" 1})",
       "line 1, column 6: syntax error while parsing object separator - unexpected '1'; "
       "expected ':'"},
      {"NoTokenForColon", R"({"a" tx})",
       "line 1, column 6: syntax error while parsing object separator - unexpected 't'; "
       "expected ':'"},
      {"CutAfterMember", R"({"a":1)",
       "line 1, column 7: syntax error while parsing object - unexpected end of input; expected "
       "',' or '}'"},
      {"StringAfterMember", R"({"a":1 "b"})",
       "line 1, column 8: syntax error while parsing object - unexpected '\"'; expected ',' "
       "or '}'"},
      {"TextAfterValue", "{} true",
       "line 1, column 4: syntax error while parsing value - unexpected 't'; expected end of "
       "input"},
      // Strings.
      {"CutInString", R"({"a":"bc)",
       "line 1, column 9: syntax error while parsing value - invalid string: unexpected end of "
       "input; last read: '\"bc'; expected '\"'"},
      {"CutInKey", R"({"ab)",
       "line 1, column 5: syntax error while parsing object key - invalid string: unexpected end "
       "of input; last read: '\"ab'; expected '\"'"},
      {"CutAfterBackslash", R"({"a":"\)",
       "line 1, column 8: syntax error while parsing value - invalid string: unexpected end of "
       "input; last read: '\"\\'; expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't', or 'u'"},
      {"BadEscape", R"({"a":"\x"})",
       "line 1, column 8: syntax error while parsing value - invalid string: forbidden character "
       "after backslash; last read: '\"\\x'; expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't', "
       "or 'u'"},
      {"CutInUnicodeEscape", R"({"a":"\u12)",
       "line 1, column 11: syntax error while parsing value - invalid string: unexpected end of "
       "input; last read: '\"\\u12'; expected hex digit"},
      {"BadUnicodeEscape", R"({"a":"\u12x4"})",
       "line 1, column 11: syntax error while parsing value - invalid string: '\\u' must be "
       "followed by 4 hex digits; last read: '\"\\u12x'; expected hex digit"},
      {"ControlCharacter", "{\"a\":\"a\tb\"}",
       "line 1, column 8: syntax error while parsing value - invalid string: control character "
       "U+0009 (HT) must be escaped; last read: '\"a<U+0009>'; expected \\u0009 or \\t"},
      {"ControlWithoutShortEscape", std::string("[\"\x1F\"]"),
       "line 1, column 3: syntax error while parsing value - invalid string: control character "
       "U+001F (US) must be escaped; last read: '\"<U+001F>'; expected \\u001F"},
      {"BadLeadByte", "{\"a\":\"\xFF\"}",
       "line 1, column 7: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xFF>'; expected ASCII or a UTF-8 lead byte 0xC2..0xF4"},
      {"OverlongLead", "[\"\xC0\xAF\"]",
       "line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xC0>'; expected ASCII or a UTF-8 lead byte 0xC2..0xF4"},
      {"SequenceCutByQuote", "{\"a\":\"\xE4\xB8\"}",
       "line 1, column 9: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xE4><0xB8>\"'; expected a UTF-8 continuation byte 0x80..0xBF"},
      {"SequenceCutByEnd", "{\"a\":\"\xE4\xB8",
       "line 1, column 9: syntax error while parsing value - invalid string: unexpected end of "
       "input; last read: '\"<0xE4><0xB8>'; expected a UTF-8 continuation byte 0x80..0xBF"},
      {"OverlongThreeBytes", "[\"\xE0\x80\x80\"]",
       "line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xE0><0x80>'; expected a UTF-8 continuation byte 0xA0..0xBF after "
       "0xE0"},
      {"SurrogateBytes", "[\"\xED\xA0\x80\"]",
       "line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xED><0xA0>'; expected a UTF-8 continuation byte 0x80..0x9F after "
       "0xED"},
      {"OverlongFourBytes", "[\"\xF0\x80\x80\x80\"]",
       "line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xF0><0x80>'; expected a UTF-8 continuation byte 0x90..0xBF after "
       "0xF0"},
      {"BeyondUnicode", "[\"\xF4\x90\x80\x80\"]",
       "line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"<0xF4><0x90>'; expected a UTF-8 continuation byte 0x80..0x8F after "
       "0xF4"},
      // Numbers.
      {"MinusAlone", R"({"a":-})",
       "line 1, column 7: syntax error while parsing value - invalid number; last read: '-}'; "
       "expected digit after '-'"},
      {"CutAfterMinus", R"({"a":-)",
       "line 1, column 7: syntax error while parsing value - invalid number: unexpected end of "
       "input; last read: '-'; expected digit after '-'"},
      {"NoFraction", "[1.]",
       "line 1, column 4: syntax error while parsing value - invalid number; last read: '1.]'; "
       "expected digit after '.'"},
      {"NoExponent", "[1e]",
       "line 1, column 4: syntax error while parsing value - invalid number; last read: '1e]'; "
       "expected '+', '-', or digit after exponent"},
      {"NoExponentDigit", "[1e+]",
       "line 1, column 5: syntax error while parsing value - invalid number; last read: '1e+]'; "
       "expected digit after exponent sign"},
      {"CutInExponent", "[1E-",
       "line 1, column 5: syntax error while parsing value - invalid number: unexpected end of "
       "input; last read: '1E-'; expected digit after exponent sign"},
      // Literals.
      {"MisspeltTrue", R"({"a":tru})",
       "line 1, column 9: syntax error while parsing value - invalid literal; last read: 'tru}'; "
       "expected 'true'"},
      {"MisspeltNull", "[nul]",
       "line 1, column 5: syntax error while parsing value - invalid literal; last read: 'nul]'; "
       "expected 'null'"},
      {"BlankInFalse", "[fals e]",
       "line 1, column 6: syntax error while parsing value - invalid literal; last read: 'fals '; "
       "expected 'false'"},
      {"CutInLiteral", R"({"a":tr)",
       "line 1, column 8: syntax error while parsing value - invalid literal: unexpected end of "
       "input; last read: 'tr'; expected 'true'"},
      // Lines count from 1, columns in bytes from the line's start.
      {"SecondLine", "{\n  \"a\":nul}",
       "line 2, column 10: syntax error while parsing value - invalid literal; last read: "
       "'nul}'; expected 'null'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GetLatestBody> r = DecodeLatestBody(c.body);
    ASSERT_FALSE(r.has_value());
    // Compares the whole message, so a change to the wording, the order of its parts or the prefix
    // fails here and the table must change with it.
    EXPECT_EQ(r.error().Message(), "parse error at " + c.message);
  }
}

// A reply cut anywhere says that the input ended too early, and where: at its end.
TEST(DecodeTest, EveryCutSaysTheInputEnded) {
  const std::string whole =
      "{\"code\":-12,\"message\":\"a\\\"\\u00e9\\ud83d\\ude00\xE7\xBE\x8E\",\"x\":[true,false,"
      "null,1.5e+3,-0.25E-1,{}],\n\"data\":[{\"cashBuy\":\"1\"},null]}";
  // The full text has to decode, or the failures below could come from a mistake in it and not
  // from the cut.
  ASSERT_TRUE(DecodeLatestBody(whole).has_value());
  // Runs from the empty body to the text without its last byte. That byte closes the outermost
  // object, so no shorter prefix is a complete value.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const std::string body = whole.substr(0, cut);
    SCOPED_TRACE(body);
    Result<GetLatestBody> r = DecodeLatestBody(body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::kDecoding);
    const std::size_t nl = body.rfind('\n');
    const std::size_t column = body.size() - (nl == std::string::npos ? 0 : nl + 1) + 1;
    // Two line numbers suffice because the text has a single newline. The closing colon matters:
    // without it "column 1" would also be found in "column 12".
    const std::string at = "line " + std::to_string(nl == std::string::npos ? 1 : 2) + ", column " +
                           std::to_string(column) + ":";
    EXPECT_NE(r.error().Message().find(at), std::string::npos) << r.error().Message();
    // Also holds for a cut within the three-byte character or after a lone minus or decimal point:
    // the missing rest is reported as the end of input, not as an ill-formed byte or bad number.
    EXPECT_NE(r.error().Message().find("unexpected end of input"), std::string::npos)
        << r.error().Message();
  }
}

// Depth costs neither stack nor tree: 100,000 levels decode or fail with a message.
TEST(DecodeTest, AnyDepthDecodesOrFailsCleanly) {
  constexpr std::size_t kDepth = 100000;
  const std::string open(kDepth, '['), close(kDepth, ']');
  std::string objects;
  // Each level adds the five bytes {"a": and leaves its object open. With the innermost 1 and the
  // closing braces, the text comes to 500,000 + 1 + 100,000 bytes.
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kDepth, '}');
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty for success
  };
  // Under "data" the first bracket opens the record array itself and the second stands where a
  // record belongs, so the message names type GetLatestData. Under "cashBuy" the first bracket is
  // already wrong. These type errors may be reported only once the rest has proved well-formed, so
  // the scanner still has to go through the full depth. The unclosed "data" row shows the other
  // outcome, where the end of input wins over the type error.
  const Case cases[] = {
      {"ArraysUnderIgnoredKey", R"({"code":0,"x":)" + open + close + R"(,"data":[]})", ""},
      {"ObjectsUnderIgnoredKey", R"({"x":)" + objects + R"(,"data":[{}]})", ""},
      {"UnclosedUnderIgnoredKey", R"({"x":)" + open, "unexpected end of input"},
      {"MismatchedUnderIgnoredKey", R"({"x":)" + open + "1}",
       "unexpected '}'; expected ',' or ']'"},
      {"ArraysUnderData", R"({"data":)" + open + close + "}",
       "cannot decode JSON array into GetLatestBody.Data of type GetLatestData"},
      {"ArraysUnderField", R"({"data":[{"cashBuy":)" + open + close + "}]}",
       "cannot decode JSON array into GetLatestData.CashBuy of type string"},
      {"UnclosedUnderData", R"({"data":)" + open, "unexpected end of input"},
      {"UnclosedTopLevel", std::string(2 * kDepth, '['), "unexpected end of input"},
  };
  for (const Case& c : cases) {
    // Traces the name and not the body, which is hundreds of thousands of bytes long in some rows.
    SCOPED_TRACE(c.name);
    Result<GetLatestBody> r = DecodeLatestBody(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().Message();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind, ErrorKind::kDecoding);
      EXPECT_NE(r.error().Message().find(c.error), std::string::npos) << r.error().Message();
    }
  }
}

// A reply of a million bytes may not make a million-byte error line.
TEST(DecodeTest, MessagesQuoteLittleOfTheReply) {
  // The string is never closed, so the scanner has read 1,048,576 letters when the input ends, and
  // "last read" could quote them all.
  Result<GetLatestBody> r = DecodeLatestBody(R"({"message":")" + std::string(1 << 20, 'a'));
  ASSERT_FALSE(r.has_value());
  // The three dots stand for the dropped start of the token. What is kept is its tail, the part
  // next to the error.
  EXPECT_NE(r.error().Message().find("unexpected end of input; last read: '...aaa"),
            std::string::npos)
      << r.error().Message();
  // Bounds the whole message, position and expected token included, so a longer quote fails even
  // if it is shortened.
  EXPECT_LT(r.error().Message().size(), 200u);
}

// The records are stored once, for the "data" array that wins, in storage sized from its count:
// an empty record takes a four-byte offset and a two-byte mask, with no spare room grown.
TEST(DecodeTest, AllocatesRecordsOnce) {
  // The first array, with two records, is replaced by a second one with 1000: one empty object and
  // 999 nulls, both of which count as empty records.
  std::string body = R"({"data":[{},{}],"data":[)";
  for (int i = 0; i < 1000; ++i) body += i == 0 ? "{}" : ",null";
  body += "]}";
  Result<GetLatestBody> r = DecodeLatestBody(body);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r.value().Data.size(), 1000u);
  // The limit is 6100 bytes: 6000 for the records and 100 to spare. Storage that grew by doubling
  // would end with room for 1024 records, or 6144 bytes, and fail.
  EXPECT_LE(r.value().Data.AllocatedBytes(), 1000u * 6 + 100);
}

// Nesting is tried once as the reply itself, where 200,000 open brackets must give an error, and
// once balanced under an unknown key, where 100,000 levels must be skipped and the reply accepted.
// A decoder that called itself for each level could run out of stack on either.
TEST(DecodeTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(200000, '[');
  EXPECT_FALSE(DecodeLatestBody(deep).has_value());
  std::string ignored = R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(DecodeLatestBody(ignored).has_value());
}

}  // namespace
}  // namespace fxq::quotes
