// Width and Truncate: whatever the text, cut to n cells it measures at most n cells, and the
// measure agrees with the sum of its code points' widths.
//
// Input: byte 0 is n (0 to 255); byte 1 the measure (bit 0 East Asian, bit 1 narrow box
// drawing, bits 2 to 7 the tab width modulo 33, 0 meaning the process's); byte 2 the length of
// a truncation marker (modulo 8) whose bytes follow; the rest is the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz/check.h"
#include "fuzz/process_env.h"
#include "table/internal/measure.h"
#include "table/width.h"

namespace {

using fxq::table::internal::codePointWidth;
using fxq::table::internal::Measure;
using fxq::table::internal::processMeasure;
using fxq::table::internal::stringWidth;
using fxq::table::internal::truncateWith;

// The width one code point at a time, as the decoder splits the text.
int codePointSum(std::string_view s, const Measure& m) {
  int total = 0;
  while (!s.empty()) {
    const fxq::utf8::Decoded d = fxq::utf8::Decode(s);
    total += codePointWidth(d.cp, m);
    s.remove_prefix(d.len);
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fxq::fuzz::fixProcessMeasure();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int n = data[0];
  Measure m;
  m.east_asian = (data[1] & 1) != 0;
  m.narrow_box = (data[1] & 2) != 0;
  m.tab_width = (data[1] >> 2) % 33;
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t marker_len = std::min<std::size_t>(data[2] % 8, rest.size());
  const std::string_view marker = rest.substr(0, marker_len);
  const std::string_view s = rest.substr(marker_len);

  // The measure chosen by the input.
  const int total = stringWidth(s, m);
  FXQ_FUZZ_CHECK(total >= 0);
  // Without escape sequences, the fast paths of the measure agree with the plain sum.
  FXQ_FUZZ_CHECK(s.find('\x1b') != std::string_view::npos || total == codePointSum(s, m));
  FXQ_FUZZ_CHECK(stringWidth(truncateWith(s, n, "", m), m) <= n);
  FXQ_FUZZ_CHECK(stringWidth(truncateWith(s, n, marker, m), m) <= n);

  // The public functions under the process's measure; the cached width agrees with a fresh one
  // (a lone ASCII byte is answered apart: a control character counts 1 there).
  const Measure pm = processMeasure();
  const bool lone_ascii = s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80;
  FXQ_FUZZ_CHECK(lone_ascii || fxq::table::Width(s) == stringWidth(s, pm));
  FXQ_FUZZ_CHECK(fxq::table::Width(fxq::table::Truncate(s, n)) <= n);
  FXQ_FUZZ_CHECK(fxq::table::Width(fxq::table::Truncate(s, n, {marker})) <= n);
  return 0;
}
