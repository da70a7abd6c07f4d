#ifndef FXQ_BASE_ASCII_H_
#define FXQ_BASE_ASCII_H_

// ASCII letter case and blanks, whatever the C locale says: protocol names, header fields,
// environment values and file lines are compared byte by byte, never by the user's locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace fxq::ascii {

constexpr bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAlpha(char c) { return IsUpper(c) || IsLower(c); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Space or horizontal tab: the blanks of HTTP and of most configuration lines.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The white space of the C locale: blank, line feed, carriage return, vertical tab, form feed.
constexpr bool IsSpace(char c) { return IsBlank(c) || (c >= '\n' && c <= '\r'); }

constexpr char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLower(c);
  return out;
}

// Printable ASCII (0x20..0x7E) alone: a text whose display width is its length wherever it
// stands.
constexpr bool AllPrintable(std::string_view s) {
  for (const char c : s) {
    if (c < 0x20 || c > 0x7E) return false;  // bytes above 0x7F too, whether char is signed or not
  }
  return true;
}

// Equal when letter case is ignored.
constexpr bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToLower(x) == ToLower(y);
         });
}

// `s` without the characters at either end for which `strip` holds.
template <class Pred>
constexpr std::string_view TrimIf(std::string_view s, Pred strip) {
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::string_view TrimBlanks(std::string_view s) { return TrimIf(s, IsBlank); }
constexpr std::string_view TrimSpace(std::string_view s) { return TrimIf(s, IsSpace); }

}  // namespace fxq::ascii

#endif  // FXQ_BASE_ASCII_H_
