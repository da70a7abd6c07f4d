#include "table/width.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/env.h"
#include "table/internal/measure.h"
#include "table/internal/unicode_tables.h"
#include "table/internal/utf8.h"

namespace fxq::table {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kReset = "\x1b[0m";

// Width classes of the Basic Multilingual Plane, two bits a code point, so that the common case
// is one load instead of three binary searches. Built once from the range tables, applying the
// rules from the weakest to the strongest so that the first matching rule wins.
class BmpClasses {
 public:
  enum Class : uint8_t { kZero = 0, kNarrow = 1, kWide = 2, kAmbiguous = 3 };

  BmpClasses() {
    bits_.fill(0x55);  // every code point kNarrow
    setAll(unicode::AmbiguousRanges, kAmbiguous);
    set(0xFFFD, 0xFFFD, kNarrow);  // ambiguous, yet one cell in every mode
    setAll(unicode::WideRanges, kWide);
    setAll(unicode::ZeroWidthRanges, kZero);
    set(0x00, 0x1F, kZero);
    set(0x7F, 0x9F, kZero);
    set(0x2028, 0x2029, kZero);
    set(0xFFFE, 0xFFFF, kZero);
  }

  Class get(char32_t cp) const {
    return static_cast<Class>((bits_[cp >> 2] >> ((cp & 3) * 2)) & 3);
  }

 private:
  void setAll(std::span<const unicode::Range> ranges, Class c) {
    for (const auto& r : ranges) {
      if (r.lo > 0xFFFF) break;
      set(r.lo, std::min<uint32_t>(r.hi, 0xFFFF), c);
    }
  }
  void set(uint32_t lo, uint32_t hi, Class c) {
    for (uint32_t cp = lo; cp <= hi; ++cp) {
      const unsigned shift = (cp & 3) * 2;
      bits_[cp >> 2] = static_cast<uint8_t>((bits_[cp >> 2] & ~(3u << shift)) |
                                            (static_cast<unsigned>(c) << shift));
    }
  }

  std::array<uint8_t, 0x10000 / 4> bits_;
};

const BmpClasses& bmpClasses() {
  static const BmpClasses classes;
  return classes;
}

int tabWidth(const Measure& m) { return m.tab_width > 0 ? m.tab_width : TabWidth(); }

// Sums the widths of the code points of `s`; -1 when it meets an ESC and `stop_at_escape`.
int sumWidths(std::string_view s, const Measure& m, bool stop_at_escape) {
  const BmpClasses& bmp = bmpClasses();
  const int class_width[4] = {0, 1, 2, m.east_asian ? 2 : 1};
  const bool narrow_box = m.narrow_box;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  int total = 0;
  while (p < end) {
    const unsigned b = *p;
    if (b < 0x80) {
      if (b >= 0x20 && b < 0x7F) {
        ++total;
      } else if (b == '\t') {
        total += tabWidth(m);
      } else if (b == 0x1B && stop_at_escape) {
        return -1;
      }
      ++p;
      continue;
    }
    // Three-byte sequences that need no range check beyond the continuation bytes: most of the
    // BMP, CJK included. Everything else takes the full decoder.
    if ((b & 0xF0) == 0xE0 && b != 0xE0 && b != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
      const char32_t cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
      total += narrow_box && cp >= 0x2500 && cp <= 0x257F ? 1 : class_width[bmp.get(cp)];
      continue;
    }
    const utf8::Decoded d = utf8::Decode(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)));
    p += d.len;
    if (d.cp > 0xFFFF || narrow_box) {
      total += codePointWidth(d.cp, m);
      continue;
    }
    const char32_t cp = d.cp;
    total += class_width[bmp.get(cp)];
  }
  return total;
}

// Printable ASCII alone: its width is its length, cheaper to count than to look up.
bool plainAscii(std::string_view s) {
  for (const char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Whether `s` (starting with ESC) is the beginning of a CSI or OSC sequence cut off by the end.
bool unfinishedEscape(std::string_view s) {
  if (s.size() < 2) return true;
  if (s[1] == '[') {
    size_t i = 2;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
    return i == s.size();
  }
  if (s[1] == ']') return s.find('\n') == std::string_view::npos;
  return false;
}

// Installed by the program; relaxed is enough, nothing else is published with them.
std::atomic<bool> g_east_asian{false};
std::atomic<bool> g_narrow_box{false};

}  // namespace

void InstallMeasureEnvironment(MeasureEnvironment env) {
  g_east_asian.store(env.east_asian, std::memory_order_relaxed);
  g_narrow_box.store(env.narrow_box, std::memory_order_relaxed);
  TabInstance().SetSource(std::move(env.tab_width));
}

Measure processMeasure() {
  Measure m;
  m.east_asian = g_east_asian.load(std::memory_order_relaxed);
  m.narrow_box = g_narrow_box.load(std::memory_order_relaxed);
  return m;
}

int codePointWidth(char32_t cp, const Measure& m) {
  if (cp == '\t') return tabWidth(m);
  if (m.narrow_box && cp >= 0x2500 && cp <= 0x257F) return 1;
  if (cp >= 0x20 && cp <= 0x7E) return 1;
  if (cp <= 0xFFFF) {
    switch (bmpClasses().get(cp)) {
      case BmpClasses::kZero:
        return 0;
      case BmpClasses::kNarrow:
        return 1;
      case BmpClasses::kWide:
        return 2;
      case BmpClasses::kAmbiguous:
        return m.east_asian ? 2 : 1;
    }
  }
  if (unicode::InRanges(unicode::ZeroWidthRanges, cp)) return 0;
  if (unicode::InRanges(unicode::WideRanges, cp) || (cp >= 0x1F1E6 && cp <= 0x1F1FF)) return 2;
  if (unicode::InRanges(unicode::AmbiguousRanges, cp)) return m.east_asian ? 2 : 1;
  return 1;
}

size_t EscapeScanner::LengthAt(size_t i) {
  const std::string_view s = s_;
  if (i + 1 >= s.size() || s[i] != kEsc) return 0;
  const size_t start = i;
  i += 2;
  if (s[start + 1] == '[') {
    // Parameter and intermediate bytes never include ESC, so CSI scans cannot overlap.
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    examined_ += i - start;
    return i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E ? i + 1 - start : 0;
  }
  if (s[start + 1] == ']') {
    if (start > osc_dead_from_ && start < osc_dead_to_) return 0;
    for (; i < s.size() && s[i] != '\n'; ++i) {
      if (s[i] == '\a') {
        examined_ += i - start;
        return i + 1 - start;
      }
      if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') {
        examined_ += i - start;
        return i + 2 - start;
      }
    }
    examined_ += i - start;
    osc_dead_from_ = start;
    osc_dead_to_ = i;
  }
  return 0;
}

std::string stripEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  EscapeScanner scan(s);
  for (size_t i = 0; i < s.size();) {
    if (s[i] == kEsc) {
      if (const size_t len = scan.LengthAt(i)) {
        i += len;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

int stringWidth(std::string_view s, const Measure& m) {
  // One pass for the common text without escapes.
  const int plain = sumWidths(s, m, true);
  return plain >= 0 ? plain : sumWidths(stripEscapes(s), m, false);
}

std::string truncateWith(std::string_view s, int n, std::string_view marker, const Measure& m) {
  if (n <= 0) return "";
  // One ASCII byte counts as Width() counts it, a lone ESC or control byte included.
  const int total = s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80
                        ? (s[0] == '\t' ? tabWidth(m) : 1)
                        : stringWidth(s, m);
  if (total == 0) return std::string(s);
  if (n >= total) {
    std::string out(s);
    if (s.find(kEsc) != std::string_view::npos && !s.ends_with(kReset)) out += kReset;
    return out;
  }
  if (!marker.empty()) {
    const int room = n - stringWidth(marker, m);
    if (room < 0) return truncateWith(marker, n, "", m);
    return truncateWith(s, room, "", m) + std::string(marker);
  }

  std::string out;
  int kept = 0;
  bool copied_escape = false;
  bool unfinished = false;
  EscapeScanner scan(s);
  for (size_t i = 0; i < s.size();) {
    if (s[i] == kEsc) {
      if (const size_t len = scan.LengthAt(i)) {
        out.append(s.substr(i, len));
        copied_escape = true;
        i += len;
        continue;
      }
      // Not a sequence we know: drop it, up to the next ESC.
      const size_t next = s.find(kEsc, i + 1);
      if (next == std::string_view::npos) unfinished = unfinishedEscape(s.substr(i));
      i = next == std::string_view::npos ? s.size() : next;
      continue;
    }
    const utf8::Decoded d = utf8::Decode(s.substr(i));
    const int w = codePointWidth(d.cp, m);
    if (kept + w > n) break;
    kept += w;
    out.append(s.substr(i, d.len));
    i += d.len;
  }
  // Close any attribute left open by a copied or cut-off sequence.
  const bool reset =
      copied_escape || (unfinished && kept > 0 && s.find("\x1b[") != std::string_view::npos);
  if (reset && !out.ends_with(kReset)) out += kReset;
  return out;
}

int Width(std::string_view s) {
  if (s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80) {
    return s[0] == '\t' ? TabWidth() : 1;
  }
  if (plainAscii(s)) return static_cast<int>(s.size());
  // No cache: a cell-sized text is measured in about the time a lookup takes, and a miss
  // (hash, lock, eviction, a working set beyond the processor's caches) cost several times
  // the measure.
  return stringWidth(s, processMeasure());
}

std::string Truncate(std::string_view s, int n, std::initializer_list<std::string_view> markers) {
  std::string marker;
  for (std::string_view part : markers) marker += part;
  return truncateWith(s, n, marker, processMeasure());
}

}  // namespace fxq::table
