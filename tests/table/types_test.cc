/*
 * Pins the exact lowercase texts that StateString returns.
 */
#include "table/types.h"

#include <gtest/gtest.h>

namespace fxq::table {
namespace {

TEST(StateTest, TextForm) {
  EXPECT_STREQ(StateString(On), "on");
  EXPECT_STREQ(StateString(Off), "off");
  EXPECT_STREQ(StateString(Unset), "undefined");
  // A bare number such as 7 must read the same as Unset.
  EXPECT_STREQ(StateString(7), "undefined");
}

}  // namespace
}  // namespace fxq::table
