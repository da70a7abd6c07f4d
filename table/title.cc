// Header titles: words split at case changes and underscores, dots judged, capitals.

#include <algorithm>

#include "base/utf8.h"
#include "table/config.h"
#include "table/content.h"
#include "unicode/unicode.h"

namespace fxq::table {
namespace {

enum CharClass { kOther, kLower, kUpper, kDigit };

CharClass classify(char32_t cp) {
  if (cp < 0x80) {
    if (cp >= 'a' && cp <= 'z') return kLower;
    if (cp >= 'A' && cp <= 'Z') return kUpper;
    if (cp >= '0' && cp <= '9') return kDigit;
    return kOther;
  }
  if (unicode::IsLower(cp)) return kLower;
  if (unicode::IsUpper(cp)) return kUpper;
  if (unicode::IsDigit(cp)) return kDigit;
  return kOther;
}

bool isDigitOrSpace(char32_t cp) { return (cp >= '0' && cp <= '9') || cp == ' '; }

}  // namespace

std::vector<std::string> SplitCamelCase(std::string_view s) {
  if (!utf8::Valid(s)) return {std::string(s)};

  std::vector<std::u32string> runs;
  CharClass last = kOther;
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::Decode(s.substr(i));
    const CharClass c = classify(d.cp);
    if (runs.empty() || c != last) runs.emplace_back();
    runs.back() += d.cp;
    last = c;
    i += d.len;
  }
  // "PDFLoader": the capital that starts a word leaves the run of capitals before it.
  for (size_t i = 0; i + 1 < runs.size(); ++i) {
    if (!runs[i].empty() && !runs[i + 1].empty() && classify(runs[i].front()) == kUpper &&
        classify(runs[i + 1].front()) == kLower) {
      runs[i + 1].insert(runs[i + 1].begin(), runs[i].back());
      runs[i].pop_back();
    }
  }

  std::vector<std::string> parts;
  for (const auto& run : runs) {
    if (run.empty() || run == U"_") continue;
    if (std::all_of(run.begin(), run.end(), [](char32_t cp) { return unicode::IsSpace(cp); })) {
      continue;
    }
    std::string part;
    for (char32_t cp : run) utf8::Append(part, cp);
    parts.push_back(std::move(part));
  }
  return parts;
}

std::string Title(std::string_view s) {
  std::u32string cps;
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::Decode(s.substr(i));
    cps += d.cp;
    i += d.len;
  }
  // Underscores first, over the whole text; then every dot is judged against that text, not
  // against dots already replaced ("a.." loses both, "1._2" keeps its dot).
  std::replace(cps.begin(), cps.end(), U'_', U' ');
  const std::u32string spaced_only = cps;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (spaced_only[i] != '.') continue;
    // A decimal point ("1.5") or a lone dot stays.
    const bool before_ok = i == 0 || isDigitOrSpace(spaced_only[i - 1]);
    const bool after_ok = i + 1 == cps.size() || isDigitOrSpace(spaced_only[i + 1]);
    if (!(before_ok && after_ok)) cps[i] = ' ';
  }
  std::string spaced;
  for (char32_t cp : cps) utf8::Append(spaced, cp);
  Behavior trim_all;
  trim_all.TrimSpace = trim_all.TrimTab = On;
  const std::string trimmed = Trimmer(trim_all, spaced);
  if (trimmed.empty()) return s.empty() ? "" : " ";

  std::string out;
  for (size_t i = 0; i < trimmed.size();) {
    const utf8::Decoded d = utf8::Decode(std::string_view(trimmed).substr(i));
    utf8::Append(out, unicode::ToUpper(d.cp));
    i += d.len;
  }
  return out;
}

}  // namespace fxq::table
