#include "quotes/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace fxq::quotes {
namespace {

struct DecodeCase {
  const char* name;
  std::string body;
  std::string error;  // substring of the expected error; empty for success
  std::int32_t code = 0;
  std::size_t records = 0;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesOrFailsWhole) {
  const DecodeCase& c = GetParam();
  Result<GetLatestBody> r = DecodeLatestBody(c.body);
  if (c.error.empty()) {
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r.value().Code, c.code);
    EXPECT_EQ(r.value().Data.size(), c.records);
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
  }
}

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
        DecodeCase{"Html", "<html><body>busy</body></html>", "last read: '<'"},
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
        DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF{\"code\":0}", "last read: '<U+FEFF>'"},
        DecodeCase{"ByteOrderMarkAfterSpace", " \xEF\xBB\xBF{}", "column 2"},
        DecodeCase{"NulAfterValue", std::string("{\"code\":0}\0", 11),
                   "last read: '<U+0000>'; expected end of input"},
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
        DecodeCase{"LoneSurrogateEscape", R"({"x":"\ud800"})", "surrogate U+D800..U+DBFF"},
        DecodeCase{"TabInString", "{\"x\":\"a\tb\"}", "U+0009 (HT) must be escaped"},
        DecodeCase{"UnclosedString", R"({"message":"abc)", "missing closing quote"},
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
        // Values under other keys only have to be valid JSON.
        DecodeCase{"HugeNumberIgnored", R"({"code":0,"extra":1e999,"data":[]})", "", 0, 0},
        DecodeCase{"NumbersIgnored",
                   R"({"x":[-0,1.5e-999,1E+999,-0.0e0,{"t":true,"f":false,"n":null}],)"
                   R"("data":[{"rate":-1e999}]})",
                   "", 0, 1},
        DecodeCase{"HugeCode", R"({"code":1e999})", "JSON number 1e999 into GetLatestBody.Code"},
        DecodeCase{"CodeBeyond64Bits", R"({"code":99999999999999999999})", "out of range"},
        DecodeCase{"NegativeZeroCode", R"({"code":-0})", "", 0, 0},
        DecodeCase{"LeadingZeroIgnored", R"({"x":01})", "unexpected number literal; expected '}'"},
        DecodeCase{"BadLiteralIgnored", R"({"x":tru})", "invalid literal; last read: 'tru}'"},
        DecodeCase{"MinusAloneIgnored", R"({"x":-})", "expected digit after '-'"},
        DecodeCase{"TrailingCommaIgnored", R"({"x":[1,]})", "unexpected ']'"},
        DecodeCase{"MissingColon", R"({"x" 1})", "object separator - unexpected number literal"},
        // A syntax error anywhere wins over a type error before it.
        DecodeCase{"SyntaxAfterTypeError", R"({"data":5,)", "unexpected end of input"},
        DecodeCase{"LineAndColumn", "{\"code\":0,\n  \"data\":[}",
                   "line 2, column 11: syntax error while parsing value - unexpected '}'"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DecodeTest, KeepsFieldTextsExactly) {
  Result<GetLatestBody> r = DecodeLatestBody(
      R"({"code":0,"message":"成功","data":[{"currencyType":"1","currencyCHName":" 美元 ",
      "currencyENName":"USD","reference":"712","foreignBuy":"711.20","foreignSell":"714.10",
      "cashBuy":"705.40","cashSell":null,"publishDate":"2025-01-02","publishTime":"10:30:00",
      "currencyenname":"later key of other case"}]})");
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const GetLatestData& q = r.value().Data.at(0);
  EXPECT_EQ(r.value().Message, "成功");
  EXPECT_EQ(q.CurrencyType, "1");
  EXPECT_EQ(q.CurrencyCHName, " 美元 ");
  EXPECT_EQ(q.CurrencyENName, "later key of other case");
  EXPECT_EQ(q.Reference, "712");
  EXPECT_EQ(q.ForeignBuy, "711.20");
  EXPECT_EQ(q.ForeignSell, "714.10");
  EXPECT_EQ(q.CashBuy, "705.40");
  EXPECT_EQ(q.CashSell, "");
  EXPECT_EQ(q.PublishDate, "2025-01-02");
  EXPECT_EQ(q.PublishTime, "10:30:00");
}

TEST(DecodeTest, DecodesEscapesAndKeepsUtf8) {
  Result<GetLatestBody> r = DecodeLatestBody(
      R"({"message":"a\"\\\/\b\f\n\r\t\u00e9\u7F8E\ud83d\ude00","data":[{"c\u0061shBuy":"美元"}]})");
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r.value().Message, "a\"\\/\b\f\n\r\t\u00e9\u7f8e\U0001F600");
  EXPECT_EQ(r.value().Data.at(0).CashBuy, "美元");
}

TEST(DecodeTest, LastOccurrenceOfAFieldWins) {
  Result<GetLatestBody> r =
      DecodeLatestBody(R"({"message":"a","Message":"b","data":[{"cashBuy":"1","CASHBUY":"2"},)"
                       R"({"cashBuy":"3","cashBuy":null,"currencyENName":"USD"}]})");
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r.value().Message, "b");
  ASSERT_EQ(r.value().Data.size(), 2u);
  EXPECT_EQ(r.value().Data[0].CashBuy, "2");
  EXPECT_EQ(r.value().Data[1].CashBuy, "");
  EXPECT_EQ(r.value().Data[1].CurrencyENName, "USD");
}

// Depth costs neither stack nor tree: 100,000 levels decode or fail with a message.
TEST(DecodeTest, AnyDepthDecodesOrFailsCleanly) {
  constexpr std::size_t kDepth = 100000;
  const std::string open(kDepth, '['), close(kDepth, ']');
  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kDepth, '}');
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty for success
  };
  const Case cases[] = {
      {"ArraysUnderIgnoredKey", R"({"code":0,"x":)" + open + close + R"(,"data":[]})", ""},
      {"ObjectsUnderIgnoredKey", R"({"x":)" + objects + R"(,"data":[{}]})", ""},
      {"UnclosedUnderIgnoredKey", R"({"x":)" + open, "unexpected end of input"},
      {"MismatchedUnderIgnoredKey", R"({"x":)" + open + "1}", "unexpected '}'; expected ']'"},
      {"ArraysUnderData", R"({"data":)" + open + close + "}",
       "cannot decode JSON array into GetLatestBody.Data of type GetLatestData"},
      {"ArraysUnderField", R"({"data":[{"cashBuy":)" + open + close + "}]}",
       "cannot decode JSON array into GetLatestData.CashBuy of type string"},
      {"UnclosedUnderData", R"({"data":)" + open, "unexpected end of input"},
      {"UnclosedTopLevel", std::string(2 * kDepth, '['), "unexpected end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GetLatestBody> r = DecodeLatestBody(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().text;
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
    }
  }
}

// A reply of a million bytes may not make a million-byte error line.
TEST(DecodeTest, MessagesQuoteLittleOfTheReply) {
  Result<GetLatestBody> r = DecodeLatestBody(R"({"message":")" + std::string(1 << 20, 'a'));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("missing closing quote; last read: '...aaa"), std::string::npos)
      << r.error().text;
  EXPECT_LT(r.error().text.size(), 200u);
}

// The records are stored once, for the "data" array that wins, in storage sized from its count:
// an empty record takes a four-byte offset and a two-byte mask, with no spare room grown.
TEST(DecodeTest, AllocatesRecordsOnce) {
  std::string body = R"({"data":[{},{}],"data":[)";
  for (int i = 0; i < 1000; ++i) body += i == 0 ? "{}" : ",null";
  body += "]}";
  Result<GetLatestBody> r = DecodeLatestBody(body);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r.value().Data.size(), 1000u);
  EXPECT_LE(r.value().Data.AllocatedBytes(), 1000u * 6 + 100);
}

TEST(DecodeTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(200000, '[');
  EXPECT_FALSE(DecodeLatestBody(deep).has_value());
  std::string ignored = R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(DecodeLatestBody(ignored).has_value());
}

}  // namespace
}  // namespace fxq::quotes
