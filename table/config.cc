/*
 * Builds the default table configuration, lays a partial configuration over a complete one, and
 * trims text as the behaviour switches say. mergeConfig starts from a copy of the defaults,
 * overrides the table-wide fields and passes the header, row and footer sections to
 * mergeCellConfig, which merges per-column lists and width maps entry by entry. For most fields a
 * zero or empty value means "not set", so a given configuration cannot use it to cancel a default.
 * Neither merge changes its arguments.
 */
#include "table/config.h"

#include <algorithm>

#include "base/utf8.h"
#include "unicode/unicode.h"

namespace fxq::table {
namespace {

CellConfig defaultCellConfig(int auto_wrap, State auto_format, const Align& align) {
  CellConfig c;
  c.Formatting.AutoWrap = auto_wrap;
  c.Formatting.AutoFormat = auto_format;
  c.Padding.Global = Padding{" ", " ", "", "", true};
  c.Alignment.Global = align;
  return c;
}

// Lengthens `into` to the length of `given`, then lets every set entry of `given` win.
template <class T, class IsSet>
void mergeList(std::vector<T>& into, const std::vector<T>& given, IsSet is_set) {
  // `into` is never shortened, and the new slots are default-constructed, so they stay unset until
  // given. Merging {"", "", "right"} over {"left"} yields {"left", "", "right"}.
  if (into.size() < given.size()) into.resize(given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    if (is_set(given[i])) into[i] = given[i];
  }
}

void mergeWidths(std::map<int, int>& into, const std::map<int, int>& given) {
  for (const auto& [col, width] : given) {
    // A zero leaves the default in place, but a negative width is stored. In Widths.PerColumn that
    // matters: normalizeWidths takes only fixed widths of 0 or more, so -1 gives a column its
    // measured width back.
    if (width != 0) into[col] = width;
  }
}

}  // namespace

Config defaultConfig() {
  Config c;
  c.Header = defaultCellConfig(2, On, AlignCenter);
  c.Row = defaultCellConfig(1, Off, AlignLeft);
  c.Footer = defaultCellConfig(1, Off, AlignRight);
  c.Behavior.AutoHide = Off;
  c.Behavior.TrimSpace = On;
  c.Behavior.TrimLine = On;
  c.Behavior.TrimTab = On;
  c.Behavior.Structs.AutoHeader = Off;
  c.Behavior.Structs.Tags = {"json", "db"};
  return c;
}

CellConfig mergeCellConfig(const CellConfig& defaults, const CellConfig& given) {
  CellConfig r = defaults;
  if (!given.Formatting.Alignment.empty()) r.Formatting.Alignment = given.Formatting.Alignment;
  if (given.Formatting.AutoWrap != 0) r.Formatting.AutoWrap = given.Formatting.AutoWrap;
  // No test for Unset here: a given header section that leaves AutoFormat alone replaces the
  // default On with Unset.
  r.Formatting.AutoFormat = given.Formatting.AutoFormat;

  // Two spellings of the merge mode; the newer one wins and both end up equal.
  if (given.Merging.Mode != 0) {
    r.Merging.Mode = r.Formatting.MergeMode = given.Merging.Mode;
  } else if (given.Formatting.MergeMode != 0) {
    r.Merging.Mode = r.Formatting.MergeMode = given.Formatting.MergeMode;
  }
  // Replaces the whole map, unlike the width maps below, where default entries for other columns
  // survive.
  if (!given.Merging.ByColumnIndex.empty()) r.Merging.ByColumnIndex = given.Merging.ByColumnIndex;

  if (given.Padding.Global.Paddable()) r.Padding.Global = given.Padding.Global;
  mergeList(r.Padding.PerColumn, given.Padding.PerColumn,
            [](const Padding& p) { return p.Paddable(); });
  mergeList(r.Callbacks.PerColumn, given.Callbacks.PerColumn,
            [](const auto& f) { return static_cast<bool>(f); });
  mergeList(r.Filter.PerColumn, given.Filter.PerColumn,
            [](const auto& f) { return static_cast<bool>(f); });
  mergeList(r.Alignment.PerColumn, given.Alignment.PerColumn,
            [](const Align& a) { return !a.empty(); });
  mergeList(r.ColumnAligns, given.ColumnAligns, [](const Align& a) { return !a.empty(); });

  if (given.Callbacks.Global) r.Callbacks.Global = given.Callbacks.Global;
  if (given.Filter.Global) r.Filter.Global = given.Filter.Global;
  if (!given.Alignment.Global.empty()) r.Alignment.Global = given.Alignment.Global;
  if (given.ColMaxWidths.Global != 0) r.ColMaxWidths.Global = given.ColMaxWidths.Global;
  mergeWidths(r.ColMaxWidths.PerColumn, given.ColMaxWidths.PerColumn);
  return r;
}

Config mergeConfig(const Config& defaults, const Config& given) {
  Config r = defaults;
  if (given.MaxWidth != 0) r.MaxWidth = given.MaxWidth;
  // Either side can turn this on, so a given false does not undo a default true.
  r.Debug = defaults.Debug || given.Debug;

  // The switches are tri-state, so "not set" is a value of its own and is taken as given.
  // TrimLine stays as the defaults have it.
  r.Behavior.AutoHide = given.Behavior.AutoHide;
  r.Behavior.TrimSpace = given.Behavior.TrimSpace;
  r.Behavior.TrimTab = given.Behavior.TrimTab;
  r.Behavior.Header = given.Behavior.Header;
  r.Behavior.Footer = given.Behavior.Footer;
  r.Behavior.Compact = given.Behavior.Compact;
  r.Behavior.Structs.AutoHeader = given.Behavior.Structs.AutoHeader;
  if (!given.Behavior.Structs.Tags.empty()) r.Behavior.Structs.Tags = given.Behavior.Structs.Tags;

  if (given.Widths.Global != 0) r.Widths.Global = given.Widths.Global;
  mergeWidths(r.Widths.PerColumn, given.Widths.PerColumn);

  r.Header = mergeCellConfig(defaults.Header, given.Header);
  r.Row = mergeCellConfig(defaults.Row, given.Row);
  r.Footer = mergeCellConfig(defaults.Footer, given.Footer);

  r.Stream.Enable = defaults.Stream.Enable || given.Stream.Enable;
  r.Stream.StrictColumns = given.Stream.StrictColumns;
  return r;
}

std::string Trimmer(const Behavior& behavior, std::string_view s) {
  return std::string(TrimmedView(behavior, s));
}

// The result points into `s`, so the text must outlive it; Trimmer makes an owned copy instead.
std::string_view TrimmedView(const Behavior& behavior, std::string_view s) {
  const bool space = on(behavior.TrimSpace);
  const bool tab = on(behavior.TrimTab);
  if (!space && !tab) return s;
  auto trimmable = [&](char32_t cp) {
    // A TAB obeys TrimTab alone, although it is white space too, so it has to be tested first.
    // With only TrimSpace on, "\t a" stays as it is, because the TAB stops the loop at once.
    if (cp == '\t') return tab;
    return space && unicode::IsSpace(cp);
  };
  while (!s.empty()) {
    // Whole code points are removed, so a multi-byte space is never cut in the middle.
    const utf8::Decoded d = utf8::Decode(s);
    if (!trimmable(d.cp)) break;
    s.remove_prefix(d.len);
  }
  while (!s.empty()) {
    const utf8::Decoded d = utf8::DecodeLast(s);
    if (!trimmable(d.cp)) break;
    s.remove_suffix(d.len);
  }
  return s;
}

}  // namespace fxq::table
