// The quote table against the expected outputs that the end-to-end runs of the program compare
// with, byte for byte.

#include "tests/golden.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/writer.h"
#include "quotes/quote.h"
#include "report/report.h"

namespace fxq::report {
namespace {

using test::ReadGolden;
using testing::HasSubstr;

TEST(PrintTableTest, DrawsTheSameBytesAsTheProgram) {
  StringWriter empty;
  report::PrintTable({}, empty);
  EXPECT_EQ(empty.str(), ReadGolden("empty.txt"));

  quotes::GetLatestData usd{"",       "美元",   "USD",    "",           "711.20",
                            "714.10", "705.40", "714.10", "2025-01-02", "10:30:00"};
  quotes::GetLatestData eur{"",       "欧元",   "EUR",    "",           "826.50",
                            "832.60", "800.80", "835.30", "2025-01-02", "10:30:00"};
  StringWriter two;
  report::PrintTable({usd, eur}, two);
  EXPECT_EQ(two.str(), ReadGolden("worked_example.txt"));
  EXPECT_THAT(two.str(), HasSubstr("\n备注：\n"));
}

}  // namespace
}  // namespace fxq::report
