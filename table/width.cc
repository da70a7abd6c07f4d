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

#include "base/ascii.h"
#include "base/utf8.h"
#include "table/internal/measure.h"
#include "table/tab_width.h"
#include "unicode/tables.h"

namespace fxq::table {
namespace internal {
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
    // Indexed by a three-byte sequence's first byte (low four bits) and its raw second byte.
    blocks_.fill(kNotThreeBytes);
    for (uint32_t first = 0x800; first <= 0xFFFF; first += 64) {
      if (first >= 0xD800 && first <= 0xDFFF) continue;  // surrogates are no characters
      // 64 code points are 16 bytes of the class bits: one class when all 16 are the class
      // repeated four times.
      const uint8_t c = get(first);
      const auto* bytes = &bits_[first >> 2];
      const bool uniform = std::all_of(bytes, bytes + 16, [c](uint8_t x) { return x == c * 0x55; });
      blocks_[(first >> 12) << 8 | 0x80 | ((first >> 6) & 0x3F)] = uniform ? c : kMixed;
    }
  }

  // The class shared by the 64 code points that a three-byte sequence's first two bytes
  // select (classes are numbered by their width, kAmbiguous aside), or kMixed when they
  // differ, or kNotThreeBytes for an overlong form, a surrogate or a second byte that does not
  // continue the sequence. `lead` is the first byte's low four bits, `second` the raw byte.
  uint8_t block(unsigned lead, unsigned second) const { return blocks_[lead << 8 | second]; }
  static constexpr uint8_t kMixed = 4;
  static constexpr uint8_t kNotThreeBytes = 5;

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
    // Whole bytes (four code points) at once, the ragged ends one by one.
    while (lo <= hi && (lo & 3) != 0) setOne(lo++, c);
    for (; lo + 3 <= hi; lo += 4) bits_[lo >> 2] = static_cast<uint8_t>(c * 0x55);
    for (; lo <= hi; ++lo) setOne(lo, c);
  }
  void setOne(uint32_t cp, Class c) {
    const unsigned shift = (cp & 3) * 2;
    bits_[cp >> 2] = static_cast<uint8_t>((bits_[cp >> 2] & ~(3u << shift)) |
                                          (static_cast<unsigned>(c) << shift));
  }

  std::array<uint8_t, 0x10000 / 4> bits_;
  std::array<uint8_t, 16 * 256> blocks_;
};

// Set once the classes are built, so that the measure's common path can test a pointer
// instead of taking a function-local static's guard.
std::atomic<const BmpClasses*> g_bmp{nullptr};

const BmpClasses& bmpClasses() {
  static const BmpClasses classes;
  [[maybe_unused]] static const bool published =
      (g_bmp.store(&classes, std::memory_order_release), true);
  return classes;
}

int tabWidth(const Measure& m) { return m.tab_width > 0 ? m.tab_width : TabWidth(); }

// The general measure of `p` to `end`, adding to `total`: every code point decoded and looked
// up; -1 when it meets an ESC and `stop_at_escape`.
[[gnu::noinline]] int sumWidthsFrom(const unsigned char* p, const unsigned char* end, int total,
                                    const Measure& m, bool stop_at_escape) {
  while (p < end) {
    const unsigned b = *p;
    if (b == 0x1B && stop_at_escape) return -1;
    const utf8::Decoded d = utf8::Decode(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)));
    total += codePointWidth(d.cp, m);
    p += d.len;
  }
  return total;
}

// Sums the widths of the code points of `s`; -1 when it meets an ESC and `stop_at_escape`.
// Printable ASCII and three-byte sequences whose block of 64 code points shares one width
// (CJK and most scripts of the BMP) are measured here, in a loop that calls nothing; the
// first byte of anything else hands the rest of the text to the general measure.
[[gnu::always_inline]] inline int sumWidths(std::string_view s, const Measure& m,
                                            bool stop_at_escape) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const BmpClasses* bmp = g_bmp.load(std::memory_order_acquire);
  // Box drawing changes width under narrow_box: those texts take the general measure.
  if (bmp == nullptr || m.narrow_box) return sumWidthsFrom(p, end, 0, m, stop_at_escape);
  const unsigned ambiguous = m.east_asian ? 2 : 1;
  // Where a three-byte sequence can no longer start.
  const auto* const last3 = s.size() >= 3 ? end - 2 : p;
  int total = 0;
  while (p < end) {
    const unsigned b = *p;
    if (b - 0x20 < 0x5F) {
      ++total;
      ++p;
      continue;
    }
    const unsigned lead = b - 0xE0;  // the first byte's low four bits when it starts three
    if (lead < 0x10 && p < last3 && static_cast<signed char>(p[2]) < -0x40) {
      unsigned c = bmp->block(lead, p[1]);
      if (c > BmpClasses::kWide) {
        if (c == BmpClasses::kMixed) {
          c = bmp->get(lead << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
        }
        if (c == BmpClasses::kAmbiguous) c = ambiguous;
      }
      if (c <= BmpClasses::kWide) {
        total += static_cast<int>(c);
        p += 3;
        continue;
      }
    }
    return sumWidthsFrom(p, end, total, m, stop_at_escape);
  }
  return total;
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

namespace {

// Kept out of line: the copy it makes would give every measure a stack frame to unwind.
[[gnu::noinline]] int widthWithEscapes(std::string_view s, const Measure& m) {
  return sumWidths(stripEscapes(s), m, false);
}

}  // namespace

int stringWidth(std::string_view s, const Measure& m) {
  // One pass for the common text without escapes.
  const int plain = sumWidths(s, m, true);
  return plain >= 0 ? plain : widthWithEscapes(s, m);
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

}  // namespace internal

void InstallMeasureEnvironment(MeasureEnvironment env) {
  internal::g_east_asian.store(env.east_asian, std::memory_order_relaxed);
  internal::g_narrow_box.store(env.narrow_box, std::memory_order_relaxed);
  TabInstance().SetSource(std::move(env.tab_width));
}

int Width(std::string_view s) {
  if (s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80) {
    return s[0] == '\t' ? TabWidth() : 1;
  }
  if (ascii::AllPrintable(s)) return static_cast<int>(s.size());  // cheaper to count than look up
  // No cache: a cell-sized text is measured in about the time a lookup takes, and a miss
  // (hash, lock, eviction, a working set beyond the processor's caches) cost several times
  // the measure.
  return internal::stringWidth(s, internal::processMeasure());
}

std::string Truncate(std::string_view s, int n, std::initializer_list<std::string_view> markers) {
  std::string marker;
  for (std::string_view part : markers) marker += part;
  return internal::truncateWith(s, n, marker, internal::processMeasure());
}

}  // namespace fxq::table
