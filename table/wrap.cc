// Cell texts into physical lines (trimmed, TABs expanded, split, wrapped to a limit).

#include <algorithm>

#include "base/utf8.h"
#include "table/content.h"
#include "table/internal/measure.h"
#include "table/tab_width.h"
#include "table/width.h"

namespace fxq::table {
namespace {

// Goes at the end of a piece cut by Truncate in truncate mode. The break marker below ends a line
// only where a word was cut, not where a line ends at a blank.
constexpr std::string_view kTruncateMarker = "…";
constexpr std::string_view kBreakMarker = "↩";

// The mode arrives as a plain int from Formatting.AutoWrap, and wrapPiece treats a value outside
// this list like kWrapNone.
enum WrapMode { kWrapNone = 0, kWrapNormal = 1, kWrapTruncate = 2, kWrapBreak = 3 };

// Appends to `out` the pieces of `s` between its line feeds, as views into `s`.
void splitLines(std::string_view s, std::vector<std::string_view>& out) {
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    out.push_back(s.substr(start, nl - start));
  }
  // The rest is pushed even when empty, so an empty text gives one empty line and "a\n" gives "a"
  // and "".
  out.push_back(s.substr(start));
}

// Puts the same number of blanks for each TAB, whatever column it stands in: with a tab width of
// 4, "a\tb" becomes "a", four blanks, "b".
std::string expandTabs(std::string_view s) {
  std::string out;
  const std::string spaces(static_cast<size_t>(TabWidth()), ' ');
  for (char c : s) {
    if (c == '\t') {
      out += spaces;
    } else {
      out += c;
    }
  }
  return out;
}

// Cuts `word` into pieces of at most `width` cells (at least one code point each), ending every
// piece but the last with `marker`.
std::vector<std::string> breakWord(std::string_view word, int width, std::string_view marker) {
  // Room is kept for the marker in each piece, the last included, since the loop can't know which
  // is last. With width 4 and a one-cell marker room is 3, so "abcdef" becomes "abc" plus marker,
  // then "def". The floor of 1 covers a marker as wide as the limit.
  const int room = std::max(1, width - Width(marker));
  std::vector<std::string> parts(1);
  int used = 0;
  // An escape sequence is one piece of no width: cut inside it, it would swallow what follows.
  internal::EscapeScanner escapes(word);
  for (size_t i = 0; i < word.size();) {
    size_t len = escapes.LengthAt(i);
    const bool escape = len > 0;
    int w = 0;
    if (!escape) {
      len = utf8::Decode(word.substr(i)).len;
      w = Width(word.substr(i, len));
    }
    // Without `used > 0`, a two-cell character meeting a room of 1 would first leave a piece
    // holding nothing but the marker.
    if (!escape && used > 0 && used + w > room) {
      parts.back().append(marker);
      parts.emplace_back();
      used = 0;
    }
    parts.back().append(word.substr(i, len));
    used += w;
    i += len;
  }
  return parts;
}

// Fills lines of at most `width` cells word by word; longer words are broken.
std::vector<std::string> wrapWords(std::string_view piece, int width, std::string_view marker) {
  std::vector<std::string> lines;
  std::string current;
  int used = 0;
  size_t pos = 0;
  // A blank inside an escape sequence (an intermediate byte) does not end a word.
  internal::EscapeScanner escapes(piece);
  while (pos < piece.size()) {
    // Runs of blanks vanish here; words are joined again by a single blank, and leading and
    // trailing ones are lost.
    if (piece[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < piece.size() && piece[end] != ' ') {
      const size_t len = piece[end] == '\x1b' ? escapes.LengthAt(end) : 0;
      end += len > 0 ? len : 1;
    }
    const std::string_view word = piece.substr(pos, end - pos);
    pos = end;
    const int w = Width(word);
    // The 1 is the joining blank: with 3 cells used and a word of 4, a width of 8 is just enough.
    if (!current.empty() && used + 1 + w <= width) {
      current += ' ';
      current.append(word);
      used += 1 + w;
      continue;
    }
    // A moved-from string has an unspecified value, so `current` is cleared before it is filled
    // again.
    if (!current.empty()) lines.push_back(std::move(current));
    current.clear();
    used = 0;
    if (w <= width) {
      current.assign(word);
      used = w;
      continue;
    }
    std::vector<std::string> parts = breakWord(word, width, marker);
    // The last piece stays open as the current line, so the next word can still join it. The
    // earlier pieces are full and go out as they are.
    current = std::move(parts.back());
    used = Width(current);
    parts.pop_back();
    for (auto& p : parts) lines.push_back(std::move(p));
  }
  // A piece of nothing but blanks still yields one empty line.
  if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
  return lines;
}

// Expects a limit above 0; PrepareCell handles 0 itself. The two wrapping modes leave a piece that
// fits untouched, inner blanks included, while truncation always gives exactly one line.
std::vector<std::string> wrapPiece(std::string_view piece, int mode, int limit) {
  switch (mode) {
    case kWrapNormal:
      if (Width(piece) > limit) return wrapWords(piece, limit, "");
      break;
    case kWrapTruncate:
      return {Truncate(piece, limit, {kTruncateMarker})};
    case kWrapBreak:
      if (Width(piece) > limit) return wrapWords(piece, limit, kBreakMarker);
      break;
    default:
      break;
  }
  return {std::string(piece)};
}

}  // namespace

// A column's own padding counts only when it is Paddable(); otherwise, and for a column out of
// range, the global one applies. The result refers into `padding` and must not outlive it.
const Padding& columnPadding(const CellPadding& padding, int col) {
  if (col >= 0 && static_cast<size_t>(col) < padding.PerColumn.size() &&
      padding.PerColumn[static_cast<size_t>(col)].Paddable()) {
    return padding.PerColumn[static_cast<size_t>(col)];
  }
  return padding.Global;
}

// The first positive source wins: table widths per column, then global, then the section's maxima
// in the same order, then MaxWidth if a wrap mode is set. Padding is taken off the winner, so 20
// with paddings 1 and 1 leaves 18. With no source the result is 0, meaning no limit.
int calculateContentMaxWidth(int col, const CellConfig& section, int pl, int pr,
                             const Config& cfg) {
  auto entry = [col](const std::map<int, int>& m) {
    const auto it = m.find(col);
    return it == m.end() ? 0 : it->second;
  };
  int total = 0;
  if (cfg.Widths.Constrained() && entry(cfg.Widths.PerColumn) > 0) {
    total = entry(cfg.Widths.PerColumn);
  } else if (cfg.Widths.Global > 0) {
    total = cfg.Widths.Global;
  } else if (entry(section.ColMaxWidths.PerColumn) > 0) {
    total = entry(section.ColMaxWidths.PerColumn);
  } else if (section.ColMaxWidths.Global > 0) {
    total = section.ColMaxWidths.Global;
  } else if (cfg.MaxWidth > 0 && section.Formatting.AutoWrap != kWrapNone) {
    total = cfg.MaxWidth;
  }
  if (total == 0) return 0;
  return std::max(0, total - pl - pr);
}

// `sec_` is a copy of the section because setRowLength overwrites its global column maximum.
ContentPreparer::ContentPreparer(const CellConfig& section, const Config& cfg)
    : cfg_(cfg), sec_(section), shareMaxWidth_(cfg.MaxWidth > 0 && !cfg.Widths.Constrained()) {}

void ContentPreparer::setRowLength(int num_cells) {
  rowLength_ = num_cells;
  // An overall limit shares the table width out evenly over the row's cells.
  if (shareMaxWidth_) sec_.ColMaxWidths.Global = cfg_.MaxWidth / num_cells;
  // Limits are worked out once per row length, after the share is stored, because
  // calculateContentMaxWidth reads it. MaxWidth 80 over 4 cells gives 20 each; the division drops
  // a remainder.
  limits_.resize(static_cast<size_t>(num_cells));
  for (int col = 0; col < num_cells; ++col) {
    const Padding& pad = columnPadding(sec_.Padding, col);
    limits_[static_cast<size_t>(col)] =
        calculateContentMaxWidth(col, sec_, Width(pad.Left), Width(pad.Right), cfg_);
  }
}

// Trims, expands TABs, applies the title form, then splits and wraps, in that order. The resulting
// lines are views into `out.owned` or the caller's text, so both must stay alive and unchanged
// while the lines are in use.
void ContentPreparer::PrepareCell(std::string_view text, int col, int num_cells, CellPieces& out) {
  if (num_cells != rowLength_) setRowLength(num_cells);
  out.lines.clear();
  text = TrimmedView(cfg_.Behavior, text);
  bool owned = false;  // whether `text` is in out.owned
  // TabWidth() is asked only if a TAB is present, so a text without one never sets off the tab
  // width detection.
  if (text.find('\t') != std::string_view::npos) {
    out.owned = expandTabs(text);
    text = out.owned;
    owned = true;
  }
  const int limit = limits_[static_cast<size_t>(col)];
  if (on(sec_.Formatting.AutoFormat)) {
    std::string joined;
    for (const auto& part : SplitCamelCase(text)) {
      if (!joined.empty()) joined += ' ';
      joined += part;
    }
    out.owned = Title(joined);
    text = out.owned;
    owned = true;
  }

  if (limit == 0) {
    splitLines(text, out.lines);
    return;
  }
  // Wrapped lines are gathered in one text first, so no view is taken before it stops growing.
  // That text is never the one `text` views.
  std::string& wrapped = owned ? scratch_ : out.owned;
  wrapped.clear();
  // End offsets into `wrapped`, not views, since appending may move its storage: lines "ab" and
  // "cde" give 2 and 5, later read as [0,2) and [2,5).
  std::vector<size_t> ends;
  std::vector<std::string_view> pieces;
  splitLines(text, pieces);
  for (const std::string_view piece : pieces) {
    for (auto& l : wrapPiece(piece, sec_.Formatting.AutoWrap, limit)) {
      wrapped += l;
      ends.push_back(wrapped.size());
    }
  }
  // Must follow the last use of `pieces`, which view the old out.owned, and precede the views
  // taken below.
  if (owned) out.owned.swap(scratch_);
  size_t start = 0;
  for (size_t end : ends) {
    out.lines.push_back(std::string_view(out.owned).substr(start, end - start));
    start = end;
  }
}

size_t ContentPreparer::PrepareRow(const std::vector<std::string_view>& cells,
                                   std::vector<CellPieces>& pieces) {
  const size_t n = cells.size();
  // Growing happens before any cell is prepared, so no view of this row is left dangling. The
  // vector never shrinks: after a shorter row, entries from n on still hold older cells.
  if (pieces.size() < n) pieces.resize(n);
  size_t lines = 0;
  for (size_t i = 0; i < n; ++i) {
    PrepareCell(cells[i], static_cast<int>(i), static_cast<int>(n), pieces[i]);
    lines = std::max(lines, pieces[i].lines.size());
  }
  return lines;
}

TextLines prepareContent(const std::vector<std::string>& cells, const CellConfig& section,
                         const Config& cfg) {
  const size_t n = cells.size();
  TextLines result;
  if (n == 0) return result;
  ContentPreparer prep(section, cfg);
  CellPieces pieces;
  for (size_t i = 0; i < n; ++i) {
    // One CellPieces serves all cells because its lines are copied into `result` before the next
    // call overwrites them. Line j of cell i lands in result[j][i], and shorter cells leave empty
    // strings below.
    prep.PrepareCell(cells[i], static_cast<int>(i), static_cast<int>(n), pieces);
    while (result.size() < pieces.lines.size()) result.emplace_back(n);
    for (size_t j = 0; j < pieces.lines.size(); ++j) result[j][i].assign(pieces.lines[j]);
  }
  return result;
}

}  // namespace fxq::table
