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
        DecodeCase{"UnknownKeysIgnored", R"({"code":0,"extra":{"x":[1,2]},"data":[{"foo":1}]})",
                   "", 0, 1},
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
        DecodeCase{"LateBadValue", R"({"data":[{},{"cashSell":true}]})", "CashSell"}),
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

TEST(DecodeTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(200000, '[');
  EXPECT_FALSE(DecodeLatestBody(deep).has_value());
  std::string ignored = R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(DecodeLatestBody(ignored).has_value());
}

}  // namespace
}  // namespace fxq::quotes
