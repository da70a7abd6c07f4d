#ifndef FXQ_BASE_UTF8_H_
#define FXQ_BASE_UTF8_H_

// Strict UTF-8 decoding, the one decoder of the program (options, reply, table): an invalid,
// overlong, surrogate or truncated sequence yields U+FFFD for its first byte alone, so every
// byte of the input is accounted for. Inline: the width measure decodes in its inner loop.

#include <cstddef>
#include <string>
#include <string_view>

namespace fxq::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t cp;
  size_t len;  // bytes consumed, at least 1
};

// Decodes the code point at the start of `s`, which must not be empty.
inline Decoded Decode(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacement, 1};
  }
  if (s.size() <= need) return {kReplacement, 1};
  for (size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {kReplacement, 1};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, need + 1};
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
