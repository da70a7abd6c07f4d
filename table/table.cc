#include "table/table.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <typeinfo>
#include <utility>

#include "table/content.h"
#include "table/layout.h"
#include "table/width.h"

namespace fxq::table {
namespace {

using TextLine = std::vector<std::string>;

bool on(State s) { return s == On; }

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
    if (c.Padding.PerColumn[i].Paddable()) pads[i] = c.Padding.PerColumn[i];
  }
  return pads;
}

// Per-column alignment and padding of one section.
struct SectionStyle {
  std::vector<Align> aligns;
  std::vector<Padding> pads;
};

SectionStyle buildStyle(const CellConfig& c, int num_cols) {
  return {buildAligns(c, num_cols), buildPadding(c, num_cols)};
}

// One physical line wherever it is kept: a list of texts (header, footer, padding) or a line of
// the prepared rows; none when default-constructed.
class LineRef {
 public:
  LineRef() = default;
  explicit LineRef(const TextLine& line) : list_(&line), size_(line.size()) {}
  LineRef(const internal::CellStore& store, size_t line)
      : text_(store.text.data()), size_(store.cellCount(line)) {
    const size_t first = store.firstCell(line);
    ends_ = store.cellEnds.data() + first;
    begin_ = first == 0 ? 0 : store.cellEnds[first - 1];
  }

  explicit operator bool() const { return list_ != nullptr || text_ != nullptr; }
  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const {
    if (list_ != nullptr) return (*list_)[i];
    const size_t begin = i == 0 ? begin_ : ends_[i - 1];
    return std::string_view(text_ + begin, ends_[i] - begin);
  }

 private:
  const TextLine* list_ = nullptr;
  const char* text_ = nullptr;    // the store's text
  const size_t* ends_ = nullptr;  // the store's cell ends from the line's first cell on
  size_t begin_ = 0;              // where the line's first cell starts
  size_t size_ = 0;
};

// Copies a text over another that lives elsewhere: cheaper than assign, which allows overlap.
void setText(std::string& to, std::string_view from) {
  to.clear();
  to.append(from);
}

void assignIfChanged(std::string& to, const std::string& from) {
  if (to != from) to = from;
}

// Fills `m` with the cells of `line`, short lines taking empty texts up to the column count.
// The map is updated in place so a long run of lines reuses its nodes and strings.
void setCells(CellMap& m, LineRef line, int num_cols, const std::vector<int>& widths,
              const SectionStyle* style) {
  auto it = m.begin();
  for (int i = 0; i < num_cols; ++i) {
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
    c.Width = widths[idx];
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
  m.erase(it, m.end());
}

// A neighbouring line's cells (text, width and merge only), or none.
void setNeighbour(std::optional<CellMap>& slot, LineRef line, int num_cols,
                  const std::vector<int>& widths) {
  if (!line) {
    slot.reset();
    return;
  }
  if (!slot) slot.emplace();
  setCells(*slot, line, num_cols, widths, nullptr);
}

bool hasBottomPadding(const CellPadding& p) {
  return !p.Global.Bottom.empty() ||
         std::any_of(p.PerColumn.begin(), p.PerColumn.end(),
                     [](const Padding& c) { return !c.Bottom.empty(); });
}

// Footer lines, or footer padding that would draw lines of its own.
bool hasFooterElements(const TextLines& footer, const CellPadding& p) {
  return !footer.empty() || !p.Global.Top.empty() || hasBottomPadding(p);
}

bool blankAfterTrim(const TextLine& line, const Behavior& behavior) {
  return std::all_of(line.begin(), line.end(),
                     [&](const std::string& s) { return TrimmedView(behavior, s).empty(); });
}

}  // namespace

// One frame line and the lines around it: `current` (the line above, drawn with `style`, and
// its own line above as `previous`) and `next` (the line below); any may be absent.
struct Table::FrameLine {
  Position position;
  Location location;
  Level level;
  LineRef current{};
  const SectionStyle* style = nullptr;
  LineRef previous{};
  LineRef next{};
  const std::map<int, int>* colMaxWidths = nullptr;
  bool hasFooter = false;
};

// The prepared lines of one row, kept while a line near them is drawn.
struct PreparedRow {
  size_t row = 0;             // index among the rows
  size_t first = 0;           // index of its first line among the body lines
  internal::CellStore lines;  // a group per physical line
};

// Everything one render works with: the widths, and one sequence of all physical lines
// (header, rows, footer) so the lines above and below any line are found across sections. The
// rows' lines are prepared as the drawing comes near them and dropped once it has passed, so a
// render holds a few rows' lines whatever the number of rows.
struct Table::RenderState {
  RenderState(const internal::RowStore& rows, const Config& config)
      : prep(config.Row, config), reader(rows) {}

  Rendition cfg;
  int numCols = 0;
  const TextLines* headerLines = nullptr;
  size_t bodyLines = 0;  // physical lines of all rows together
  TextLines footerLines;
  std::map<int, int> widths;   // the same for header, rows and footer
  std::vector<int> colWidths;  // widths by column, 0 where none
  bool hasBodyLines = false;
  // Footer lines or footer padding: either takes the end of the table from the rows.
  bool hasFooterElements = false;
  Formatting fmt;   // reused from call to call
  TextLine filled;  // a line filled up to the column count
  // The line and style fmt's cell maps were last set up for by lineContext; none when null.
  const SectionStyle* contextStyle = nullptr;
  size_t contextLine = 0;

  // The rows being drawn: the next one to prepare, and those prepared and still kept (only
  // rows with lines are kept; the rows between two kept ones have none).
  ContentPreparer prep;
  internal::RowStore::Reader reader;
  std::vector<std::string_view> raw;
  std::vector<CellPieces> pieces;
  std::deque<PreparedRow> window;
  std::vector<PreparedRow> spare;  // dropped rows whose buffers are used again
  size_t preparedRows = 0;
  size_t preparedLines = 0;

  size_t bodyStart() const { return headerLines->size(); }
  size_t footerStart() const { return bodyStart() + bodyLines; }

  // Prepares the next row; false after the last.
  bool prepareNext() {
    if (!reader.next(raw)) return false;
    const size_t n = raw.size();
    if (pieces.size() < n) pieces.resize(n);
    size_t lines = 0;
    for (size_t i = 0; i < n; ++i) {
      prep.PrepareCell(raw[i], static_cast<int>(i), static_cast<int>(n), pieces[i]);
      lines = std::max(lines, pieces[i].lines.size());
    }
    if (lines > 0) {
      if (spare.empty()) {
        window.emplace_back();
      } else {
        window.push_back(std::move(spare.back()));
        spare.pop_back();
      }
      PreparedRow& r = window.back();
      r.row = preparedRows;
      r.first = preparedLines;
      r.lines.clear();
      for (size_t k = 0; k < lines; ++k) {
        for (size_t i = 0; i < n; ++i) {
          r.lines.add(k < pieces[i].lines.size() ? pieces[i].lines[k] : std::string_view());
        }
        r.lines.endGroup();
      }
    }
    ++preparedRows;
    preparedLines += lines;
    return true;
  }

  // Body line `b`, preparing rows up to it; none past the last. Lines dropped by release are
  // never asked for again.
  LineRef body(size_t b) {
    while (preparedLines <= b && prepareNext()) {
    }
    for (auto it = window.rbegin(); it != window.rend(); ++it) {
      if (it->first > b) continue;
      if (b - it->first < it->lines.groups()) return LineRef(it->lines, b - it->first);
      break;
    }
    return {};
  }

  // The first body line of row j and its number of lines; rows are asked in order.
  std::pair<size_t, size_t> rowExtent(size_t j) {
    while (preparedRows <= j && prepareNext()) {
    }
    size_t first = preparedLines;  // where a row without lines sits: before the next kept row
    for (auto it = window.rbegin(); it != window.rend(); ++it) {
      if (it->row == j) return {it->first, it->lines.groups()};
      if (it->row < j) break;
      first = it->first;
    }
    return {first, 0};
  }

  // Drops the rows whose lines all lie more than two lines before body line b: the drawing has
  // passed them (the line above b's row and the bottom line's neighbour are the nearest asked).
  void release(size_t b) {
    while (!window.empty() && window.front().first + window.front().lines.groups() + 2 <= b) {
      if (spare.size() < 4) spare.push_back(std::move(window.front()));
      window.pop_front();
    }
  }

  LineRef at(size_t i) {
    if (i < headerLines->size()) return LineRef((*headerLines)[i]);
    i -= headerLines->size();
    if (i < bodyLines) return body(i);
    i -= bodyLines;
    if (i < footerLines.size()) return LineRef(footerLines[i]);
    return {};
  }
  LineRef before(size_t i) { return i > 0 ? at(i - 1) : LineRef(); }

  // Sets up fmt for the line at `i` of the sequence (Current with `style`, Previous, Next).
  // Right after the line before it, with the same style, the texts move up one map and only
  // Next takes new ones. Whatever else sets fmt's cell maps calls forgetContext first.
  void lineContext(size_t i, const SectionStyle& style) {
    const LineRef next = at(i + 1);
    if (contextStyle == &style && contextLine + 1 == i && next && shiftContext(next)) {
      contextLine = i;
      return;
    }
    setCells(fmt.Row.Current, at(i), numCols, colWidths, &style);
    setNeighbour(fmt.Row.Previous, before(i), numCols, colWidths);
    setNeighbour(fmt.Row.Next, next, numCols, colWidths);
    contextStyle = &style;
    contextLine = i;
  }
  void forgetContext() { contextStyle = nullptr; }

  // Previous takes Current's texts, Current takes Next's, Next takes `next`'s; widths and
  // style stay. False, with nothing changed, unless all three maps hold exactly the columns.
  bool shiftContext(LineRef next) {
    CellMap& cur = fmt.Row.Current;
    if (!fmt.Row.Previous || !fmt.Row.Next) return false;
    CellMap& prev = *fmt.Row.Previous;
    CellMap& nxt = *fmt.Row.Next;
    const auto n = static_cast<size_t>(numCols);
    if (cur.size() != n || prev.size() != n || nxt.size() != n) return false;
    auto p = prev.begin();
    auto c = cur.begin();
    auto x = nxt.begin();
    for (size_t k = 0; k < n; ++k, ++p, ++c, ++x) {
      p->second.Data.swap(c->second.Data);
      c->second.Data.swap(x->second.Data);
      if (k < next.size()) {
        setText(x->second.Data, next[k]);
      } else {
        x->second.Data.clear();
      }
    }
    return true;
  }

  // A padding line: each column's Top (or Bottom) padding text repeated over the room between
  // its left and right padding, drawn with the given neighbours.
  const TextLine& paddingLine(const SectionStyle& style, bool top, LineRef prev, LineRef next) {
    forgetContext();
    filled.assign(static_cast<size_t>(numCols), std::string());
    for (size_t i = 0; i < filled.size(); ++i) {
      const Padding& p = style.pads[i];
      const std::string& text = top ? p.Top : p.Bottom;
      if (text.empty()) continue;
      const int room = colWidths[i] - Width(p.Left) - Width(p.Right);
      filled[i] = PadRight("", text, room);
    }
    setCells(fmt.Row.Current, LineRef(filled), numCols, colWidths, &style);
    setNeighbour(fmt.Row.Previous, prev, numCols, colWidths);
    setNeighbour(fmt.Row.Next, next, numCols, colWidths);
    return filled;
  }

  const TextLine& fill(const TextLine& line) {
    if (line.size() >= static_cast<size_t>(numCols)) return line;
    return fill(LineRef(line));
  }

  const TextLine& fill(LineRef line) {
    const size_t n = std::max(line.size(), static_cast<size_t>(numCols));
    filled.resize(n);
    for (size_t i = 0; i < n; ++i) {
      if (i < line.size()) {
        setText(filled[i], line[i]);
      } else {
        filled[i].clear();
      }
    }
    return filled;
  }
};

namespace internal {

namespace {

size_t numberBytes(size_t n) {
  size_t bytes = 1;
  for (; n >= 0x80; n >>= 7) ++bytes;
  return bytes;
}

}  // namespace

void RowStore::putNumber(std::string& to, size_t n) {
  for (; n >= 0x80; n >>= 7) to.push_back(static_cast<char>((n & 0x7F) | 0x80));
  to.push_back(static_cast<char>(n));
}

void RowStore::add(const std::vector<std::string>& cells) {
  size_t bytes = numberBytes(cells.size());
  for (const auto& c : cells) bytes += numberBytes(c.size()) + c.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
    chunks_.emplace_back().reserve(std::max(kChunk, bytes));
  }
  std::string& to = chunks_.back();
  putNumber(to, cells.size());
  for (const auto& c : cells) {
    putNumber(to, c.size());
    to.append(c);
  }
  ++rows_;
  maxCells_ = std::max(maxCells_, cells.size());
}

size_t RowStore::Reader::number() {
  const std::string& data = store_->chunks_[chunk_];
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(data[pos_++]);
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
  }
}

bool RowStore::Reader::next(std::vector<std::string_view>& cells) {
  cells.clear();
  const std::vector<std::string>& chunks = store_->chunks_;
  if (chunk_ < chunks.size() && pos_ >= chunks[chunk_].size()) {
    ++chunk_;
    pos_ = 0;
  }
  if (chunk_ >= chunks.size()) return false;
  const std::string_view data = chunks[chunk_];
  const size_t n = number();
  for (size_t i = 0; i < n; ++i) {
    const size_t len = number();
    cells.push_back(data.substr(pos_, len));
    pos_ += len;
  }
  return true;
}

}  // namespace internal

Table::Table(Writer& w) : writer_(&w), renderer_(NewBlueprint()), config_(defaultConfig()) {
  logger_.Enable(false);
  logger_.Suspend();
  renderer_->Logger(logger_);
}

Table NewWriter(Writer& w) { return NewTable(w); }

Table& Table::Options(std::vector<Option> opts) {
  logger_.Enable(false);
  logger_.Suspend();
  renderer_->Logger(logger_);
  for (auto& opt : opts) {
    if (opt) opt(*this);
  }
  if (config_.Debug) {
    logger_.Enable(true);
    logger_.Resume();
  } else {
    logger_.Enable(false);
    logger_.Suspend();
  }
  renderer_->Logger(logger_);
  return *this;
}

const std::string& Table::trace() const { return logger_.trace(); }

Option WithRenderer(std::shared_ptr<Renderer> r) {
  return [r = std::move(r)](Table& t) {
    if (!r) return;  // a table without a renderer could not draw at all
    t.renderer_ = r;
    const Renderer& renderer = *r;  // typeid of a named reference: no side effect to warn about
    t.logger_.Debug("Option: WithRenderer applied to Table: ", typeid(renderer).name());
    r->Logger(t.logger_);
  };
}

Option WithConfig(Config c) {
  return [c = std::move(c)](Table& t) { t.config_ = mergeConfig(defaultConfig(), c); };
}

void Table::Header(const std::vector<std::string>& cells) {
  if (on(config_.Behavior.Header.Hide)) return;
  if (config_.Header.Formatting.AutoFormat == Unset) config_.Header.Formatting.AutoFormat = On;
  headers_ = prepareContent(convertCellsToStrings(cells, config_.Header), config_.Header, config_);
}

void Table::Header(const std::vector<Value>& cells) {
  if (on(config_.Behavior.Header.Hide)) return;
  if (config_.Header.Formatting.AutoFormat == Unset) config_.Header.Formatting.AutoFormat = On;
  headers_ = prepareContent(convertCellsToStrings(cells, config_.Header), config_.Header, config_);
}

Status Table::Append(const std::vector<std::string>& cells) {
  appendRow(convertCellsToStrings(cells, config_.Row));
  return {};
}

Status Table::Append(std::vector<std::string>&& cells) {
  appendRow(convertCellsToStrings(std::move(cells), config_.Row));
  return {};
}

Status Table::Append(const std::vector<Value>& cells) {
  appendRow(convertCellsToStrings(cells, config_.Row));
  return {};
}

void Table::appendRow(const std::vector<std::string>& cells) { rows_.add(cells); }

int Table::maxColumns() const {
  if (isBatchRenderNumColsSet_) return batchRenderNumCols_;
  size_t n = headers_.empty() ? 0 : headers_.front().size();
  n = std::max(n, rows_.maxCells());
  if (!footers_.empty()) n = std::max(n, footers_.front().size());
  return static_cast<int>(n);
}

Status Table::Render() {
  // The writer is restored on every return, whatever this render points it at.
  struct Restore {
    Table& t;
    Writer* saved;
    ~Restore() {
      t.writer_ = saved;
      t.isBatchRenderNumColsSet_ = false;
    }
  } restore{*this, writer_};

  if (config_.Stream.Enable) {
    return Error{"render called in streaming mode; use Start/Append/Close"};
  }
  batchRenderNumCols_ = maxColumns();
  isBatchRenderNumColsSet_ = true;
  logger_.Debug("Render: ", batchRenderNumCols_, " columns, ", rows_.size(), " rows");

  // Prepare every row under the configuration in force now, then the widths.
  RenderState rs(rows_, config_);
  rs.cfg = renderer_->Config();
  rs.numCols = batchRenderNumCols_;
  rs.headerLines = &headers_;
  std::vector<bool> shown;  // per column, whether a body line has text there (AutoHide)
  measureRows(rs, shown);
  rs.widths = std::move(calculateAndNormalizeWidths(config_, headers_, {}, rs.footerLines,
                                                    rs.numCols, widthRecords_)[PositionRow]);
  if (on(config_.Behavior.AutoHide)) {
    for (int i = 0; i < rs.numCols; ++i) {
      if (!shown[static_cast<size_t>(i)]) rs.widths[i] = 0;
    }
  }
  rs.colWidths.assign(static_cast<size_t>(rs.numCols), 0);
  for (const auto& [col, w] : rs.widths) {
    if (col >= 0 && col < rs.numCols) rs.colWidths[static_cast<size_t>(col)] = w;
  }
  rs.hasBodyLines = rs.bodyLines > 0;
  rs.hasFooterElements = hasFooterElements(rs.footerLines, config_.Footer.Padding);

  if (Status st = renderer_->Start(*writer_); !st.ok()) {
    return Wrap("renderer start failed", st.error());
  }
  std::optional<Error> failure;
  const std::pair<const char*, Status (Table::*)(RenderState&)> sections[] = {
      {"Header", &Table::renderHeader},
      {"Row", &Table::renderRow},
      {"Footer", &Table::renderFooter}};
  for (const auto& [name, section] : sections) {
    if (Status st = (this->*section)(rs); !st.ok()) {
      failure = Wrap(std::string("failed to render ") + name + " section", st.error());
      break;
    }
  }
  if (Status st = renderer_->Close(); !st.ok() && !failure) {
    failure = Wrap("renderer close failed", st.error());
  }
  if (failure) return *failure;
  hasPrinted_ = true;
  return {};
}

void Table::measureRows(RenderState& rs, std::vector<bool>& shown) {
  // The row widths are raised from every line, as calculateAndNormalizeWidths would from the
  // lines of each row.
  const auto num_cols = static_cast<size_t>(rs.numCols);
  std::vector<int> pad_widths(num_cols);
  for (size_t col = 0; col < num_cols; ++col) {
    const Padding& pad = columnPadding(config_.Row.Padding, static_cast<int>(col));
    pad_widths[col] = Width(pad.Left) + Width(pad.Right);
  }
  std::vector<int> widest(num_cols, 0);  // 0: no line has the column
  shown.assign(num_cols, false);
  const bool auto_hide = on(config_.Behavior.AutoHide);
  ContentPreparer prep(config_.Row, config_);
  std::vector<CellPieces> cells;
  std::vector<std::string_view> raw;
  size_t body_lines = 0;
  for (internal::RowStore::Reader rows(rows_); rows.next(raw);) {
    const size_t n = raw.size();
    if (cells.size() < n) cells.resize(n);
    size_t lines = 0;
    for (size_t i = 0; i < n; ++i) {
      prep.PrepareCell(raw[i], static_cast<int>(i), static_cast<int>(n), cells[i]);
      lines = std::max(lines, cells[i].lines.size());
    }
    for (size_t i = 0; i < n; ++i) {
      const std::vector<std::string_view>& cell = cells[i].lines;
      int w = 0;
      for (const std::string_view text : cell) {
        w = std::max(w, Width(text));
        if (auto_hide && !shown[i] && !TrimmedView(config_.Behavior, text).empty()) shown[i] = true;
      }
      // A cell with fewer lines than its row is empty below them: padding alone.
      widest[i] = std::max(widest[i], std::max(1, pad_widths[i] + w));
    }
    body_lines += lines;
  }
  rs.bodyLines = body_lines;
  for (size_t col = 0; col < num_cols; ++col) {
    if (widest[col] == 0) continue;
    auto [it, inserted] = widthRecords_.rowWidths.try_emplace(static_cast<int>(col), widest[col]);
    if (!inserted && it->second < widest[col]) it->second = widest[col];
  }
}

Status Table::renderHeader(RenderState& rs) {
  const TextLines& lines = *rs.headerLines;
  if (lines.empty()) return {};
  const SectionStyle style = buildStyle(config_.Header, rs.numCols);
  Formatting& f = rs.fmt;

  if (on(rs.cfg.Borders.Top) && on(rs.cfg.Settings.Lines.ShowTop)) {
    frameLine(rs, {.position = PositionHeader,
                   .location = LocationFirst,
                   .level = LevelHeader,
                   .next = LineRef(lines.front())});
  }

  f = Formatting{};
  rs.forgetContext();
  f.Row.Position = PositionHeader;
  f.Row.Widths = rs.widths;
  f.Row.ColMaxWidths = config_.Header.ColMaxWidths.PerColumn;
  f.Level = LevelHeader;
  f.HasFooter = false;
  f.NormalizedWidths = rs.widths;
  const size_t last = lines.size() - 1;
  auto location = [&](size_t i) {
    if (i == 0) return LocationFirst;
    return i == last ? LocationEnd : LocationMiddle;
  };
  if (!config_.Header.Padding.Global.Top.empty()) {
    f.Row.Location = LocationFirst;
    f.IsSubRow = false;
    renderer_->Header(CellLines{rs.paddingLine(style, true, LineRef(), rs.at(0))}, f);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    f.Row.Location = location(i);
    f.IsSubRow = i > 0;
    rs.lineContext(i, style);
    renderer_->Header(CellLines{rs.fill(lines[i])}, f);
  }
  if (!config_.Header.Padding.Global.Bottom.empty()) {
    f.Row.Location = location(last);
    f.IsSubRow = true;
    renderer_->Header(CellLines{rs.paddingLine(style, false, rs.at(last), rs.at(last + 1))}, f);
  }

  if (on(rs.cfg.Settings.Lines.ShowHeaderLine) && (rs.hasBodyLines || !rs.footerLines.empty())) {
    frameLine(rs, {.position = PositionHeader,
                   .location = LocationMiddle,
                   .level = LevelBody,
                   .current = LineRef(lines[last]),
                   .style = &style,
                   .previous = rs.before(last),
                   .next = rs.at(last + 1)});
  }
  return {};
}

Status Table::renderRow(RenderState& rs) {
  // Rows without cells have no lines, but they are rows: a table of them alone still gets its
  // top line.
  const size_t num_rows = rows_.size();
  if (num_rows == 0) return {};
  const SectionStyle style = buildStyle(config_.Row, rs.numCols);
  const bool has_footer = rs.hasFooterElements;
  const bool has_header = !rs.headerLines->empty();
  Formatting& f = rs.fmt;

  if (!has_header && !has_footer && on(rs.cfg.Borders.Top) && on(rs.cfg.Settings.Lines.ShowTop)) {
    frameLine(rs, {.position = PositionRow,
                   .location = LocationFirst,
                   .level = LevelHeader,
                   .next = rs.hasBodyLines ? rs.at(rs.bodyStart()) : LineRef()});
  }

  f = Formatting{};
  rs.forgetContext();
  f.Row.Position = PositionRow;
  f.Row.Widths = rs.widths;
  f.Row.ColMaxWidths = config_.Row.ColMaxWidths.PerColumn;
  f.Level = LevelBody;
  f.HasFooter = !rs.footerLines.empty();
  f.NormalizedWidths = rs.widths;
  const bool trim_line = on(config_.Behavior.TrimLine);
  const bool pad_top = !config_.Row.Padding.Global.Top.empty();
  const bool pad_bottom = !config_.Row.Padding.Global.Bottom.empty();
  const size_t last_row = num_rows - 1;
  for (size_t j = 0; j < num_rows; ++j) {
    const auto [first_body, row_size] = rs.rowExtent(j);
    rs.release(first_body);
    const size_t first_line = rs.bodyStart() + first_body;
    if (pad_top) {
      f.Row.Location = j == 0 && !has_header ? LocationFirst : LocationMiddle;
      f.IsSubRow = false;
      const TextLine& cells = rs.paddingLine(style, true, rs.before(first_line), rs.at(first_line));
      renderer_->Row(cells, f);
    }
    for (size_t k = 0; k < row_size; ++k) {
      const TextLine& line = rs.fill(rs.at(first_line + k));
      if (trim_line && k > 0 && blankAfterTrim(line, config_.Behavior)) continue;
      if (j == 0 && k == 0 && !has_header && !pad_top) {
        f.Row.Location = LocationFirst;
      } else if (j == last_row && k + 1 == row_size && !has_footer && !pad_bottom) {
        f.Row.Location = LocationEnd;
      } else {
        f.Row.Location = LocationMiddle;
      }
      f.IsSubRow = k > 0;
      rs.lineContext(first_line + k, style);
      renderer_->Row(line, f);
    }
    if (pad_bottom) {
      f.Row.Location = j == last_row && !has_footer ? LocationEnd : LocationMiddle;
      f.IsSubRow = true;
      const size_t after = first_line + row_size;
      const TextLine& cells = rs.paddingLine(style, false, rs.before(after), rs.at(after));
      renderer_->Row(cells, f);
    }

    if (on(rs.cfg.Settings.Separators.BetweenRows) && j != last_row && row_size > 0) {
      const size_t last = first_line + row_size - 1;
      const LineRef next = rs.at(rs.bodyStart() + rs.rowExtent(j + 1).first);
      frameLine(rs, {.position = PositionRow,
                     .location = LocationMiddle,
                     .level = LevelBody,
                     .current = rs.at(last),
                     .style = &style,
                     .previous = rs.before(last),
                     .next = next,
                     .colMaxWidths = &config_.Row.ColMaxWidths.PerColumn,
                     .hasFooter = !rs.footerLines.empty()});
    }
  }
  return {};
}

Status Table::renderFooter(RenderState& rs) {
  // Without footer lines the footer takes the row widths, which rs.widths already are.
  // No caller sets footer lines, so the table offers no way to (a drawing path nothing uses
  // would go untested); only the padding-only footer below is drawn.
  if (!rs.footerLines.empty()) return {};
  const bool has_header = !rs.headerLines->empty();
  if (!(rs.hasBodyLines || has_header)) return {};
  // The line above the footer: the last body line, else the last header line.
  const size_t ref = rs.footerStart() - 1;
  const bool ref_is_row = rs.hasBodyLines;
  const SectionStyle style = buildStyle(ref_is_row ? config_.Row : config_.Header, rs.numCols);
  FrameLine bottom{.position = ref_is_row ? PositionRow : PositionHeader,
                   .location = LocationEnd,
                   .level = LevelFooter,
                   .current = rs.at(ref),
                   .style = &style,
                   .previous = rs.before(ref),
                   .colMaxWidths = &config_.Footer.ColMaxWidths.PerColumn};

  // Footer padding without footer lines: the line under the rows, the padding lines, then the
  // bottom line under them.
  const SectionStyle foot = buildStyle(config_.Footer, rs.numCols);
  TextLine pads[2];  // the padding lines drawn, the last one above the bottom line
  if (rs.hasFooterElements) {
    if (on(rs.cfg.Settings.Lines.ShowFooterLine)) {
      FrameLine sep = bottom;
      sep.location = LocationMiddle;
      frameLine(rs, sep);
    }
    Formatting pad;
    pad.Row.Position = PositionFooter;
    pad.Row.Widths = rs.widths;
    pad.Row.ColMaxWidths = config_.Footer.ColMaxWidths.PerColumn;
    pad.Level = LevelFooter;
    pad.NormalizedWidths = rs.widths;
    size_t drawn = 0;
    for (const bool top : {true, false}) {
      if (top ? config_.Footer.Padding.Global.Top.empty()
              : !hasBottomPadding(config_.Footer.Padding)) {
        continue;
      }
      pad.Row.Location = top ? LocationFirst : LocationEnd;
      pad.IsSubRow = drawn > 0;
      rs.paddingLine(foot, top, drawn > 0 ? LineRef(pads[0]) : rs.at(ref), LineRef());
      pad.Row.Current = rs.fmt.Row.Current;
      pad.Row.Previous = rs.fmt.Row.Previous;
      renderer_->Footer(CellLines{rs.filled}, pad);
      pads[drawn++] = rs.filled;
    }
    if (drawn > 0) {
      bottom.position = PositionFooter;
      bottom.current = LineRef(pads[drawn - 1]);
      bottom.style = &foot;
      bottom.previous = drawn > 1 ? LineRef(pads[0]) : rs.at(ref);
    }
  }
  if (on(rs.cfg.Borders.Bottom) && on(rs.cfg.Settings.Lines.ShowBottom)) frameLine(rs, bottom);
  return {};
}

void Table::frameLine(RenderState& rs, const FrameLine& line) {
  Formatting f;
  f.Row.Position = line.position;
  f.Row.Location = line.location;
  if (line.current) setCells(f.Row.Current, line.current, rs.numCols, rs.colWidths, line.style);
  setNeighbour(f.Row.Previous, line.previous, rs.numCols, rs.colWidths);
  setNeighbour(f.Row.Next, line.next, rs.numCols, rs.colWidths);
  f.Row.Widths = rs.widths;
  if (line.colMaxWidths != nullptr) f.Row.ColMaxWidths = *line.colMaxWidths;
  f.Level = line.level;
  f.HasFooter = line.hasFooter;
  renderer_->Line(f);
}

}  // namespace fxq::table
