#ifndef FXQ_TABLE_COLUMN_WIDTHS_H_
#define FXQ_TABLE_COLUMN_WIDTHS_H_

// Column widths: each section records, per column, the widest line of its cells plus the
// column's padding, and the columns are drawn as wide as the widest record. Table::Render takes
// its widths from calculateAndNormalizeWidths.
//
//   Config cfg = defaultConfig();
//   TextLines header = prepareContent({"Name", "Rate"}, cfg.Header, cfg);  // one line: NAME, RATE
//   internal::RowStore rows;
//   rows.add({"USD\nEUR", "7.1"});  // prepared in the call: two lines
//   WidthRecords rec;
//   RenderWidths w = calculateAndNormalizeWidths(cfg, header, rows, {}, 2, rec);
//   // w.widths == {{0, 6}, {1, 6}}: widest line plus one padding space on each side

#include <cstddef>
#include <map>

#include "table/config.h"
#include "table/content.h"
#include "table/internal/row_store.h"

namespace fxq::table {

// Raises `record[i]` to padding plus the widest line of cell i (its text split at line feeds),
// at least 1, for every cell of `line`.
void updateWidths(const TextLine& line, std::map<int, int>& record, const CellPadding& padding);

// A table's per-section width records; entries only ever grow.
struct WidthRecords {
  std::map<int, int> headerWidths;
  std::map<int, int> rowWidths;
  std::map<int, int> footerWidths;
};

// The widths one render draws with.
struct RenderWidths {
  // The full width of each column 0..num_cols-1, padding included, the same for the header,
  // the rows and the footer.
  std::map<int, int> widths;
  // The physical lines of all rows, counted on the way.
  size_t bodyLines = 0;
};

// Raises `records` from the header and footer lines as prepared and from every row of `rows`,
// prepared now under the row settings; then each column is as wide as a fixed width set for
// it, else as its widest record (at least 1), all scaled down to an overall width when one is
// set. Under AutoHide a column with no text in any row gets 0.
RenderWidths calculateAndNormalizeWidths(const Config& cfg, const TextLines& header,
                                         const internal::RowStore& rows, const TextLines& footer,
                                         int num_cols, WidthRecords& records);

}  // namespace fxq::table

#endif  // FXQ_TABLE_COLUMN_WIDTHS_H_
