/*
 * Turns a table's header, body and footer into single lines and hands each one to a renderer
 * together with its neighbouring lines. LineSource numbers the lines of the three sections in one
 * run and prepares body rows when a line of theirs is first needed, keeping them in a sliding
 * window until release() drops them. LineEmitter fetches the current, previous and next line named
 * by a LineSpec, copies their texts into maps kept between calls, then calls the renderer. Body
 * rows are read forward once, so their lines have to be asked for before release() passes them.
 */
#include "table/internal/lines.h"

#include <algorithm>
#include <utility>

#include "table/layout.h"
#include "table/width.h"

namespace fxq::table::internal {
namespace {

// The array order has to follow the numeric values of Section, which index it directly; the two
// name lookups below depend on their enums in the same way.
const CellConfig& sectionConfig(const Config& c, Section s) {
  const CellConfig* const sections[] = {&c.Header, &c.Row, &c.Footer};
  return *sections[static_cast<size_t>(s)];
}

const Position& positionName(Section s) {
  static const Position* const kNames[] = {&PositionHeader, &PositionRow, &PositionFooter};
  return *kNames[static_cast<size_t>(s)];
}

const Location& locationName(Place p) {
  static const Location* const kNames[] = {&LocationFirst, &LocationMiddle, &LocationEnd};
  return *kNames[static_cast<size_t>(p)];
}

// Formatting.Alignment beats Alignment.Global for the whole section, and a non-empty ColumnAligns
// replaces Alignment.PerColumn outright, without merging the two. An empty per-column entry leaves
// the section's alignment in place.
std::vector<Align> buildAligns(const CellConfig& c, int num_cols) {
  const Align& section =
      c.Formatting.Alignment.empty() ? c.Alignment.Global : c.Formatting.Alignment;
  const std::vector<Align>& per_column =
      c.ColumnAligns.empty() ? c.Alignment.PerColumn : c.ColumnAligns;
  std::vector<Align> aligns(static_cast<size_t>(num_cols), section);
  for (size_t i = 0; i < aligns.size() && i < per_column.size(); ++i) {
    if (!per_column[i].empty()) aligns[i] = per_column[i];
  }
  return aligns;
}

std::vector<Padding> buildPadding(const CellConfig& c, int num_cols) {
  std::vector<Padding> pads(static_cast<size_t>(num_cols), c.Padding.Global);
  for (size_t i = 0; i < pads.size() && i < c.Padding.PerColumn.size(); ++i) {
    // A column keeps the global padding unless its own entry is Paddable().
    if (c.Padding.PerColumn[i].Paddable()) pads[i] = c.Padding.PerColumn[i];
  }
  return pads;
}

// Copies a text over another that lives elsewhere: cheaper than assign, which allows overlap.
void setText(std::string& to, std::string_view from) {
  to.clear();
  to.append(from);
}

void assignIfChanged(std::string& to, const std::string& from) {
  if (to != from) to = from;
}

}  // namespace

SectionStyle buildStyle(const CellConfig& c, int num_cols) {
  return {buildAligns(c, num_cols), buildPadding(c, num_cols)};
}

// `pieces` only grows, so elements past raw.size() may still hold an earlier row's cells and the
// caller has to keep the cell count itself. The result is the height of the tallest cell: cells of
// 1, 3 and 2 lines give 3, a row without cells gives 0.
size_t prepareRow(ContentPreparer& prep, const std::vector<std::string_view>& raw,
                  std::vector<CellPieces>& pieces) {
  const size_t n = raw.size();
  if (pieces.size() < n) pieces.resize(n);
  size_t lines = 0;
  for (size_t i = 0; i < n; ++i) {
    prep.PrepareCell(raw[i], static_cast<int>(i), static_cast<int>(n), pieces[i]);
    lines = std::max(lines, pieces[i].lines.size());
  }
  return lines;
}

// Header and footer arrive as finished lines, so the preparer needs the Row settings alone.
// `body_lines` has to equal the lines the body rows will yield, because view() uses it to find
// where the footer starts.
LineSource::LineSource(const RowStore& rows, const Config& config, const TextLines& header,
                       const TextLines& footer, size_t body_lines, int num_cols,
                       const std::vector<int>& col_widths)
    : header_(header),
      footer_(footer),
      bodyLines_(body_lines),
      numCols_(num_cols),
      colWidths_(col_widths),
      styles_{buildStyle(config.Header, num_cols), buildStyle(config.Row, num_cols),
              buildStyle(config.Footer, num_cols)},
      prep_(config.Row, config),
      reader_(rows) {}

LineView LineSource::view(LineId id) {
  switch (id.kind) {
    case LineId::kNone:
      return {};
    case LineId::kPadTop:
    case LineId::kPadBottom:
      return LineView(paddingLine(id.section, id.kind == LineId::kPadTop));
    default:
      break;
  }
  // With 2 header lines and 5 body lines, index 8 becomes 6 after the header and 1 after the body,
  // which is the second footer line.
  size_t i = id.index;
  if (i < header_.size()) return LineView(header_[i]);
  i -= header_.size();
  if (i < bodyLines_) return body(i);
  i -= bodyLines_;
  if (i < footer_.size()) return LineView(footer_[i]);
  return {};
}

// Built on first use and kept per section and side, since it depends only on the column widths and
// the section's style.
const TextLine& LineSource::paddingLine(Section s, bool top) {
  std::optional<TextLine>& line = pads_[static_cast<size_t>(s)][top ? 0 : 1];
  if (line) return *line;
  line.emplace(static_cast<size_t>(numCols_));
  const SectionStyle& st = style(s);
  for (size_t i = 0; i < line->size(); ++i) {
    const Padding& p = st.pads[i];
    const std::string& text = top ? p.Top : p.Bottom;
    if (text.empty()) continue;
    // The text is repeated once per cell left between the side paddings: a column of 10 with one
    // cell on each side gets 8 repeats.
    const int room = colWidths_[i] - Width(p.Left) - Width(p.Right);
    (*line)[i] = PadRight("", text, room);
  }
  return *line;
}

// Reads one more row into the window; false once the reader has no more. A row without lines still
// advances the row count but never enters the window, so row numbers there can have gaps while
// line numbers run on without any.
bool LineSource::prepareNext() {
  if (!reader_.next(raw_)) return false;
  PreparedRow r;
  if (!spare_.empty()) {
    r = std::move(spare_.back());
    spare_.pop_back();
  }
  const size_t lines = prepareRow(prep_, raw_, r.pieces);
  if (lines > 0) {
    r.row = preparedRows_;
    r.first = preparedLines_;
    r.lines = lines;
    r.cells = raw_.size();
    window_.push_back(std::move(r));
  } else if (spare_.size() < 4) {
    spare_.push_back(std::move(r));
  }
  ++preparedRows_;
  preparedLines_ += lines;
  return true;
}

LineView LineSource::body(size_t b) {
  while (preparedLines_ <= b && prepareNext()) {
  }
  // The search starts at the newest row, where requests tend to fall. Rows are in line order, so
  // the first one starting at or before `b` is the only candidate.
  for (auto it = window_.rbegin(); it != window_.rend(); ++it) {
    if (it->first > b) continue;
    if (b - it->first < it->lines) return LineView(*it, b - it->first);
    break;
  }
  return {};
}

// If rows 0, 1 and 2 have 2, 0 and 3 lines, row 1 gives {2, 0} whether or not row 2 has been
// prepared yet. The row must not have been released, or it looks like one without lines.
std::pair<size_t, size_t> LineSource::rowExtent(size_t j) {
  while (preparedRows_ <= j && prepareNext()) {
  }
  size_t first = preparedLines_;  // where a row without lines sits: before the next kept row
  for (auto it = window_.rbegin(); it != window_.rend(); ++it) {
    if (it->row == j) return {it->first, it->lines};
    if (it->row < j) break;
    first = it->first;
  }
  return {first, 0};
}

void LineSource::release(size_t b) {
  while (!window_.empty() && window_.front().first + window_.front().lines + 2 <= b) {
    if (spare_.size() < 4) spare_.push_back(std::move(window_.front()));
    window_.pop_front();
  }
}

LineEmitter::LineEmitter(Renderer& renderer, const Config& config, LineSource& source,
                         const std::map<int, int>& widths, const std::vector<int>& col_widths)
    : renderer_(renderer),
      config_(config),
      source_(source),
      numCols_(static_cast<int>(col_widths.size())),
      colWidths_(col_widths) {
  frame_.fmt.Row.Widths = widths;
  cells_.fmt.Row.Widths = widths;
  cells_.fmt.NormalizedWidths = widths;
}

// Frame lines and cell lines keep separate contexts, so a frame drawn between two rows does not
// disturb the neighbour state that lets setLines() move texts along.
void LineEmitter::Emit(const LineSpec& line) {
  Context& c = line.frame ? frame_ : cells_;
  Formatting& f = c.fmt;
  f.Row.Position = positionName(line.position);
  f.Row.Location = locationName(line.place);
  f.Level = line.level;
  f.IsSubRow = line.subRow;
  f.HasFooter = line.hasFooter;
  // The outer optional is empty until the first line, the inner one when a line has no section to
  // take limits from; the limits are copied only when that choice changes.
  if (!c.colMax || *c.colMax != line.colMax) {
    if (line.colMax) {
      f.Row.ColMaxWidths = sectionConfig(config_, *line.colMax).ColMaxWidths.PerColumn;
    } else {
      f.Row.ColMaxWidths.clear();
    }
    c.colMax = line.colMax;
  }
  setLines(c, line);
  if (line.frame) {
    renderer_.Line(f);
    return;
  }
  const TextLine& cells = fill(source_.view(line.current));
  switch (line.position) {
    case Section::kHeader:
      renderer_.Header(CellLines{cells}, f);
      break;
    case Section::kRow:
      renderer_.Row(cells, f);
      break;
    default:
      renderer_.Footer(CellLines{cells}, f);
      break;
  }
}

void LineEmitter::setLines(Context& c, const LineSpec& line) {
  RowContext& r = c.fmt.Row;
  // Along a section each line's neighbours are the line before it and the line after it: the
  // texts move up one map and only Next takes new ones.
  const auto n = static_cast<size_t>(numCols_);
  // This path needs the same style, a step of exactly one line and full maps on all three sides;
  // anything else is rebuilt below.
  if (line.current && c.currentStyle == line.style && line.previous == c.current &&
      line.current == c.next && line.next && r.Previous && r.Next && r.Current.size() == n &&
      r.Previous->size() == n && r.Next->size() == n) {
    const LineView next = source_.view(line.next);
    // The two neighbours, which carry no style, trade whole maps; then Previous and Current
    // trade texts, so one text a cell moves.
    r.Previous->swap(*r.Next);
    auto p = r.Previous->begin();
    auto cur = r.Current.begin();
    auto x = r.Next->begin();
    for (size_t k = 0; k < n; ++k, ++p, ++cur, ++x) {
      p->second.Data.swap(cur->second.Data);
      if (k < next.size()) {
        setText(x->second.Data, next[k]);
      } else {
        x->second.Data.clear();
      }
    }
    c.previous = line.previous;
    c.current = line.current;
    c.next = line.next;
    return;
  }
  if (!line.current) {
    // Forgetting the style as well makes the next line with cells rebuild Current in full.
    r.Current.clear();
    c.currentStyle.reset();
  } else if (c.current != line.current || c.currentStyle != line.style || r.Current.size() != n) {
    setMap(r.Current, line.current, &source_.style(line.style));
    c.currentStyle = line.style;
  }
  c.current = line.current;
  if (c.previous != line.previous || !line.previous) setNeighbour(r.Previous, line.previous);
  c.previous = line.previous;
  if (c.next != line.next || !line.next) setNeighbour(r.Next, line.next);
  c.next = line.next;
}

// Fills `m` with the cells of line `id`, short lines taking empty texts up to the column
// count. The map is updated in place so a long run of lines reuses its nodes and strings.
void LineEmitter::setMap(CellMap& m, LineId id, const SectionStyle* style) {
  const LineView line = source_.view(id);
  auto it = m.begin();
  for (int i = 0; i < numCols_; ++i) {
    const auto idx = static_cast<size_t>(i);
    while (it != m.end() && it->first < i) it = m.erase(it);
    // The iterator walks the map in step with the columns, so a missing key is inserted right
    // where it belongs.
    if (it == m.end() || it->first != i) it = m.try_emplace(it, i);
    CellContext& c = it->second;
    ++it;
    if (idx < line.size()) {
      setText(c.Data, line[idx]);
    } else {
      c.Data.clear();
    }
    c.Width = colWidths_[idx];
    // Along a section the style fields mostly hold what they get already: compare first.
    if (style != nullptr) {
      assignIfChanged(c.Align, style->aligns[idx]);
      const Padding& p = style->pads[idx];
      assignIfChanged(c.Padding.Left, p.Left);
      assignIfChanged(c.Padding.Right, p.Right);
      assignIfChanged(c.Padding.Top, p.Top);
      assignIfChanged(c.Padding.Bottom, p.Bottom);
      c.Padding.Overwrite = p.Overwrite;
    } else {
      c.Align.clear();
      c.Padding.Left.clear();
      c.Padding.Right.clear();
      c.Padding.Top.clear();
      c.Padding.Bottom.clear();
      c.Padding.Overwrite = false;
    }
  }
  // Whatever is left has a key beyond the last column.
  m.erase(it, m.end());
}

// A neighbouring line's cells (text, width and merge only), or none.
void LineEmitter::setNeighbour(std::optional<CellMap>& m, LineId id) {
  if (!id) {
    m.reset();
    return;
  }
  if (!m) m.emplace();
  setMap(*m, id, nullptr);
}

// Cells beyond the column count are kept here, though setMap() leaves them out. The returned
// reference is to a shared buffer that the next call overwrites.
const TextLine& LineEmitter::fill(LineView line) {
  const size_t n = std::max(line.size(), static_cast<size_t>(numCols_));
  filled_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (i < line.size()) {
      setText(filled_[i], line[i]);
    } else {
      filled_[i].clear();
    }
  }
  return filled_;
}

}  // namespace fxq::table::internal
