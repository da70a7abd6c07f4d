/*
 * Collects a header and rows of text and draws them through a renderer. Header prepares its lines
 * at once under the configuration then in force, while Append only converts and stores cells, so
 * options given afterwards still affect how rows are prepared but not the header. Render fixes the
 * column count, works out the widths, then starts the renderer, draws the line sequence and closes
 * it.
 */
#include "table/table.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "table/column_widths.h"
#include "table/content.h"
#include "table/internal/lines.h"
#include "table/width.h"

namespace fxq::table {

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
    // Calling an empty std::function would throw, so empty options are skipped.
    if (opt) opt(*this);
  }
  if (config_.Debug) {
    logger_.Enable(true);
    logger_.Resume();
  } else {
    logger_.Enable(false);
    logger_.Suspend();
  }
  // An option may have installed another renderer, so the one now in place gets the logger in its
  // final state.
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
  // Merges over fresh defaults, not the current settings, so of two WithConfig options only the
  // later one counts.
  return [c = std::move(c)](Table& t) { t.config_ = mergeConfig(defaultConfig(), c); };
}

void Table::Header(const std::vector<std::string>& cells) {
  if (on(config_.Behavior.Header.Hide)) return;
  // The default is written into the table's own configuration and stays until WithConfig replaces
  // it; an explicit Off is kept.
  if (config_.Header.Formatting.AutoFormat == Unset) config_.Header.Formatting.AutoFormat = On;
  headers_ = prepareContent(convertCellsToStrings(cells, config_.Header), config_.Header, config_);
}

void Table::Header(const std::vector<CellValue>& cells) {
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

Status Table::Append(const std::vector<CellValue>& cells) {
  appendRow(convertCellsToStrings(cells, config_.Row));
  return {};
}

void Table::appendRow(const std::vector<std::string>& cells) { rows_.add(cells); }

// Takes the widest of the first header line, the rows and the first footer line: a two-cell header
// over a three-cell row gives 3. While Render runs, the count it stored is returned instead.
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
      // Makes the next Render count again, since rows may have been added.
      t.isBatchRenderNumColsSet_ = false;
    }
  } restore{*this, writer_};

  if (config_.Stream.Enable) {
    return Error{"render called in streaming mode; use Start/Append/Close"};
  }
  // Counted before the flag is set; otherwise maxColumns would return the stored count, which is 0
  // on the first render.
  batchRenderNumCols_ = maxColumns();
  isBatchRenderNumColsSet_ = true;
  const int num_cols = batchRenderNumCols_;
  logger_.Debug("Render: ", num_cols, " columns, ", rows_.size(), " rows");
  const Rendition cfg = renderer_->Config();

  // The widths: the header and footer as prepared, every row under the configuration in force
  // now.
  const RenderWidths widths =
      calculateAndNormalizeWidths(config_, headers_, rows_, footers_, num_cols, widthRecords_);
  // Columns without a width keep 0, and widths for columns outside the table are dropped.
  std::vector<int> col_widths(static_cast<size_t>(num_cols), 0);
  for (const auto& [col, w] : widths.widths) {
    if (col >= 0 && col < num_cols) col_widths[static_cast<size_t>(col)] = w;
  }

  if (Status st = renderer_->Start(*writer_); !st.ok()) {
    return Wrap("renderer start failed", st.error());
  }
  internal::LineSource lines(rows_, config_, headers_, footers_, widths.bodyLines, num_cols,
                             col_widths);
  internal::LineEmitter emit(*renderer_, config_, lines, widths.widths, col_widths);
  internal::LineSequence(config_, cfg, lines, emit, rows_.size()).Draw();
  if (Status st = renderer_->Close(); !st.ok()) {
    return Wrap("renderer close failed", st.error());
  }
  hasPrinted_ = true;
  return {};
}

}  // namespace fxq::table
