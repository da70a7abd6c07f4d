#ifndef FXQ_BASE_HEX_H_
#define FXQ_BASE_HEX_H_

// Hexadecimal digits in and out, for escapes in messages and URLs.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fxq::hex {

enum class Case { kUpper, kLower };

// Appends `value` in at least `min_digits` digits (more when it needs them), zero-filled.
inline void Append(std::string& out, std::uint32_t value, std::size_t min_digits,
                   Case letters = Case::kUpper) {
  const char* digits = letters == Case::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::size_t n = 1;
  while (n < 8 && (value >> (4 * n)) != 0) ++n;
  if (n < min_digits) n = min_digits;
  for (std::size_t k = n; k-- > 0;) {
    out.push_back(k < 8 ? digits[(value >> (4 * k)) & 0xF] : '0');
  }
}

// The value of one hex digit of either case, or -1.
constexpr int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace fxq::hex

#endif  // FXQ_BASE_HEX_H_
