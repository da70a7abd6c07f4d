/*
 * Forwards each call to the content functions under type names that do not clash with the drawing
 * headers. Only columnWidths does more, as it packs and unpacks the width records.
 */
#include "table/internal/content_bridge.h"

#include <utility>

#include "table/content.h"

namespace fxq::table::internal {

std::vector<std::string> convertStrings(std::vector<std::string> cells, const CellConfig& section) {
  return convertCellsToStrings(std::move(cells), section);
}

std::vector<std::string> convertValues(const std::vector<CellVariant>& cells,
                                       const CellConfig& section) {
  return convertCellsToStrings(cells, section);
}

TextLines prepare(const std::vector<std::string>& cells, const CellConfig& section,
                  const Config& cfg) {
  return prepareContent(cells, section, cfg);
}

std::map<int, int> columnWidths(const Config& cfg, const TextLines& header,
                                const std::vector<TextLines>& rows, const TextLines& footer,
                                int num_cols, std::map<int, int>& header_record,
                                std::map<int, int>& row_record, std::map<int, int>& footer_record) {
  // The caller's maps are moved into one record and moved back after the call, so the raised
  // widths reach the caller without copying a map. Until then the caller's maps must not be read.
  WidthRecords records{std::move(header_record), std::move(row_record), std::move(footer_record)};
  auto widths = calculateAndNormalizeWidths(cfg, header, rows, footer, num_cols, records);
  header_record = std::move(records.headerWidths);
  row_record = std::move(records.rowWidths);
  footer_record = std::move(records.footerWidths);
  return std::move(widths[PositionRow]);
}

}  // namespace fxq::table::internal
