#include "table/column_widths.h"

#include <algorithm>

#include "table/width.h"

namespace fxq::table {
namespace {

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

void addLine(WidthRecorder& r, const TextLine& line) {
  for (size_t i = 0; i < line.size(); ++i) r.AddText(i, line[i]);
}

}  // namespace

int WidthRecorder::lineWidth(std::string_view line) { return Width(line); }

void WidthRecorder::addCell(size_t col, int widest) {
  if (col >= needed_.size()) {
    for (size_t c = needed_.size(); c <= col; ++c) {
      const Padding& pad = columnPadding(padding_, static_cast<int>(c));
      padWidths_.push_back(Width(pad.Left) + Width(pad.Right));
    }
    needed_.resize(col + 1, 0);
  }
  needed_[col] = std::max(needed_[col], std::max(1, padWidths_[col] + widest));
}

void WidthRecorder::AddText(size_t col, std::string_view text) {
  int widest = 0;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    widest = std::max(widest, Width(text.substr(start, nl - start)));
  }
  addCell(col, std::max(widest, Width(text.substr(start))));
}

void WidthRecorder::RaiseRecord(std::map<int, int>& record) const {
  for (size_t col = 0; col < needed_.size(); ++col) {
    if (needed_[col] == 0) continue;
    auto [it, inserted] = record.try_emplace(static_cast<int>(col), needed_[col]);
    if (!inserted && it->second < needed_[col]) it->second = needed_[col];
  }
}

void updateWidths(const TextLine& line, std::map<int, int>& record, const CellPadding& padding) {
  WidthRecorder r(padding);
  addLine(r, line);
  r.RaiseRecord(record);
}

void updateSectionWidths(const TextLines& lines, std::map<int, int>& record,
                         const CellPadding& padding) {
  WidthRecorder r(padding);
  for (const TextLine& line : lines) addLine(r, line);
  r.RaiseRecord(record);
}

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

std::map<Position, std::map<int, int>> calculateAndNormalizeWidths(
    const Config& cfg, const TextLines& header, const std::vector<TextLines>& rows,
    const TextLines& footer, int num_cols, WidthRecords& records) {
  updateSectionWidths(header, records.headerWidths, cfg.Header.Padding);
  for (const TextLines& row : rows) updateSectionWidths(row, records.rowWidths, cfg.Row.Padding);
  updateSectionWidths(footer, records.footerWidths, cfg.Footer.Padding);
  std::map<int, int> widths = normalizeWidths(cfg, num_cols, records);
  return {{PositionHeader, widths}, {PositionRow, widths}, {PositionFooter, std::move(widths)}};
}

}  // namespace fxq::table
