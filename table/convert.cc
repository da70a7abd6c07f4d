// Cell values to texts: numbers and truth values written out, then the section's filters.

#include <charconv>
#include <type_traits>

#include "table/content.h"

namespace fxq::table {
namespace {

std::string toText(const CellValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // The branches are chosen at compile time for each alternative. bool needs its own, since
        // std::to_chars does not accept it.
        if constexpr (std::is_same_v<T, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else {
          // 64 bytes hold any 64-bit integer and the shortest form of any double, so the
          // conversion cannot run out of room and only res.ptr is needed.
          char buf[64];
          const auto res = std::to_chars(buf, buf + sizeof buf, x);
          return std::string(buf, res.ptr);
        }
      },
      v);
}

}  // namespace

std::vector<std::string> convertCellsToStrings(std::vector<std::string> cells,
                                               const CellConfig& section) {
  // The global filter gets the whole row and may return a different number of cells, so `n` is
  // taken afterwards. With three cells and two column filters, the third cell passes unchanged.
  if (section.Filter.Global) cells = section.Filter.Global(std::move(cells));
  const size_t n = std::min(cells.size(), section.Filter.PerColumn.size());
  for (size_t i = 0; i < n; ++i) {
    if (section.Filter.PerColumn[i]) cells[i] = section.Filter.PerColumn[i](std::move(cells[i]));
  }
  return cells;
}

std::vector<std::string> convertCellsToStrings(const std::vector<CellValue>& cells,
                                               const CellConfig& section) {
  std::vector<std::string> texts;
  texts.reserve(cells.size());
  for (const auto& v : cells) texts.push_back(toText(v));
  return convertCellsToStrings(std::move(texts), section);
}

}  // namespace fxq::table
