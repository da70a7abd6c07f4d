#ifndef FXQ_BASE_LENGTH_PREFIX_H_
#define FXQ_BASE_LENGTH_PREFIX_H_

// Lengths written in front of texts in a compact store: groups of 7 bits, lowest first, each
// byte but the last with its top bit set. A length below 128 takes one byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace fxq::length_prefix {

// Bytes that Put writes for `n`.
constexpr size_t Size(size_t n) {
  size_t bytes = 1;
  for (; n >= 0x80; n >>= 7) ++bytes;
  return bytes;
}

inline void Put(std::string& out, size_t n) {
  for (; n >= 0x80; n >>= 7) out.push_back(static_cast<char>((n & 0x7F) | 0x80));
  out.push_back(static_cast<char>(n));
}

// Reads the length at `in[at]` and moves `at` past it. The bytes must have been written by Put.
inline size_t Get(std::string_view in, size_t& at) {
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(in[at++]);
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
  }
}

}  // namespace fxq::length_prefix

#endif  // FXQ_BASE_LENGTH_PREFIX_H_
