#include "quotes/quote.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "quotes/decode.h"

namespace fxq::quotes {
namespace {

// A record whose every field differs from the others, so a field read from the wrong place
// shows.
GetLatestData Numbered(std::size_t i) {
  const std::string n = std::to_string(i);
  return {"t" + n,  "名" + n, "E" + n,  "r" + n, "fb" + n,
          "fs" + n, "cb" + n, "cs" + n, "d" + n, "p" + n};
}

TEST(QuoteListTest, RecordsRoundTrip) {
  const std::string long_text(300000, 'x');  // lengths of one, two and three LEB128 bytes
  const std::vector<GetLatestData> records = {
      {},
      {"1", "美元", "USD", "712", "711.20", "714.10", "705.40", "714.10", "2025-01-02", "10:30:00"},
      {.CurrencyCHName = std::string(127, 'a'), .PublishTime = std::string(128, 'b')},
      {.CurrencyType = long_text, .PublishTime = "last"},
      {.Reference = std::string("a\0b", 3), .CashSell = "\U0001F600 \t\n"},
      {.CurrencyType = "only first"},
      {},
  };
  QuoteList list;
  for (const GetLatestData& r : records) list.push_back(r);
  ASSERT_EQ(list.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i], records[i]);
  }
  std::vector<GetLatestData> drained;
  std::move(list).Drain([&drained](GetLatestData& r) { drained.push_back(std::move(r)); });
  EXPECT_EQ(drained, records);
  EXPECT_TRUE(list.empty());
}

// Indexing, iteration and draining agree across the store's inner boundaries.
TEST(QuoteListTest, ManyRecordsKeepTheirOrder) {
  constexpr std::size_t kCount = 10000;
  QuoteList list;
  for (std::size_t i = 0; i < kCount; ++i) list.push_back(Numbered(i));
  ASSERT_EQ(list.size(), kCount);
  for (std::size_t i : {0u, 4095u, 4096u, 4097u, 8191u, 8192u, 9999u}) {
    EXPECT_EQ(list[i], Numbered(i)) << i;
  }
  std::size_t i = 0;
  for (const GetLatestData& r : list) ASSERT_EQ(r, Numbered(i++));
  EXPECT_EQ(i, kCount);
  EXPECT_THROW((void)list.at(kCount), std::out_of_range);

  const QuoteList copy = list;
  EXPECT_EQ(copy, list);
  std::size_t taken = 0;
  std::move(list).Drain([&taken](GetLatestData& r) { ASSERT_EQ(r, Numbered(taken++)); });
  EXPECT_EQ(taken, kCount);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(copy.size(), kCount);
  EXPECT_NE(copy, list);
}

// Draining frees the store as it goes: by the time the last record is taken, little is left.
TEST(QuoteListTest, DrainReleasesAsItGoes) {
  constexpr std::size_t kCount = 100000;
  QuoteList list;
  for (std::size_t i = 0; i < kCount; ++i) list.push_back(Numbered(i));
  const std::size_t full = list.AllocatedBytes();
  std::size_t taken = 0, at_last = 0;
  const QuoteList& watched = list;
  std::move(list).Drain([&](GetLatestData&) {
    if (++taken == kCount) at_last = watched.AllocatedBytes();
  });
  EXPECT_EQ(taken, kCount);
  EXPECT_LT(at_last, full / 10);
  EXPECT_EQ(list.AllocatedBytes(), 0u);
}

// A taker that fails leaves an empty list, not a half-drained one.
TEST(QuoteListTest, DrainThatThrowsLeavesTheListEmpty) {
  QuoteList list = {Numbered(1), Numbered(2)};
  EXPECT_THROW(std::move(list).Drain([](GetLatestData&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.AllocatedBytes(), 0u);
}

// A reply at the body limit may hold some 350,000 empty records; each must cost a few bytes,
// not ten strings.
TEST(QuoteListTest, EmptyRecordsCostAFewBytesEach) {
  constexpr std::size_t kCount = 349519;
  std::string body = R"({"code":0,"data":[{})";
  for (std::size_t i = 1; i < kCount; ++i) body += ",{}";
  body += "]}";
  ASSERT_LE(body.size(), std::size_t{1} << 20);
  Result<GetLatestBody> r = DecodeLatestBody(body);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  const QuoteList& list = r.value().Data;
  ASSERT_EQ(list.size(), kCount);
  EXPECT_EQ(list[kCount - 1], GetLatestData{});
  EXPECT_LE(list.AllocatedBytes(), kCount * 8);
}

}  // namespace
}  // namespace fxq::quotes
