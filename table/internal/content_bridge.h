#ifndef FXQ_TABLE_INTERNAL_CONTENT_BRIDGE_H_
#define FXQ_TABLE_INTERNAL_CONTENT_BRIDGE_H_

// The content preparation and column widths as the table calls them. The content header names
// its line lists `Lines`, which is also the drawing settings' record in renderer.h, so the two
// headers cannot meet in one source file; these wrappers keep them apart.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "table/config.h"

namespace fxq::table::internal {

using TextLines = std::vector<std::vector<std::string>>;
using CellVariant = std::variant<std::string, int64_t, uint64_t, double, bool>;

std::vector<std::string> convertStrings(std::vector<std::string> cells, const CellConfig& section);
std::vector<std::string> convertValues(const std::vector<CellVariant>& cells,
                                       const CellConfig& section);
TextLines prepare(const std::vector<std::string>& cells, const CellConfig& section,
                  const Config& cfg);
// The final width of every column 0..num_cols-1, the same for all sections; the three records
// are raised from the lines first.
std::map<int, int> columnWidths(const Config& cfg, const TextLines& header,
                                const std::vector<TextLines>& rows, const TextLines& footer,
                                int num_cols, std::map<int, int>& header_record,
                                std::map<int, int>& row_record, std::map<int, int>& footer_record);

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_CONTENT_BRIDGE_H_
