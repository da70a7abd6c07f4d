#ifndef FXQ_BASE_UTF8_H_
#define FXQ_BASE_UTF8_H_

// Strict UTF-8 decoding, the one decoder of the program (options, reply, table): an invalid,
// overlong, surrogate or truncated sequence yields U+FFFD for its first byte alone, so every
// byte of the input is accounted for, and Diagnose tells where and why such a sequence breaks.
// Inline: the width measure decodes in its inner loop.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fxq::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t cp;
  size_t len;  // bytes consumed, at least 1
};

// Why a sequence is ill-formed.
enum class Fault : uint8_t {
  kNone,
  kLeadByte,      // a byte that starts no sequence (0x80..0xC1, 0xF5..0xFF)
  kContinuation,  // no byte 0x80..0xBF, or the end, where a continuation byte belongs
  kAfterE0,       // second byte outside 0xA0..0xBF after 0xE0: an overlong form
  kAfterED,       // second byte outside 0x80..0x9F after 0xED: a surrogate
  kAfterF0,       // second byte outside 0x90..0xBF after 0xF0: an overlong form
  kAfterF4,       // second byte outside 0x80..0x8F after 0xF4: above U+10FFFF
};

// What a lead byte asks of the bytes after it: the one statement of the rules.
struct Lead {
  size_t need;           // continuation bytes; 0 for a byte that starts no sequence
  unsigned char lo, hi;  // the range allowed for the second byte
  Fault second;          // the fault of a second byte outside that range
};

constexpr Lead LeadOf(unsigned char b0) {
  if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED) return {2, 0x80, 0xBF, Fault::kContinuation};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {1, 0x80, 0xBF, Fault::kContinuation};
  if (b0 == 0xE0) return {2, 0xA0, 0xBF, Fault::kAfterE0};
  if (b0 == 0xED) return {2, 0x80, 0x9F, Fault::kAfterED};
  if (b0 >= 0xF1 && b0 <= 0xF3) return {3, 0x80, 0xBF, Fault::kContinuation};
  if (b0 == 0xF0) return {3, 0x90, 0xBF, Fault::kAfterF0};
  if (b0 == 0xF4) return {3, 0x80, 0x8F, Fault::kAfterF4};
  return {0, 0, 0, Fault::kLeadByte};
}

// Decodes the code point at the start of `s`, which must not be empty.
inline Decoded Decode(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  const Lead lead = LeadOf(b0);
  if (lead.need == 0 || s.size() <= lead.need) return {kReplacement, 1};
  char32_t cp = b0 & (0x7Fu >> (lead.need + 1));  // the bits the lead byte carries
  for (size_t i = 1; i <= lead.need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lead.lo : 0x80) || b > (i == 1 ? lead.hi : 0xBF)) return {kReplacement, 1};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, lead.need + 1};
}

// Where the sequence at the start of `s` (not empty) breaks: the offset of the first byte that
// does not fit, or of the end that comes too early, and why; {0, kNone} when it is well-formed.
struct Break {
  size_t at;
  Fault fault;
};
inline Break Diagnose(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {0, Fault::kNone};
  const Lead lead = LeadOf(b0);
  if (lead.need == 0) return {0, Fault::kLeadByte};
  for (size_t i = 1; i <= lead.need; ++i) {
    if (i == s.size()) return {i, Fault::kContinuation};
    const auto b = static_cast<unsigned char>(s[i]);
    if (i == 1 && (b < lead.lo || b > lead.hi)) return {i, lead.second};
    if (b < 0x80 || b > 0xBF) return {i, Fault::kContinuation};
  }
  return {0, Fault::kNone};
}

// Whether `d` stands for an ill-formed byte rather than a character (a real U+FFFD takes three
// bytes).
constexpr bool Invalid(const Decoded& d) { return d.cp == kReplacement && d.len == 1; }

// Decodes the code point that ends at `s.end()`, which must not be empty.
inline Decoded DecodeLast(std::string_view s) {
  size_t start = s.size() - 1;
  // A code point is at most 4 bytes: step back over at most 3 continuation bytes.
  const size_t limit = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const Decoded d = Decode(s.substr(start));
  if (start + d.len != s.size()) return {kReplacement, 1};
  return d;
}

inline bool Valid(std::string_view s) {
  while (!s.empty()) {
    const Decoded d = Decode(s);
    if (Invalid(d)) return false;
    s.remove_prefix(d.len);
  }
  return true;
}

inline void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace fxq::utf8

#endif  // FXQ_BASE_UTF8_H_
