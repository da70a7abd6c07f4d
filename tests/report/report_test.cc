/*
 * Checks the text PrintTable writes for a list of quotes: a ruled table of seven columns followed
 * by the notes. Each test hands a QuoteList and a StringWriter to PrintTable and compares what the
 * writer collected. Short lists are compared as whole texts; the long one is walked with a running
 * offset, so each row must begin exactly where the one before it ended.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/writer.h"

namespace fxq::report {
namespace {

using quotes::GetLatestData;
using quotes::QuoteList;

constexpr std::string_view kNotes =
    "备注：\n"
    "1. 单位：人民币/100外币。\n"
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。\n";

// The prices change order on the way: a record names ForeignBuy, ForeignSell, CashBuy, CashSell,
// while the euro row shows 826.50, 800.80, 832.60, 835.30, both buying prices first. CurrencyType
// and Reference are set in the first record and must leave no trace in the output.
TEST(PrintTableTest, WorkedExample) {
  QuoteList quotes = {
      {.CurrencyType = "1",
       .CurrencyCHName = "美元",
       .CurrencyENName = "USD",
       .Reference = "712",
       .ForeignBuy = "711.20",
       .ForeignSell = "714.10",
       .CashBuy = "705.40",
       .CashSell = "714.10",
       .PublishDate = "2025-01-02",
       .PublishTime = "10:30:00"},
      {.CurrencyCHName = "欧元",
       .CurrencyENName = "EUR",
       .ForeignBuy = "826.50",
       .ForeignSell = "832.60",
       .CashBuy = "800.80",
       .CashSell = "835.30",
       .PublishDate = "2025-01-02",
       .PublishTime = "10:30:00"},
  };
  StringWriter out;
  PrintTable(std::move(quotes), out);
  // Column widths count terminal cells, not bytes: 美元 takes 4 cells, and a blank on each side
  // gives the 6 dashes above it.
  EXPECT_EQ(
      out.str(),
      "+------+------+------------+------------+------------+------------+---------------------+\n"
      "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 |      发布时间       |\n"
      "+------+------+------------+------------+------------+------------+---------------------+\n"
      "| 美元 | USD  | 711.20     | 705.40     | 714.10     | 714.10     | 2025-01-02 10:30:00 |\n"
      "| 欧元 | EUR  | 826.50     | 800.80     | 832.60     | 835.30     | 2025-01-02 10:30:00 |\n"
      "+------+------+------------+------------+------------+------------+---------------------+"
      "\n" +
          std::string(kNotes));
}

// With no rows the last column shrinks to its title: 8 cells and 2 blanks make 10 dashes instead
// of 21.
TEST(PrintTableTest, EmptyListDrawsTheTitlesAlone) {
  StringWriter out;
  PrintTable(QuoteList(), out);
  EXPECT_EQ(out.str(),
            "+------+------+------------+------------+------------+------------+----------+\n"
            "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n"
            "+------+------+------------+------------+------------+------------+----------+\n" +
                std::string(kNotes));
}

// The records are handed over in pieces; every row must still come once, in order, with the
// right texts in the right columns.
TEST(PrintTableTest, ManyRecordsGiveRowsInOrder) {
  constexpr int kCount = 10000;
  auto number = [](int i) {
    // The index stays below 10000, so 5 - n.size() is at least 1; with six digits the unsigned
    // difference would wrap.
    std::string n = std::to_string(i);
    return std::string(5 - n.size(), '0') + n;  // one width for all, so the columns stay put
  };
  QuoteList quotes;
  for (int i = 0; i < kCount; ++i) {
    const std::string n = number(i);
    quotes.push_back({.CurrencyType = "x",
                      .CurrencyCHName = "名" + n,
                      .CurrencyENName = "E" + n,
                      .Reference = "y",
                      .ForeignBuy = "a" + n,
                      .ForeignSell = "b" + n,
                      .CashBuy = "c" + n,
                      .CashSell = "d" + n,
                      .PublishDate = "D" + n,
                      .PublishTime = "T" + n});
  }
  StringWriter out;
  PrintTable(std::move(quotes), out);
  const std::string& text = out.str();
  std::size_t at = 0;
  for (int line = 0; line < 3; ++line) at = text.find('\n', at) + 1;
  for (int i = 0; i < kCount; ++i) {
    // A price such as a00042 takes 6 cells under a title of 10, hence the gap of 4; the other
    // columns are wider than their titles and need none.
    const std::string n = number(i), gap(4, ' ');
    const std::string row = "| 名" + n + " | E" + n + " | a" + n + gap + " | c" + n + gap + " | b" +
                            n + gap + " | d" + n + gap + " | D" + n + " T" + n + " |\n";
    // Stops at the first wrong row, because the offset of each later row depends on it.
    ASSERT_EQ(text.compare(at, row.size(), row), 0) << "row " << i << ": " << text.substr(at, 90);
    at += row.size();
  }
  // The bottom rule right after the last expected row shows that no further row was drawn.
  EXPECT_EQ(text.substr(at, 2), "+-");
}

}  // namespace
}  // namespace fxq::report
