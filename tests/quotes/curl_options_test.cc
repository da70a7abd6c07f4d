#include "quotes/internal/curl_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/handles.h"

namespace fxq::quotes {
namespace {

using testing::StartsWith;

TEST(OptionSetterTest, KeepsTheFirstRefusedOption) {
  CurlPtr h{curl_easy_init()};
  ASSERT_TRUE(h);
  internal::OptionSetter set(h.get());
  set(CURLOPT_FORBID_REUSE, "CURLOPT_FORBID_REUSE", 1L);
  EXPECT_TRUE(set.status().ok());
  set(CURLOPT_SSLVERSION, "CURLOPT_SSLVERSION", 999L);  // no such version
  set(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", -1L);
  ASSERT_FALSE(set.status().ok());
  EXPECT_THAT(set.status().error().Message(), StartsWith("libcurl refused CURLOPT_SSLVERSION: "));
}

// A libcurl built without proxies or .netrc (the release programs') does not know the options
// that turn them off; that keeps the promise, any other refusal does not.
TEST(OptionSetterTest, AnOptionOfAnAbsentFeatureRestrictsNothingFurther) {
  CurlPtr h{curl_easy_init()};
  ASSERT_TRUE(h);
  const auto unknown = static_cast<CURLoption>(CURLOPTTYPE_OBJECTPOINT + 9999);
  internal::OptionSetter set(h.get());
  set.Restrict(unknown, "an unknown option", "");
  EXPECT_TRUE(set.status().ok());
  set.Restrict(CURLOPT_SSLVERSION, "CURLOPT_SSLVERSION", 999L);
  ASSERT_FALSE(set.status().ok());
  EXPECT_THAT(set.status().error().Message(), StartsWith("libcurl refused CURLOPT_SSLVERSION: "));

  internal::OptionSetter strict(h.get());
  strict(unknown, "an unknown option", "");
  ASSERT_FALSE(strict.status().ok());
  EXPECT_THAT(strict.status().error().Message(), StartsWith("libcurl refused an unknown option: "));
}

}  // namespace
}  // namespace fxq::quotes
