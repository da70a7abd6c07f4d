#include "table/column_widths.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "table/width.h"

namespace fxq::table {
namespace {

// Gathers the width each column needs from cells of one section: padding plus the widest line
// of any of its cells, at least 1, so an empty column still has room for its border.
class WidthRecorder {
 public:
  explicit WidthRecorder(const CellPadding& padding) : padding_(padding) {}

  // One cell of column `col`; `lines` are its physical lines.
  void AddLines(size_t col, const std::vector<std::string_view>& lines) {
    int widest = 0;
    for (const std::string_view line : lines) widest = std::max(widest, Width(line));
    addCell(col, widest);
  }
  // One cell of column `col` whose text may still hold line feeds.
  void AddText(size_t col, std::string_view text) {
    int widest = 0;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
      widest = std::max(widest, Width(text.substr(start, nl - start)));
    }
    addCell(col, std::max(widest, Width(text.substr(start))));
  }
  // Raises `record` to what the cells added need.
  void RaiseRecord(std::map<int, int>& record) const {
    for (size_t col = 0; col < needed_.size(); ++col) {
      if (needed_[col] == 0) continue;
      auto [it, inserted] = record.try_emplace(static_cast<int>(col), needed_[col]);
      if (!inserted && it->second < needed_[col]) it->second = needed_[col];
    }
  }

 private:
  void addCell(size_t col, int widest) {
    if (col >= needed_.size()) {
      for (size_t c = needed_.size(); c <= col; ++c) {
        const Padding& pad = columnPadding(padding_, static_cast<int>(c));
        padWidths_.push_back(Width(pad.Left) + Width(pad.Right));
      }
      needed_.resize(col + 1, 0);
    }
    needed_[col] = std::max(needed_[col], std::max(1, padWidths_[col] + widest));
  }

  const CellPadding& padding_;
  std::vector<int> padWidths_;  // per column seen, left plus right padding
  std::vector<int> needed_;     // per column seen; 0 for one no cell was added to
};

// Prepares every row to raise `record` from its lines; returns the number of body lines.
// `shown` tells, per column, whether a body line has text there (looked at under AutoHide
// only). The drawing prepares each row again as it reaches it: that is the price of holding a
// few rows' lines at a time instead of every row's for the whole render.
size_t measureRows(const internal::RowStore& rows, const Config& config, int num_cols,
                   std::map<int, int>& record, std::vector<bool>& shown) {
  shown.assign(static_cast<size_t>(num_cols), false);
  const bool auto_hide = on(config.Behavior.AutoHide);
  auto has_text = [&config](std::string_view line) {
    return !TrimmedView(config.Behavior, line).empty();
  };
  ContentPreparer prep(config.Row, config);
  WidthRecorder widths(config.Row.Padding);
  std::vector<CellPieces> cells;
  std::vector<std::string_view> raw;
  size_t body_lines = 0;
  for (internal::RowStore::Reader reader(rows); reader.next(raw);) {
    body_lines += prep.PrepareRow(raw, cells);
    for (size_t i = 0; i < raw.size(); ++i) {
      const std::vector<std::string_view>& lines = cells[i].lines;
      widths.AddLines(i, lines);
      if (auto_hide && !shown[i]) shown[i] = std::any_of(lines.begin(), lines.end(), has_text);
    }
  }
  widths.RaiseRecord(record);
  return body_lines;
}

// Scales column widths whose sum exceeds `total` down to share it in proportion; the cells
// that rounding down leaves go one each to the columns from the left. A column keeps at least
// one cell, so more columns than `total` still overrun it.
void scaleToFit(std::map<int, int>& widths, int total) {
  long long sum = 0;
  for (const auto& [col, w] : widths) sum += w;
  if (sum <= total) return;
  long long used = 0;
  for (auto& [col, w] : widths) {
    w = std::max(1, static_cast<int>(static_cast<long long>(w) * total / sum));
    used += w;
  }
  for (auto it = widths.begin(); used < total && it != widths.end(); ++it) {
    ++it->second;
    ++used;
  }
}

// The full width of each column 0..num_cols-1 from the records.
std::map<int, int> normalizeWidths(const Config& cfg, int num_cols, const WidthRecords& records) {
  auto entry = [](const std::map<int, int>& m, int col) {
    const auto it = m.find(col);
    return it == m.end() ? 0 : it->second;
  };
  std::map<int, int> widths;
  for (int col = 0; col < num_cols; ++col) {
    if (const auto fixed = cfg.Widths.PerColumn.find(col);
        fixed != cfg.Widths.PerColumn.end() && fixed->second >= 0) {
      widths[col] = fixed->second;
      continue;
    }
    const int widest = std::max({entry(records.headerWidths, col), entry(records.rowWidths, col),
                                 entry(records.footerWidths, col)});
    widths[col] = widest == 0 ? 1 : widest;
  }
  if (cfg.Widths.Global > 0) scaleToFit(widths, cfg.Widths.Global);
  return widths;
}

}  // namespace

void updateWidths(const TextLine& line, std::map<int, int>& record, const CellPadding& padding) {
  WidthRecorder r(padding);
  for (size_t i = 0; i < line.size(); ++i) r.AddText(i, line[i]);
  r.RaiseRecord(record);
}

RenderWidths calculateAndNormalizeWidths(const Config& cfg, const TextLines& header,
                                         const internal::RowStore& rows, const TextLines& footer,
                                         int num_cols, WidthRecords& records) {
  for (const TextLine& line : header) updateWidths(line, records.headerWidths, cfg.Header.Padding);
  for (const TextLine& line : footer) updateWidths(line, records.footerWidths, cfg.Footer.Padding);
  RenderWidths out;
  std::vector<bool> shown;
  out.bodyLines = measureRows(rows, cfg, num_cols, records.rowWidths, shown);
  out.widths = normalizeWidths(cfg, num_cols, records);
  if (on(cfg.Behavior.AutoHide)) {
    for (int i = 0; i < num_cols; ++i) {
      if (!shown[static_cast<size_t>(i)]) out.widths[i] = 0;
    }
  }
  return out;
}

}  // namespace fxq::table
