/*
 * Turns the lines of a table into the ordered calls a Renderer receives. LineSequence walks the
 * table from top to bottom and describes each text line, padding line or frame as a LineSpec that
 * names the line and its neighbours by LineId. LineEmitter resolves those ids into the cell maps
 * of a formatting context and calls the renderer. LineSource supplies the texts, preparing body
 * rows only when they are asked for and keeping a short window of them, so requests have to move
 * down the table: a body line that was released comes back as an empty view.
 */
#include "table/internal/lines.h"

#include <algorithm>
#include <utility>

#include "table/layout.h"
#include "table/width.h"

namespace fxq::table::internal {
namespace {

// This table and those in positionName, locationName and sectionLevel are indexed by the enum's
// value, so their order has to follow the order of Section and Place.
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
    // Only an entry that reports itself Paddable replaces the section's padding; the others leave
    // the global one in place.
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

// A bottom padding set for a single column is enough to ask for the line.
bool hasBottomPadding(const CellPadding& p) {
  return !p.Global.Bottom.empty() ||
         std::any_of(p.PerColumn.begin(), p.PerColumn.end(),
                     [](const Padding& c) { return !c.Bottom.empty(); });
}

// A line without cells counts as blank as well.
bool blankAfterTrim(LineView line, const Behavior& behavior) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (!TrimmedView(behavior, line[i]).empty()) return false;
  }
  return true;
}

Level sectionLevel(Section s) {
  static constexpr Level kLevels[] = {LevelHeader, LevelBody, LevelFooter};
  return kLevels[static_cast<size_t>(s)];
}

}  // namespace

// Both lists get exactly num_cols entries, which setMap and paddingLine rely on when they index
// them by column.
SectionStyle buildStyle(const CellConfig& c, int num_cols) {
  return {buildAligns(c, num_cols), buildPadding(c, num_cols)};
}

// Only the Row settings go to the preparer, because header and footer arrive as finished lines.
// The styles of all three sections are built here once and shared by every line drawn.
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
  size_t i = id.index;
  if (i < header_.size()) return LineView(header_[i]);
  i -= header_.size();
  if (i < bodyLines_) return body(i);
  i -= bodyLines_;
  if (i < footer_.size()) return LineView(footer_[i]);
  return {};
}

// Builds a section's top or bottom padding line on first use and keeps it, so the reference
// returned stays good for later calls. Columns without padding text keep an empty cell.
const TextLine& LineSource::paddingLine(Section s, bool top) {
  std::optional<TextLine>& line = pads_[static_cast<size_t>(s)][top ? 0 : 1];
  if (line) return *line;
  line.emplace(static_cast<size_t>(numCols_));
  const SectionStyle& st = style(s);
  for (size_t i = 0; i < line->size(); ++i) {
    const Padding& p = st.pads[i];
    const std::string& text = top ? p.Top : p.Bottom;
    if (text.empty()) continue;
    // The side paddings take their cells out of the column: a width of 10 with one cell on each
    // side leaves 8 for the fill text.
    const int room = colWidths_[i] - Width(p.Left) - Width(p.Right);
    (*line)[i] = PadRight("", text, room);
  }
  return *line;
}

bool LineSource::prepareNext() {
  if (!reader_.next(raw_)) return false;
  PreparedRow r;
  // A used entry brings its storage along, which spares allocations on long tables; release() and
  // rows without lines refill the small stock.
  if (!spare_.empty()) {
    r = std::move(spare_.back());
    spare_.pop_back();
  }
  const size_t lines = prep_.PrepareRow(raw_, r.pieces);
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
  // Searched from the newest row back, since requests are for lines near the end of the window.
  // The first entry starting at or before `b` is the only one that can hold it.
  for (auto it = window_.rbegin(); it != window_.rend(); ++it) {
    if (it->first > b) continue;
    if (b - it->first < it->lines) return LineView(*it, b - it->first);
    break;
  }
  return {};
}

// Gives the first body line and the line count of row `j`. For rows of 2, 0 and 3 lines, row 1
// gives {2, 0} whether or not row 2 is prepared already: either preparedLines_ is 2, or the loop
// takes 2 from row 2 before it stops at row 0.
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

// Drops rows that lie wholly before line b - 2, so the two lines ahead of `b` stay viewable. Both
// are needed when the table ends in a row without lines: `b` is then the body's line count, and
// the closing frame still names the last line and the one before it.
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
  // The widths are the same for every line, so they are set here once and Emit leaves them alone.
  frame_.fmt.Row.Widths = widths;
  cells_.fmt.Row.Widths = widths;
  cells_.fmt.NormalizedWidths = widths;
}

void LineEmitter::Emit(const LineSpec& line) {
  // Frames and text lines have a context each. A frame between two rows therefore does not disturb
  // the run of text lines that setLines moves along.
  Context& c = line.frame ? frame_ : cells_;
  Formatting& f = c.fmt;
  f.Row.Position = positionName(line.position);
  f.Row.Location = locationName(line.place);
  f.Level = line.level;
  f.IsSubRow = line.subRow;
  f.HasFooter = line.hasFooter;
  // The limits are copied only when another section's are wanted. colMaxSet tells a context that
  // was not filled yet from one whose line has no limits.
  if (!c.colMaxSet || c.colMax != line.colMax) {
    if (line.colMax) {
      f.Row.ColMaxWidths = sectionConfig(config_, *line.colMax).ColMaxWidths.PerColumn;
    } else {
      f.Row.ColMaxWidths.clear();
    }
    c.colMaxSet = true;
    c.colMax = line.colMax;
  }
  setLines(c, line);
  if (line.frame) {
    renderer_.Line(f);
    return;
  }
  // The renderer gets the emitter's own copy of the line, with a cell for every column.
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

// Tells whether the maps of the last line can be moved down by one instead of being rebuilt. The
// size tests matter because setLines then steps through all three maps together without looking at
// keys.
bool LineEmitter::stepsDown(const Context& c, const LineSpec& line) const {
  const RowContext& r = c.fmt.Row;
  const auto n = static_cast<size_t>(numCols_);
  // The line drawn last is the new Previous and its Next the new Current, in the same style,
  // and a line follows: all three maps exist with a cell per column.
  const bool moved = line.current && line.current == c.next && line.previous == c.current &&
                     c.currentStyle == line.style && line.next;
  return moved && r.Current.size() == n && r.Previous && r.Previous->size() == n && r.Next &&
         r.Next->size() == n;
}

void LineEmitter::setLines(Context& c, const LineSpec& line) {
  RowContext& r = c.fmt.Row;
  // Along a section each line's neighbours are the line before it and the line after it: the
  // texts move up one map and only Next takes new ones. That saves rebuilding three maps of a
  // text, alignment and padding per cell for every line of a long table.
  const auto n = static_cast<size_t>(numCols_);
  if (stepsDown(c, line)) {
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
  // A frame above the first line has no current line. Forgetting the style as well makes the next
  // line that has one fill the map again.
  if (!line.current) {
    r.Current.clear();
    c.currentStyle.reset();
  } else if (c.current != line.current || c.currentStyle != line.style || r.Current.size() != n) {
    // The same line under another section's style has to be filled again, since alignment and
    // padding sit in the same cells as the text.
    setMap(r.Current, line.current, &source_.style(line.style));
    c.currentStyle = line.style;
  }
  c.current = line.current;
  // An absent neighbour is set even when the id is unchanged, so that the optional map is surely
  // empty and not just unmatched.
  if (c.previous != line.previous || !line.previous) setNeighbour(r.Previous, line.previous);
  c.previous = line.previous;
  if (c.next != line.next || !line.next) setNeighbour(r.Next, line.next);
  c.next = line.next;
}

// Fills `m` with the cells of line `id`, short lines taking empty texts up to the column
// count. The map is updated in place so a long run of lines reuses its nodes and strings.
void LineEmitter::setMap(CellMap& m, LineId id, const SectionStyle* style) {
  const LineView line = source_.view(id);
  // Walks the map and the column numbers side by side, ending with exactly the keys 0 to numCols_
  // - 1. For keys 0, 2, 5 and three columns, 0 is kept, 1 is inserted before 2, 2 is kept, and 5
  // goes in the erase after the loop.
  auto it = m.begin();
  for (int i = 0; i < numCols_; ++i) {
    const auto idx = static_cast<size_t>(i);
    while (it != m.end() && it->first < i) it = m.erase(it);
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
      // Maps of neighbours trade places with each other in setLines, so leftover style would
      // travel with them; it is cleared here.
      c.Align.clear();
      c.Padding.Left.clear();
      c.Padding.Right.clear();
      c.Padding.Top.clear();
      c.Padding.Bottom.clear();
      c.Padding.Overwrite = false;
    }
  }
  m.erase(it, m.end());
}

// A neighbouring line's cells (text, width and merge only), or none.
void LineEmitter::setNeighbour(std::optional<CellMap>& m, LineId id) {
  // No map at all, not an empty one, is how the renderer's context shows that there is no such
  // line.
  if (!id) {
    m.reset();
    return;
  }
  if (!m) m.emplace();
  setMap(*m, id, nullptr);
}

// Pads a short line with empty cells up to the column count; a longer line keeps its surplus
// cells. The buffer is reused, so the reference holds the line only until the next call.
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

// The sequence names each line with designated initializers: the fields it leaves out keep
// their defaults (no line, no limits, not a sub-row), which is what they mean there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

LineSequence::LineSequence(const Config& config, const Rendition& drawing, LineSource& lines,
                           LineEmitter& emit, size_t num_rows)
    : config_(config),
      drawing_(drawing),
      lines_(lines),
      emit_(emit),
      numRows_(num_rows),
      hasHeader_(lines.headerLines() > 0),
      footerLines_(lines.footerLines() > 0),
      footerElements_(footerLines_ || !config.Footer.Padding.Global.Top.empty() ||
                      hasBottomPadding(config.Footer.Padding)),
      topLine_(on(drawing.Borders.Top) && on(drawing.Settings.Lines.ShowTop)) {}

// Header and rows draw themselves; the tail collected here then carries the last drawn line
// through the footer padding to the bottom frame, which takes its neighbours and style from it.
void LineSequence::Draw() {
  headerBlock();
  rows();
  // The end of the table: under the last body line, else the last header line. No caller sets
  // footer lines, so the table offers no way to (a drawing path nothing uses would go
  // untested); only footer padding is drawn there.
  const size_t body_lines = lines_.bodyLines();
  // With neither header nor body lines the subtraction below would wrap around, as the counts are
  // unsigned. One header line and three body lines give index 3.
  if (footerLines_ || !(body_lines > 0 || hasHeader_)) return;
  const size_t last = lines_.headerLines() + body_lines - 1;
  const Section above = body_lines > 0 ? Section::kRow : Section::kHeader;
  Tail tail{above, above, LineId::at(last), lines_.before(last)};
  if (footerElements_) footer(tail);
  end(tail);
}

void LineSequence::frame(LineSpec spec) {
  spec.frame = true;
  // Of the frame lines only the one between rows tells whether footer lines follow, as the rows
  // do.
  spec.hasFooter = spec.position == Section::kRow && spec.place == Place::kMiddle && footerLines_;
  emit_.Emit(spec);
}

// Fills in what follows from the section alone: level, style and column limits. Callers name just
// the place and the lines; frame() takes level, style and limits as given, because a frame may mix
// sections.
void LineSequence::cells(LineSpec spec) {
  spec.level = sectionLevel(spec.position);
  spec.hasFooter = spec.position == Section::kRow && footerLines_;
  spec.style = spec.position;
  spec.colMax = spec.position;
  emit_.Emit(spec);
}

void LineSequence::headerBlock() {
  if (!hasHeader_) return;
  const Section h = Section::kHeader;
  if (topLine_) {
    frame({.position = h,
           .place = Place::kFirst,
           .level = LevelHeader,
           .style = h,
           .next = lines_.at(0)});
  }
  const size_t last = lines_.headerLines() - 1;
  // The test for 0 comes first, so a header of a single line is kFirst and not kEnd.
  auto place = [last](size_t i) {
    if (i == 0) return Place::kFirst;
    return i == last ? Place::kEnd : Place::kMiddle;
  };
  // Padding lines are not neighbours of the text: the header line below still names
  // lines_.before(0) as its previous line, and the padding line points at the text next to it.
  if (!config_.Header.Padding.Global.Top.empty()) {
    cells({.position = h,
           .place = Place::kFirst,
           .current = LineId::padding(h, true),
           .next = lines_.at(0)});
  }
  for (size_t i = 0; i <= last; ++i) {
    cells({.position = h,
           .place = place(i),
           .subRow = i > 0,
           .current = LineId::at(i),
           .previous = lines_.before(i),
           .next = lines_.at(i + 1)});
  }
  if (!config_.Header.Padding.Global.Bottom.empty()) {
    cells({.position = h,
           .place = place(last),
           .subRow = true,
           .current = LineId::padding(h, false),
           .previous = LineId::at(last),
           .next = lines_.at(last + 1)});
  }
  // The separator is left out when nothing follows the header, where the bottom frame closes the
  // table directly.
  if (on(drawing_.Settings.Lines.ShowHeaderLine) && (lines_.bodyLines() > 0 || footerLines_)) {
    frame({.position = h,
           .place = Place::kMiddle,
           .level = LevelBody,
           .style = h,
           .current = LineId::at(last),
           .previous = lines_.before(last),
           .next = lines_.at(last + 1)});
  }
}

void LineSequence::rows() {
  // Rows without cells have no lines, but they are rows: a table of them alone still gets its
  // top line.
  if (numRows_ == 0) return;
  const Section r = Section::kRow;
  const size_t header_lines = lines_.headerLines();
  // With a header, headerBlock is the one that draws the top line.
  if (!hasHeader_ && !footerElements_ && topLine_) {
    frame({.position = r,
           .place = Place::kFirst,
           .level = LevelHeader,
           .style = r,
           .next = lines_.at(header_lines)});
  }
  const bool trim_line = on(config_.Behavior.TrimLine);
  const bool pad_top = !config_.Row.Padding.Global.Top.empty();
  const bool pad_bottom = !config_.Row.Padding.Global.Bottom.empty();
  const bool between_rows = on(drawing_.Settings.Separators.BetweenRows);
  const size_t last_row = numRows_ - 1;
  for (size_t j = 0; j < numRows_; ++j) {
    // The extent is asked for first, because that prepares the row; release may then drop what
    // lies above it. The two numbers are copies and outlive any dropped row.
    const auto [first_body, row_size] = lines_.rowExtent(j);
    lines_.release(first_body);
    const size_t first = header_lines + first_body;
    const size_t after = first + row_size;
    // The table's first line and its last one, unless padding or another section takes them.
    const bool opens = j == 0 && !hasHeader_;
    const bool closes = j == last_row && !footerElements_;
    if (pad_top) {
      cells({.position = r,
             .place = opens ? Place::kFirst : Place::kMiddle,
             .current = LineId::padding(r, true),
             .previous = lines_.before(first),
             .next = lines_.at(first)});
    }
    for (size_t i = first; i < after; ++i) {
      // The first line of a row is drawn even when blank, so a row of blank lines does not vanish.
      // A skipped line remains the next line of the one above it and the previous line of the one
      // below; the line after it fails stepsDown and has its Current map filled anew.
      if (trim_line && i > first && blankAfterTrim(lines_.view(LineId::at(i)), config_.Behavior)) {
        continue;
      }
      Place place = Place::kMiddle;
      if (opens && i == first && !pad_top) {
        place = Place::kFirst;
      } else if (closes && i + 1 == after && !pad_bottom) {
        place = Place::kEnd;
      }
      cells({.position = r,
             .place = place,
             .subRow = i > first,
             .current = LineId::at(i),
             .previous = lines_.before(i),
             .next = lines_.at(i + 1)});
    }
    if (pad_bottom) {
      cells({.position = r,
             .place = closes ? Place::kEnd : Place::kMiddle,
             .subRow = true,
             .current = LineId::padding(r, false),
             .previous = lines_.before(after),
             .next = lines_.at(after)});
    }
    // A row without lines gets no separator of its own, and the last row is closed by the end of
    // the table instead. Asking for row j + 1 prepares it early; if it has no lines, the extent
    // gives the position of the next line kept, which is then the neighbour below.
    if (between_rows && j != last_row && row_size > 0) {
      frame({.position = r,
             .place = Place::kMiddle,
             .level = LevelBody,
             .style = r,
             .colMax = r,
             .current = LineId::at(after - 1),
             .previous = lines_.before(after - 1),
             .next = lines_.at(header_lines + lines_.rowExtent(j + 1).first)});
    }
  }
}

// Draws the line above the footer and up to two padding lines, moving the tail along so that end()
// closes under the last one. A global top padding brings the top line; for the bottom line one
// column's padding is enough.
void LineSequence::footer(Tail& tail) {
  if (on(drawing_.Settings.Lines.ShowFooterLine)) frameUnder(tail, Place::kMiddle);
  // The padding lines follow the line above them as footer lines would.
  size_t drawn = 0;
  for (const bool top : {true, false}) {
    if (top ? config_.Footer.Padding.Global.Top.empty()
            : !hasBottomPadding(config_.Footer.Padding)) {
      continue;
    }
    const LineId pad = LineId::padding(Section::kFooter, top);
    cells({.position = Section::kFooter,
           .place = top ? Place::kFirst : Place::kEnd,
           .subRow = drawn > 0,
           .current = pad,
           .previous = tail.current});
    tail = {Section::kFooter, Section::kFooter, pad, tail.current};
    ++drawn;
  }
}

// The tail has to be final here, since its current line is the one the frame is drawn under.
void LineSequence::end(const Tail& tail) {
  if (on(drawing_.Borders.Bottom) && on(drawing_.Settings.Lines.ShowBottom)) {
    frameUnder(tail, Place::kEnd);
  }
}

// Position and style come from the line above, while the column limits are the footer's, even when
// no footer padding was drawn.
void LineSequence::frameUnder(const Tail& tail, Place place) {
  frame({.position = tail.position,
         .place = place,
         .level = LevelFooter,
         .style = tail.above,
         .colMax = Section::kFooter,
         .current = tail.current,
         .previous = tail.previous});
}

#pragma GCC diagnostic pop

}  // namespace fxq::table::internal
