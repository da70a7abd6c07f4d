#include "table/internal/width_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <string>
#include <utility>

namespace fxq::table {
namespace {

TEST(WidthCacheTest, EvictsLeastRecentlyUsed) {
  WidthCache cache(3);
  cache.Put(false, "a", 1);
  cache.Put(false, "b", 2);
  cache.Put(false, "c", 3);
  EXPECT_EQ(cache.Get(false, "a"), 1);  // now b is the oldest
  cache.Put(false, "d", 4);
  EXPECT_EQ(cache.Get(false, "b"), std::nullopt);
  EXPECT_EQ(cache.Get(false, "a"), 1);
  EXPECT_EQ(cache.Get(false, "c"), 3);
  EXPECT_EQ(cache.Get(false, "d"), 4);
}

TEST(WidthCacheTest, ModeIsPartOfTheKey) {
  WidthCache cache;
  cache.Put(false, "\u00b7", 1);
  EXPECT_EQ(cache.Get(true, "\u00b7"), std::nullopt);
  cache.Put(true, "\u00b7", 2);
  EXPECT_EQ(cache.Get(false, "\u00b7"), 1);
  EXPECT_EQ(cache.Get(true, "\u00b7"), 2);
}

// Random traffic against a plain list-based LRU: a lost or stale index entry after the
// index's backward-shift deletion shows as a disagreement.
TEST(WidthCacheTest, AgreesWithSimpleModel) {
  constexpr size_t kCapacity = 13;
  WidthCache cache(kCapacity);
  std::list<std::pair<std::string, int>> model;  // most recent first
  std::mt19937 rng(7);
  for (int step = 0; step < 50000; ++step) {
    // Keys of many lengths so the eight-byte hashing and comparing see every tail size.
    const std::string key = std::string(rng() % 20, 'k') + std::to_string(rng() % 40);
    const auto it =
        std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
    const auto got = cache.Get(false, key);
    if (it == model.end()) {
      ASSERT_EQ(got, std::nullopt) << "step " << step << " key " << key;
      const int width = static_cast<int>(rng() % 100);
      cache.Put(false, key, width);
      model.emplace_front(key, width);
      if (model.size() > kCapacity) model.pop_back();
    } else {
      ASSERT_EQ(got, it->second) << "step " << step << " key " << key;
      model.splice(model.begin(), model, it);
    }
  }
}

}  // namespace
}  // namespace fxq::table
