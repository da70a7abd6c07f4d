#include "table/table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <typeinfo>
#include <utility>

#include "table/content.h"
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

// Fills `m` with the cells of `line`, short lines taking empty texts up to the column count.
// The map is updated in place so a long run of lines reuses its nodes and strings.
void setCells(CellMap& m, const TextLine& line, int num_cols, const std::map<int, int>& widths,
              const SectionStyle* style) {
  for (int i = 0; i < num_cols; ++i) {
    const auto idx = static_cast<size_t>(i);
    CellContext& c = m[i];
    if (idx < line.size()) {
      c.Data.assign(line[idx]);
    } else {
      c.Data.clear();
    }
    auto w = widths.find(i);
    c.Width = w == widths.end() ? 0 : w->second;
    if (style != nullptr) {
      c.Align = style->aligns[idx];
      c.Padding = style->pads[idx];
    } else {
      c.Align.clear();
      c.Padding = Padding{};
    }
  }
  while (!m.empty() && m.rbegin()->first >= num_cols) m.erase(std::prev(m.end()));
}

// A neighbouring line's cells (text, width and merge only), or none.
void setNeighbour(std::optional<CellMap>& slot, const TextLine* line, int num_cols,
                  const std::map<int, int>& widths) {
  if (line == nullptr) {
    slot.reset();
    return;
  }
  if (!slot) slot.emplace();
  setCells(*slot, *line, num_cols, widths, nullptr);
}

bool blankAfterTrim(const TextLine& line, const Behavior& behavior) {
  return std::all_of(line.begin(), line.end(),
                     [&](const std::string& s) { return Trimmer(behavior, s).empty(); });
}

}  // namespace

// Everything one render works with: the prepared lines, the widths, and one sequence of all
// physical lines so the lines above and below any line are found across sections.
struct Table::RenderState {
  Rendition cfg;
  int numCols = 0;
  const TextLines* headerLines = nullptr;
  std::vector<TextLines> rowLines;
  TextLines footerLines;
  std::map<int, int> widths;  // the same for header, rows and footer
  std::vector<const TextLine*> seq;
  std::vector<size_t> rowStart;  // index in seq of each row's first line
  size_t footerStart = 0;
  bool hasBodyLines = false;
  Formatting fmt;   // reused from call to call
  TextLine filled;  // a short line filled up to the column count

  const TextLine* at(size_t i) const { return i < seq.size() ? seq[i] : nullptr; }
  const TextLine* before(size_t i) const { return i > 0 ? seq[i - 1] : nullptr; }

  // Sets up fmt for the line at `i` of the sequence (Current with `style`, Previous, Next).
  void lineContext(size_t i, const SectionStyle& style) {
    setCells(fmt.Row.Current, *seq[i], numCols, widths, &style);
    setNeighbour(fmt.Row.Previous, before(i), numCols, widths);
    setNeighbour(fmt.Row.Next, at(i + 1), numCols, widths);
  }

  // A padding line: each column's Top (or Bottom) padding text repeated over the room between
  // its left and right padding, drawn with the given neighbours.
  const TextLine& paddingLine(const SectionStyle& style, bool top, const TextLine* prev,
                              const TextLine* next) {
    filled.assign(static_cast<size_t>(numCols), std::string());
    for (size_t i = 0; i < filled.size(); ++i) {
      const Padding& p = style.pads[i];
      const std::string& text = top ? p.Top : p.Bottom;
      if (text.empty()) continue;
      auto w = widths.find(static_cast<int>(i));
      const int room = (w == widths.end() ? 0 : w->second) - Width(p.Left) - Width(p.Right);
      filled[i] = PadRight("", text, room);
    }
    setCells(fmt.Row.Current, filled, numCols, widths, &style);
    setNeighbour(fmt.Row.Previous, prev, numCols, widths);
    setNeighbour(fmt.Row.Next, next, numCols, widths);
    return filled;
  }

  const TextLine& fill(const TextLine& line) {
    if (line.size() >= static_cast<size_t>(numCols)) return line;
    filled = line;
    filled.resize(static_cast<size_t>(numCols));
    return filled;
  }
};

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
  headers_ =
      prepareContent(convertCellsToStrings(cells, config_.Header), config_.Header, config_);
}

void Table::Header(const std::vector<Value>& cells) {
  if (on(config_.Behavior.Header.Hide)) return;
  if (config_.Header.Formatting.AutoFormat == Unset) config_.Header.Formatting.AutoFormat = On;
  headers_ =
      prepareContent(convertCellsToStrings(cells, config_.Header), config_.Header, config_);
}

Status Table::Append(const std::vector<std::string>& cells) {
  rows_.push_back(convertCellsToStrings(cells, config_.Row));
  return {};
}

Status Table::Append(std::vector<std::string>&& cells) {
  rows_.push_back(convertCellsToStrings(std::move(cells), config_.Row));
  rows_.back().shrink_to_fit();  // a row is kept until the table goes; keep it tight
  return {};
}

Status Table::Append(const std::vector<Value>& cells) {
  rows_.push_back(convertCellsToStrings(cells, config_.Row));
  return {};
}

int Table::maxColumns() const {
  if (isBatchRenderNumColsSet_) return batchRenderNumCols_;
  size_t n = headers_.empty() ? 0 : headers_.front().size();
  for (const auto& row : rows_) n = std::max(n, row.size());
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
  RenderState rs;
  rs.cfg = renderer_->Config();
  rs.numCols = batchRenderNumCols_;
  rs.headerLines = &headers_;
  rs.rowLines.reserve(rows_.size());
  for (const auto& row : rows_) rs.rowLines.push_back(prepareContent(row, config_.Row, config_));
  rs.widths = std::move(calculateAndNormalizeWidths(config_, headers_, rs.rowLines, rs.footerLines,
                                                    rs.numCols, widthRecords_)[PositionRow]);
  if (on(config_.Behavior.AutoHide)) {
    for (int i = 0; i < rs.numCols; ++i) {
      const auto idx = static_cast<size_t>(i);
      bool empty = true;
      for (const auto& row : rs.rowLines) {
        for (const auto& line : row) {
          if (idx < line.size() && !Trimmer(config_.Behavior, line[idx]).empty()) empty = false;
        }
      }
      if (empty) rs.widths[i] = 0;
    }
  }
  for (const auto& line : headers_) rs.seq.push_back(&line);
  for (const auto& row : rs.rowLines) {
    rs.rowStart.push_back(rs.seq.size());
    for (const auto& line : row) rs.seq.push_back(&line);
  }
  rs.hasBodyLines = rs.seq.size() > headers_.size();
  rs.footerStart = rs.seq.size();
  for (const auto& line : rs.footerLines) rs.seq.push_back(&line);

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

Status Table::renderHeader(RenderState& rs) {
  const TextLines& lines = *rs.headerLines;
  if (lines.empty()) return {};
  const SectionStyle style = buildStyle(config_.Header, rs.numCols);
  Formatting& f = rs.fmt;

  if (on(rs.cfg.Borders.Top) && on(rs.cfg.Settings.Lines.ShowTop)) {
    f = Formatting{};
    f.Row.Position = PositionHeader;
    f.Row.Location = LocationFirst;
    setNeighbour(f.Row.Next, &lines.front(), rs.numCols, rs.widths);
    f.Row.Widths = rs.widths;
    f.Level = LevelHeader;
    renderer_->Line(f);
  }

  f = Formatting{};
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
    renderer_->Header(CellLines{rs.paddingLine(style, true, nullptr, rs.at(0))}, f);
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
    f = Formatting{};
    f.Row.Position = PositionHeader;
    f.Row.Location = LocationMiddle;
    setCells(f.Row.Current, lines[last], rs.numCols, rs.widths, &style);
    setNeighbour(f.Row.Previous, rs.before(last), rs.numCols, rs.widths);
    setNeighbour(f.Row.Next, rs.at(last + 1), rs.numCols, rs.widths);
    f.Row.Widths = rs.widths;
    f.Level = LevelBody;
    renderer_->Line(f);
  }
  return {};
}

Status Table::renderRow(RenderState& rs) {
  // Rows without cells have no lines; drawing a top line for them alone would leave a stray
  // frame line with no table under it.
  if (!rs.hasBodyLines) return {};
  const SectionStyle style = buildStyle(config_.Row, rs.numCols);
  // Footers cannot be set yet, so footer padding alone draws nothing and makes no footer.
  const bool has_footer = !rs.footerLines.empty();
  const bool has_header = !rs.headerLines->empty();
  Formatting& f = rs.fmt;

  if (!has_header && !has_footer && on(rs.cfg.Borders.Top) && on(rs.cfg.Settings.Lines.ShowTop)) {
    f = Formatting{};
    f.Row.Position = PositionRow;
    f.Row.Location = LocationFirst;
    setNeighbour(f.Row.Next, rs.at(0), rs.numCols, rs.widths);
    f.Row.Widths = rs.widths;
    f.Level = LevelHeader;
    renderer_->Line(f);
  }

  f = Formatting{};
  f.Row.Position = PositionRow;
  f.Row.Widths = rs.widths;
  f.Row.ColMaxWidths = config_.Row.ColMaxWidths.PerColumn;
  f.Level = LevelBody;
  f.HasFooter = has_footer;
  f.NormalizedWidths = rs.widths;
  const bool trim_line = on(config_.Behavior.TrimLine);
  const bool pad_top = !config_.Row.Padding.Global.Top.empty();
  const bool pad_bottom = !config_.Row.Padding.Global.Bottom.empty();
  const size_t last_row = rs.rowLines.size() - 1;
  for (size_t j = 0; j < rs.rowLines.size(); ++j) {
    const TextLines& row = rs.rowLines[j];
    const size_t first_line = rs.rowStart[j];
    if (pad_top) {
      f.Row.Location = j == 0 && !has_header ? LocationFirst : LocationMiddle;
      f.IsSubRow = false;
      const TextLine& cells = rs.paddingLine(style, true, rs.before(first_line), rs.at(first_line));
      renderer_->Row(cells, f);
    }
    for (size_t k = 0; k < row.size(); ++k) {
      const TextLine& line = rs.fill(row[k]);
      if (trim_line && k > 0 && blankAfterTrim(line, config_.Behavior)) continue;
      if (j == 0 && k == 0 && !has_header && !pad_top) {
        f.Row.Location = LocationFirst;
      } else if (j == last_row && k + 1 == row.size() && !has_footer && !pad_bottom) {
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
      const size_t after = first_line + row.size();
      const TextLine& cells = rs.paddingLine(style, false, rs.before(after), rs.at(after));
      renderer_->Row(cells, f);
    }

    if (on(rs.cfg.Settings.Separators.BetweenRows) && j != last_row && !row.empty()) {
      Formatting sep;
      sep.Row.Position = PositionRow;
      sep.Row.Location = LocationMiddle;
      const size_t last = rs.rowStart[j] + row.size() - 1;
      setCells(sep.Row.Current, *rs.seq[last], rs.numCols, rs.widths, &style);
      setNeighbour(sep.Row.Previous, rs.before(last), rs.numCols, rs.widths);
      setNeighbour(sep.Row.Next, rs.at(rs.rowStart[j + 1]), rs.numCols, rs.widths);
      sep.Row.Widths = rs.widths;
      sep.Row.ColMaxWidths = config_.Row.ColMaxWidths.PerColumn;
      sep.Level = LevelBody;
      sep.HasFooter = has_footer;
      renderer_->Line(sep);
    }
  }
  return {};
}

Status Table::renderFooter(RenderState& rs) {
  // Without footer lines the footer takes the row widths, which rs.widths already are.
  if (!rs.footerLines.empty()) return {};  // footers cannot be set yet
  const bool has_header = !rs.headerLines->empty();
  if (!(rs.hasBodyLines || has_header) || !on(rs.cfg.Borders.Bottom) ||
      !on(rs.cfg.Settings.Lines.ShowBottom)) {
    return {};
  }
  // The line above the bottom line: the last body line, else the last header line.
  const size_t ref = rs.footerStart - 1;
  const bool ref_is_row = rs.hasBodyLines;
  const SectionStyle style = buildStyle(ref_is_row ? config_.Row : config_.Header, rs.numCols);
  Formatting f;
  f.Row.Position = ref_is_row ? PositionRow : PositionHeader;
  f.Row.Location = LocationEnd;
  setCells(f.Row.Current, *rs.seq[ref], rs.numCols, rs.widths, &style);
  setNeighbour(f.Row.Previous, rs.before(ref), rs.numCols, rs.widths);
  f.Row.Widths = rs.widths;
  f.Row.ColMaxWidths = config_.Footer.ColMaxWidths.PerColumn;
  f.Level = LevelFooter;
  renderer_->Line(f);
  return {};
}

}  // namespace fxq::table
