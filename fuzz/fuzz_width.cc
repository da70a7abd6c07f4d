// Width and Truncate: whatever the text, cut to n cells it measures at most n cells.
//
// Input: byte 0 is n (0 to 255); byte 1 the measure (bit 0 East Asian, bit 1 narrow box
// drawing, bits 2 to 7 the tab width modulo 33, 0 meaning the process's); byte 2 the length of
// a truncation marker (modulo 8) whose bytes follow; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/process_env.h"
#include "table/internal/measure.h"
#include "table/width.h"

namespace {

using fxq::table::Measure;

void check(bool ok) {
  if (!ok) std::abort();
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
  const int total = fxq::table::stringWidth(s, m);
  check(total >= 0);
  check(fxq::table::stringWidth(fxq::table::truncateWith(s, n, "", m), m) <= n);
  check(fxq::table::stringWidth(fxq::table::truncateWith(s, n, marker, m), m) <= n);

  // The public functions under the process's measure; the cached width agrees with a fresh one.
  const Measure& pm = fxq::table::processMeasure();
  check(fxq::table::Width(s) == fxq::table::stringWidth(s, pm));
  check(fxq::table::Width(fxq::table::Truncate(s, n)) <= n);
  check(fxq::table::Width(fxq::table::Truncate(s, n, {marker})) <= n);
  return 0;
}
