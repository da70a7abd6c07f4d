// Redirect targets: a Location value resolved against a fixed base. Checked at start: the
// reference resolution examples of RFC 3986 (normal and abnormal). For every input: a resolved
// target resolves to itself again (its text is a fixed point, against any base), and its host
// is the one its text gives when read again.
//
// Input: byte 0 picks the base; the rest is the Location value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "quotes/internal/url_resolve.h"

namespace {

using fxq::quotes::internal::ResolveReference;

constexpr const char* kBases[] = {
    "http://a/b/c/d;p?q",
    "https://127.0.0.1:8443/exchanges/ns/getLatest?a=1",
    "https://user:pw@[::1]:443/x/",
    "https://h.test",
};

void CheckExamples() {
  // clang-format off
  const std::pair<const char*, const char*> kExamples[] = {
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"}, {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"}, {"g?y#s", "http://a/b/c/g?y"}, {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y"}, {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
      {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"},
      {"../../", "http://a/"}, {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g"}, {"g#s/../x", "http://a/b/c/g"}, {"http:g", "http:g"},
  };
  // clang-format on
  for (const auto& [ref, want] : kExamples) {
    auto got = ResolveReference(kBases[0], ref);
    FXQ_FUZZ_CHECK(got.has_value() && got.value().Text() == want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckExamples();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* base = kBases[data[0] % std::size(kBases)];
  const std::string_view location(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto target = ResolveReference(base, location);
  if (!target) return 0;
  const std::string text = target.value().Text();
  for (const char* other : kBases) {
    auto again = ResolveReference(other, text);
    FXQ_FUZZ_CHECK(again.has_value());
    FXQ_FUZZ_CHECK(again.value().Text() == text);
    FXQ_FUZZ_CHECK(again.value().Host() == target.value().Host());
  }
  return 0;
}
