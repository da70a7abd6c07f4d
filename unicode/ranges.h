#ifndef FXQ_UNICODE_RANGES_H_
#define FXQ_UNICODE_RANGES_H_

// The shape of every generated character table (tools/gen_unicode_tables.py): sorted,
// non-overlapping code point ranges and case-mapping runs, and the lookups over them.

#include <algorithm>
#include <cstdint>
#include <span>

namespace fxq::unicode {

struct Range {
  uint32_t lo;
  uint32_t hi;
};

// Every `stride`-th code point from `lo` to `hi` maps to itself plus `delta`.
struct CaseRun {
  uint32_t lo;
  uint32_t hi;
  int32_t delta;
  uint32_t stride;
};

// Whether `cp` lies in one of `ranges`.
inline bool InRanges(std::span<const Range> ranges, char32_t cp) {
  // First range whose end is not below cp.
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), cp,
                                   [](const Range& r, char32_t c) { return r.hi < c; });
  return it != ranges.end() && it->lo <= cp;
}

// `cp` mapped by the run that holds it; code points outside every run map to themselves.
inline char32_t MapByRuns(std::span<const CaseRun> runs, char32_t cp) {
  const auto it = std::lower_bound(runs.begin(), runs.end(), cp,
                                   [](const CaseRun& r, char32_t c) { return r.hi < c; });
  if (it == runs.end() || cp < it->lo || (cp - it->lo) % it->stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int64_t>(cp) + it->delta);
}

}  // namespace fxq::unicode

#endif  // FXQ_UNICODE_RANGES_H_
