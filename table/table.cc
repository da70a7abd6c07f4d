#include "table/table.h"

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <utility>

#include "table/content.h"
#include "table/internal/lines.h"
#include "table/width.h"

namespace fxq::table {
namespace {

using internal::LineId;
using internal::LineSpec;
using internal::Place;
using internal::Section;

bool on(State s) { return s == On; }

bool hasBottomPadding(const CellPadding& p) {
  return !p.Global.Bottom.empty() ||
         std::any_of(p.PerColumn.begin(), p.PerColumn.end(),
                     [](const Padding& c) { return !c.Bottom.empty(); });
}

// Footer lines, or footer padding that would draw lines of its own.
bool hasFooterElements(const TextLines& footer, const CellPadding& p) {
  return !footer.empty() || !p.Global.Top.empty() || hasBottomPadding(p);
}

bool blankAfterTrim(internal::LineView line, const Behavior& behavior) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (!TrimmedView(behavior, line[i]).empty()) return false;
  }
  return true;
}

}  // namespace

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
  const int num_cols = batchRenderNumCols_;
  logger_.Debug("Render: ", num_cols, " columns, ", rows_.size(), " rows");
  const Rendition cfg = renderer_->Config();

  // Prepare every row under the configuration in force now, then the widths.
  std::vector<bool> shown;
  const size_t body_lines = measureRows(num_cols, shown);
  std::map<int, int> widths = std::move(calculateAndNormalizeWidths(
      config_, headers_, {}, footers_, num_cols, widthRecords_)[PositionRow]);
  if (on(config_.Behavior.AutoHide)) {
    for (int i = 0; i < num_cols; ++i) {
      if (!shown[static_cast<size_t>(i)]) widths[i] = 0;
    }
  }
  std::vector<int> col_widths(static_cast<size_t>(num_cols), 0);
  for (const auto& [col, w] : widths) {
    if (col >= 0 && col < num_cols) col_widths[static_cast<size_t>(col)] = w;
  }

  if (Status st = renderer_->Start(*writer_); !st.ok()) {
    return Wrap("renderer start failed", st.error());
  }
  internal::LineSource lines(rows_, config_, headers_, footers_, body_lines, num_cols, col_widths);
  internal::LineEmitter emit(*renderer_, config_, lines, widths, col_widths);
  drawLines(cfg, lines, emit, hasFooterElements(footers_, config_.Footer.Padding));
  if (Status st = renderer_->Close(); !st.ok()) {
    return Wrap("renderer close failed", st.error());
  }
  hasPrinted_ = true;
  return {};
}

size_t Table::measureRows(int num_cols, std::vector<bool>& shown) {
  // The row widths are raised from every line, as calculateAndNormalizeWidths would from the
  // lines of each row.
  const auto n_cols = static_cast<size_t>(num_cols);
  std::vector<int> pad_widths(n_cols);
  for (size_t col = 0; col < n_cols; ++col) {
    const Padding& pad = columnPadding(config_.Row.Padding, static_cast<int>(col));
    pad_widths[col] = Width(pad.Left) + Width(pad.Right);
  }
  std::vector<int> widest(n_cols, 0);  // 0: no line has the column
  shown.assign(n_cols, false);
  const bool auto_hide = on(config_.Behavior.AutoHide);
  ContentPreparer prep(config_.Row, config_);
  std::vector<CellPieces> cells;
  std::vector<std::string_view> raw;
  size_t body_lines = 0;
  for (internal::RowStore::Reader rows(rows_); rows.next(raw);) {
    body_lines += internal::prepareRow(prep, raw, cells);
    for (size_t i = 0; i < raw.size(); ++i) {
      int w = 0;
      for (const std::string_view text : cells[i].lines) {
        w = std::max(w, Width(text));
        if (auto_hide && !shown[i] && !TrimmedView(config_.Behavior, text).empty()) shown[i] = true;
      }
      // A cell with fewer lines than its row is empty below them: padding alone.
      widest[i] = std::max(widest[i], std::max(1, pad_widths[i] + w));
    }
  }
  for (size_t col = 0; col < n_cols; ++col) {
    if (widest[col] == 0) continue;
    auto [it, inserted] = widthRecords_.rowWidths.try_emplace(static_cast<int>(col), widest[col]);
    if (!inserted && it->second < widest[col]) it->second = widest[col];
  }
  return body_lines;
}

void Table::drawLines(const Rendition& cfg, internal::LineSource& lines,
                      internal::LineEmitter& emit, bool has_footer) {
  const size_t header_lines = lines.headerLines();
  const size_t body_lines = lines.bodyLines();
  const bool has_header = header_lines > 0;
  const bool footer_lines = lines.footerLines() > 0;
  const bool top_line = on(cfg.Borders.Top) && on(cfg.Settings.Lines.ShowTop);
  auto seq = [](size_t i) { return LineId::at(i); };
  // Every frame line: what is drawn above it (`current`, drawn with `style`, and its own line
  // above as `previous`) and below it (`next`). Of the frame lines only the one between rows
  // tells whether footer lines follow, as the rows do.
  auto frame = [&](Section position, Place place, Level level, LineId current, Section style,
                   std::optional<Section> col_max, LineId previous, LineId next) {
    emit.Emit({.frame = true,
               .position = position,
               .place = place,
               .level = level,
               .hasFooter = position == Section::kRow && place == Place::kMiddle && footer_lines,
               .style = style,
               .colMax = col_max,
               .current = current,
               .previous = previous,
               .next = next});
  };
  auto cells = [&](Section section, Place place, Level level, bool sub_row, LineId current,
                   LineId previous, LineId next) {
    emit.Emit({.position = section,
               .place = place,
               .level = level,
               .subRow = sub_row,
               .hasFooter = section == Section::kRow && footer_lines,
               .style = section,
               .colMax = section,
               .current = current,
               .previous = previous,
               .next = next});
  };

  if (has_header) {
    if (top_line) {
      frame(Section::kHeader, Place::kFirst, LevelHeader, {}, Section::kHeader, {}, {}, seq(0));
    }
    const size_t last = header_lines - 1;
    auto place = [&](size_t i) {
      if (i == 0) return Place::kFirst;
      return i == last ? Place::kEnd : Place::kMiddle;
    };
    if (!config_.Header.Padding.Global.Top.empty()) {
      cells(Section::kHeader, Place::kFirst, LevelHeader, false,
            LineId::padding(Section::kHeader, true), {}, lines.at(0));
    }
    for (size_t i = 0; i < header_lines; ++i) {
      cells(Section::kHeader, place(i), LevelHeader, i > 0, seq(i), lines.before(i),
            lines.at(i + 1));
    }
    if (!config_.Header.Padding.Global.Bottom.empty()) {
      cells(Section::kHeader, place(last), LevelHeader, true,
            LineId::padding(Section::kHeader, false), seq(last), lines.at(last + 1));
    }
    if (on(cfg.Settings.Lines.ShowHeaderLine) && (body_lines > 0 || footer_lines)) {
      frame(Section::kHeader, Place::kMiddle, LevelBody, seq(last), Section::kHeader, {},
            lines.before(last), lines.at(last + 1));
    }
  }

  // Rows without cells have no lines, but they are rows: a table of them alone still gets its
  // top line.
  const size_t num_rows = rows_.size();
  if (num_rows > 0) {
    if (!has_header && !has_footer && top_line) {
      frame(Section::kRow, Place::kFirst, LevelHeader, {}, Section::kRow, {}, {},
            lines.at(header_lines));
    }
    const bool trim_line = on(config_.Behavior.TrimLine);
    const bool pad_top = !config_.Row.Padding.Global.Top.empty();
    const bool pad_bottom = !config_.Row.Padding.Global.Bottom.empty();
    const bool between_rows = on(cfg.Settings.Separators.BetweenRows);
    const size_t last_row = num_rows - 1;
    for (size_t j = 0; j < num_rows; ++j) {
      const auto [first_body, row_size] = lines.rowExtent(j);
      lines.release(first_body);
      const size_t first = header_lines + first_body;
      const size_t after = first + row_size;
      if (pad_top) {
        cells(Section::kRow, j == 0 && !has_header ? Place::kFirst : Place::kMiddle, LevelBody,
              false, LineId::padding(Section::kRow, true), lines.before(first), lines.at(first));
      }
      for (size_t i = first; i < after; ++i) {
        if (trim_line && i > first && blankAfterTrim(lines.view(seq(i)), config_.Behavior)) {
          continue;
        }
        Place place = Place::kMiddle;
        if (j == 0 && i == first && !has_header && !pad_top) {
          place = Place::kFirst;
        } else if (j == last_row && i + 1 == after && !has_footer && !pad_bottom) {
          place = Place::kEnd;
        }
        cells(Section::kRow, place, LevelBody, i > first, seq(i), lines.before(i), lines.at(i + 1));
      }
      if (pad_bottom) {
        cells(Section::kRow, j == last_row && !has_footer ? Place::kEnd : Place::kMiddle, LevelBody,
              true, LineId::padding(Section::kRow, false), lines.before(after), lines.at(after));
      }
      if (between_rows && j != last_row && row_size > 0) {
        frame(Section::kRow, Place::kMiddle, LevelBody, seq(after - 1), Section::kRow,
              Section::kRow, lines.before(after - 1),
              lines.at(header_lines + lines.rowExtent(j + 1).first));
      }
    }
  }

  // The end of the table: under the last body line, else the last header line. No caller sets
  // footer lines, so the table offers no way to (a drawing path nothing uses would go
  // untested); only footer padding is drawn there.
  if (footer_lines || !(body_lines > 0 || has_header)) return;
  const size_t ref = header_lines + body_lines - 1;
  Section above = body_lines > 0 ? Section::kRow : Section::kHeader;
  Section position = above;
  LineId current = seq(ref);
  LineId previous = lines.before(ref);
  if (has_footer) {
    if (on(cfg.Settings.Lines.ShowFooterLine)) {
      frame(position, Place::kMiddle, LevelFooter, current, above, Section::kFooter, previous, {});
    }
    // The padding lines follow the line above them as footer lines would.
    size_t drawn = 0;
    for (const bool top : {true, false}) {
      if (top ? config_.Footer.Padding.Global.Top.empty()
              : !hasBottomPadding(config_.Footer.Padding)) {
        continue;
      }
      const LineId pad = LineId::padding(Section::kFooter, top);
      cells(Section::kFooter, top ? Place::kFirst : Place::kEnd, LevelFooter, drawn > 0, pad,
            current, {});
      previous = current;
      current = pad;
      above = position = Section::kFooter;
      ++drawn;
    }
  }
  if (on(cfg.Borders.Bottom) && on(cfg.Settings.Lines.ShowBottom)) {
    frame(position, Place::kEnd, LevelFooter, current, above, Section::kFooter, previous, {});
  }
}

}  // namespace fxq::table
