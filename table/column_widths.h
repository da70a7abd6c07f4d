#ifndef FXQ_TABLE_COLUMN_WIDTHS_H_
#define FXQ_TABLE_COLUMN_WIDTHS_H_

// Column widths: each section records, per column, the widest line of its cells plus the
// column's padding, and the columns are drawn as wide as the widest record.
//
//   Config cfg = defaultConfig();
//   TextLines header = prepareContent({"Name", "Rate"}, cfg.Header, cfg);  // one line: NAME, RATE
//   TextLines row = prepareContent({"USD\nEUR", "7.1"}, cfg.Row, cfg);     // two lines
//   WidthRecords rec;
//   auto widths = calculateAndNormalizeWidths(cfg, header, {row}, {}, 2, rec);
//   // widths["row"] == {{0, 6}, {1, 6}}: widest line plus one padding space on each side

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "table/config.h"
#include "table/content.h"
#include "table/types.h"

namespace fxq::table {

// Gathers the width each column needs from cells of one section: padding plus the widest line
// of any of its cells, at least 1, so an empty column still has room for its border.
class WidthRecorder {
 public:
  explicit WidthRecorder(const CellPadding& padding) : padding_(padding) {}

  // One cell of column `col`; `lines` are its physical lines, views or texts.
  template <class Lines>
  void AddLines(size_t col, const Lines& lines) {
    int widest = 0;
    for (const std::string_view line : lines) widest = std::max(widest, lineWidth(line));
    addCell(col, widest);
  }
  // One cell of column `col` whose text may still hold line feeds.
  void AddText(size_t col, std::string_view text);
  // Raises `record` to what the cells added need.
  void RaiseRecord(std::map<int, int>& record) const;

 private:
  static int lineWidth(std::string_view line);
  void addCell(size_t col, int widest);

  const CellPadding& padding_;
  std::vector<int> padWidths_;  // per column seen, left plus right padding
  std::vector<int> needed_;     // per column seen; 0 for one no cell was added to
};

// Raises `record[i]` to padding plus the widest line of cell i, for every cell of `line`.
void updateWidths(const TextLine& line, std::map<int, int>& record, const CellPadding& padding);
// The same for every line of a header or footer.
void updateSectionWidths(const TextLines& lines, std::map<int, int>& record,
                         const CellPadding& padding);

// A table's per-section width records; entries only ever grow.
struct WidthRecords {
  std::map<int, int> headerWidths;
  std::map<int, int> rowWidths;
  std::map<int, int> footerWidths;
};

// The full width of each column 0..num_cols-1 (padding included) from the records: a fixed
// width where one is set, else the widest record, scaled down to an overall width when one is
// set.
std::map<int, int> normalizeWidths(const Config& cfg, int num_cols, const WidthRecords& records);

// The widths of normalizeWidths, the same for every section, under "header", "row" and
// "footer". Updates `records` from the prepared lines first.
std::map<Position, std::map<int, int>> calculateAndNormalizeWidths(
    const Config& cfg, const TextLines& header, const std::vector<TextLines>& rows,
    const TextLines& footer, int num_cols, WidthRecords& records);

}  // namespace fxq::table

#endif  // FXQ_TABLE_COLUMN_WIDTHS_H_
