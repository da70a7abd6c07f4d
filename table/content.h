#ifndef FXQ_TABLE_CONTENT_H_
#define FXQ_TABLE_CONTENT_H_

// From cell values to prepared physical lines (the widths they need are column_widths.h's).
//
//   Config cfg = defaultConfig();
//   TextLines header = prepareContent({"Name", "Rate"}, cfg.Header, cfg);  // one line: NAME, RATE
//   TextLines row = prepareContent({"USD\nEUR", "7.1"}, cfg.Row, cfg);     // two lines

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "table/config.h"
#include "table/types.h"

namespace fxq::table {

// One physical line: one text per cell. A header or row is a list of such lines. (Not "Lines":
// that is the drawing settings record.)
using TextLine = std::vector<std::string>;
using TextLines = std::vector<TextLine>;

// A cell value that is not yet text, as Table::Header and Table::Append take it.
using CellValue = std::variant<std::string, int64_t, uint64_t, double, bool>;

// Cell texts of one header or row: strings unchanged, numbers in decimal (floating point in the
// shortest form that reads back the same), truth values as "true" and "false"; then the
// section's filters, the global one first.
std::vector<std::string> convertCellsToStrings(std::vector<std::string> cells,
                                               const CellConfig& section);
std::vector<std::string> convertCellsToStrings(const std::vector<CellValue>& cells,
                                               const CellConfig& section);

// The physical lines of one cell: views into the cell's text as given, or into `owned` when
// trimming alone did not make them (TABs, header formatting, wrapping). Valid until the next
// preparation into the same record and while the cell's text lives.
struct CellPieces {
  std::vector<std::string_view> lines;
  std::string owned;
};

// The per-cell work of prepareContent, set up once for a section and configuration so that
// many rows are prepared without copying either.
class ContentPreparer {
 public:
  ContentPreparer(const CellConfig& section, const Config& cfg);
  // The lines of cell `col` of a row of `num_cells` cells, exactly as prepareContent makes them.
  void PrepareCell(std::string_view text, int col, int num_cells, CellPieces& out);
  // The lines of every cell of a row into `pieces`, grown as needed; returns the row's line
  // count.
  size_t PrepareRow(const std::vector<std::string_view>& cells, std::vector<CellPieces>& pieces);

 private:
  // Sets the width limits for rows of `num_cells` cells.
  void setRowLength(int num_cells);

  const Config& cfg_;
  CellConfig sec_;  // the section, with the share of an overall limit for the current row length
  bool shareMaxWidth_;
  int rowLength_ = -1;
  std::vector<int> limits_;  // content width limit per column for rows of rowLength_ cells
  std::string scratch_;
};

// Physical lines of one header or row under the section's settings and the table-wide ones:
// trimmed, TABs expanded, header auto-formatted, split at line feeds, wrapped when a width
// limit applies, and filled so every line has one text per cell. No lines for no cells.
TextLines prepareContent(const std::vector<std::string>& cells, const CellConfig& section,
                         const Config& cfg);

// The content width limit of column `col` in display cells, 0 for none; `pl` and `pr` are the
// display widths of the column's padding.
int calculateContentMaxWidth(int col, const CellConfig& section, int pl, int pr, const Config& cfg);

// "PDFLoader" -> {"PDF", "Loader"}; "user_name" -> {"user", "name"}. Invalid UTF-8 stays whole.
std::vector<std::string> SplitCamelCase(std::string_view s);
// "user name" -> "USER NAME"; "_" and most dots become spaces, the ends are trimmed.
std::string Title(std::string_view s);

// The padding of column `col`: its own when set, else the section's.
const Padding& columnPadding(const CellPadding& padding, int col);

}  // namespace fxq::table

#endif  // FXQ_TABLE_CONTENT_H_
