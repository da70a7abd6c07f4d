/*
 * Checks how a reference resolves against a base URL, through the text of the result and the host
 * it reports. Both tests walk a table and need a value from each row before they read it. The
 * first keeps one base and varies the reference's form; the second compares the host separately
 * and feeds each result back in.
 */
#include "quotes/internal/url_resolve.h"

#include <gtest/gtest.h>

#include <utility>

namespace fxq::quotes {
namespace {

TEST(ResolveReferenceTest, ReferenceResolutionExamples) {
  // The worked examples of RFC 3986 for the base "http://a/b/c/d;p?q", fragments dropped.
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},                        {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},             {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},                  {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},          {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},          {"g#s", "http://a/b/c/g"},
      {";x", "http://a/b/c/;x"},             {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},                {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},                 {"../g", "http://a/b/g"},
      {"../..", "http://a/"},                {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},          {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},               {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},             {"g..", "http://a/b/c/g.."},
      {"./../g", "http://a/b/g"},            {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},         {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g"},        {"HTTP:g", "HTTP:g"},
  };
  // clang-format on
  for (const auto& [ref, want] : cases) {
    // The rows share the assertions below, so the trace is what names the failing reference.
    SCOPED_TRACE(ref);
    auto got = internal::ResolveReference("http://a/b/c/d;p?q", ref);
    // Has to be fatal, since the next line reads the value; a failure here also skips the
    // remaining rows.
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got.value().Text(), want);
  }
  // A scheme must begin with a letter, and a relative path may not have a colon in its first
  // segment, so "1a:b" fits neither form.
  EXPECT_FALSE(internal::ResolveReference("http://a/b", "1a:b").has_value());
}

TEST(ResolveReferenceTest, HostIsTakenFromTheResolvedParts) {
  const struct {
    const char* ref;
    const char* text;
    // Excludes user info and port but keeps the brackets of an IPv6 literal; empty both when there
    // is no authority and when its host is empty.
    const char* host;
  } cases[] = {
      {"https://u:p@h.test:8443/x", "https://u:p@h.test:8443/x", "h.test"},
      {"https://[::1]:8443/x", "https://[::1]:8443/x", "[::1]"},
      {"//h.test/x", "https://h.test/x", "h.test"},
      {"https:///h.test/x", "https:///h.test/x", ""},
      {"///h.test/x", "https:///h.test/x", ""},
      {"https://u@:1/x", "https://u@:1/x", ""},
      // No authority: the path "//h.test/x" is not a host, and its text must not reparse as one.
      {"https:/..//h.test/x", "https:/.//h.test/x", ""},
      {"https:h.test/x", "https:h.test/x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    auto got = internal::ResolveReference("https://base.test/a/b", c.ref);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got.value().Text(), c.text);
    EXPECT_EQ(got.value().Host(), c.host);
    // Resolving the output again must change nothing. For "https:/..//h.test/x", dropping the dot
    // segment leaves the path "//h.test/x", which gets "/." in front; the second pass drops that
    // "/." and has to put it back.
    auto again = internal::ResolveReference("https://base.test/a/b", got.value().Text());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again.value().Text(), c.text);
  }
}

}  // namespace
}  // namespace fxq::quotes
