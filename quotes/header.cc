/*
 * Keeps request fields under one canonical spelling and turns them into wire lines. Set, Del and
 * Get canonicalise the name they are given, so a match does not depend on the caller's letter
 * case. WireFieldLines filters and sorts a copy, which leaves the stored order as it was.
 */
#include "quotes/header.h"

#include <algorithm>

#include "base/ascii.h"

namespace fxq::quotes {

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? ascii::ToUpper(c) : ascii::ToLower(c);
    upper = c == '-';
  }
  return out;
}

void Header::Set(std::string_view name, std::string_view value) {
  std::string key = CanonicalHeaderKey(name);
  for (auto& [k, v] : fields_) {
    if (k == key) {
      v = value;
      return;
    }
  }
  fields_.emplace_back(std::move(key), std::string(value));
}

void Header::Del(std::string_view name) {
  std::string key = CanonicalHeaderKey(name);
  std::erase_if(fields_, [&](const auto& f) { return f.first == key; });
}

// The result points into fields_, so a later Set or Del can invalidate it. A field set to "" still
// gives a non-null pointer; null means absent.
const std::string* Header::Get(std::string_view name) const {
  std::string key = CanonicalHeaderKey(name);
  for (const auto& [k, v] : fields_) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::vector<std::string> WireFieldLines(const Header& header, bool zero_content_length,
                                        bool add_gzip) {
  std::vector<std::string> lines;
  if (const std::string* ua = header.Get("User-Agent")) lines.push_back("User-Agent: " + *ua);
  if (zero_content_length) lines.emplace_back("Content-Length: 0");
  auto rest = header.Fields();
  // Exact comparison is enough because Set stored canonical names. A stored Content-Length is
  // dropped here, so zero_content_length alone decides that line.
  std::erase_if(rest, [](const auto& f) {
    return f.first == "User-Agent" || f.first == "Content-Length" || f.first == "Host";
  });
  std::stable_sort(rest.begin(), rest.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, v] : rest) lines.push_back(k + ": " + v);
  if (add_gzip) lines.emplace_back("Accept-Encoding: gzip");
  return lines;
}

}  // namespace fxq::quotes
