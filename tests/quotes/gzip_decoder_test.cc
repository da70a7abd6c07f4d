#include "quotes/internal/gzip_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/testserver/https_server.h"

namespace fxq::quotes {
namespace {

TEST(GzipDecoderTest, InflatesInBoundedStepsAndStopsWhenTold) {
  // A bomb: every step must hand over its piece before the next one is inflated.
  const std::string bomb = testserver::Gzip(std::string(64u << 20, '\0'));
  internal::GzipDecoder decoder;
  std::size_t pieces = 0, largest = 0;
  Status fed = decoder.Feed(bomb, [&](std::string_view piece) -> Status {
    largest = std::max(largest, piece.size());
    if (++pieces == 3) return Error("enough");
    return {};
  });
  ASSERT_FALSE(fed.ok());
  EXPECT_EQ(fed.error().text, "enough");
  EXPECT_EQ(pieces, 3u);
  EXPECT_LE(largest, internal::GzipDecoder::kStep);
}

}  // namespace
}  // namespace fxq::quotes
