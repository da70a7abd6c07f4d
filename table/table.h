#ifndef FXQ_TABLE_TABLE_H_
#define FXQ_TABLE_TABLE_H_

// The table object: a header and rows of cell values, drawn through a renderer line by line.
//
//   Config cfg;
//   cfg.Row.Alignment.Global = AlignLeft;
//   FdWriter out(1);
//   Table t = NewWriter(out);
//   t.Header(std::vector<std::string>{"Name", "Rate"});  // prepared now, under the defaults
//   t.Options(WithRenderer(NewBlueprint(Rendition{.Symbols = NewSymbols(StyleASCII)})),
//             WithConfig(cfg));
//   (void)t.Append(std::vector<std::string>{"USD", "7.10"});  // prepared at Render
//   (void)t.Render();

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/writer.h"
#include "table/blueprint.h"
#include "table/column_widths.h"
#include "table/config.h"
#include "table/content.h"
#include "table/internal/row_store.h"
#include "table/logger.h"
#include "table/renderer.h"
#include "table/types.h"

namespace fxq::table {

class Table;

// Changes a table; options are applied in the order given.
using Option = std::function<void(Table&)>;

namespace internal {
template <class T>
CellValue toCellValue(T&& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return CellValue(static_cast<bool>(v));
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return CellValue(std::string(std::string_view(v)));
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return CellValue(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<D>) {
    return CellValue(static_cast<uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    return CellValue(static_cast<double>(v));
  } else {
    static_assert(std::is_same_v<D, CellValue>, "a cell value is a string, number or bool");
    return CellValue(std::forward<T>(v));
  }
}
template <class T>
inline constexpr bool isList = std::is_same_v<std::remove_cvref_t<T>, std::vector<std::string>> ||
                               std::is_same_v<std::remove_cvref_t<T>, std::vector<CellValue>>;

}  // namespace internal

class Table {
 public:
  // A table drawing to `w` (which must outlive it) with the default renderer and configuration.
  explicit Table(Writer& w);
  Table(Table&&) = default;
  Table& operator=(Table&&) = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Applies the options in order; the diagnostic logger is on afterwards only if Debug is set.
  Table& Options(std::vector<Option> opts);
  template <std::convertible_to<Option>... Opts>
  Table& Options(Opts&&... opts) {
    return Options(std::vector<Option>{Option(std::forward<Opts>(opts))...});
  }

  // Sets the header, converting and preparing it at once under the configuration in force.
  // A single list is spread into one cell per element; otherwise each value is a cell.
  void Header(const std::vector<std::string>& cells);
  void Header(const std::vector<CellValue>& cells);
  template <class... Vs>
  requires(sizeof...(Vs) != 1 || (!internal::isList<Vs> && ...)) void Header(Vs&&... values) {
    Header(std::vector<CellValue>{internal::toCellValue(std::forward<Vs>(values))...});
  }

  // Adds one row, converted to text now and prepared at Render.
  Status Append(const std::vector<std::string>& cells);
  Status Append(std::vector<std::string>&& cells);
  Status Append(const std::vector<CellValue>& cells);
  template <class... Vs>
  requires(sizeof...(Vs) != 1 || (!internal::isList<Vs> && ...)) Status Append(Vs&&... values) {
    return Append(std::vector<CellValue>{internal::toCellValue(std::forward<Vs>(values))...});
  }

  // Draws the whole table: top line, header, the line under it (only with rows), the rows and
  // the bottom line. Header and rows are kept, so a second call draws the table again.
  Status Render();

  const Config& config() const { return config_; }
  const std::shared_ptr<Renderer>& renderer() const { return renderer_; }
  // What the diagnostic logger has written; it never goes to any stream.
  const std::string& trace() const;

 private:
  friend Option WithRenderer(std::shared_ptr<Renderer> r);
  friend Option WithConfig(Config c);

  void appendRow(const std::vector<std::string>& cells);
  int maxColumns() const;

  Writer* writer_;
  internal::RowStore rows_;                        // converted, not yet prepared
  std::vector<std::vector<std::string>> headers_;  // prepared physical lines
  std::vector<std::vector<std::string>> footers_;  // no footer can be set yet
  WidthRecords widthRecords_;                      // per section; only ever raised
  std::shared_ptr<Renderer> renderer_;
  Config config_;
  bool hasPrinted_ = false;
  table::Logger logger_{"table"};
  int batchRenderNumCols_ = 0;
  bool isBatchRenderNumColsSet_ = false;
};

// A table drawing to `w`, with the options applied.
template <std::convertible_to<Option>... Opts>
Table NewTable(Writer& w, Opts&&... opts) {
  Table t(w);
  t.Options(std::forward<Opts>(opts)...);
  return t;
}

// A table drawing to `w`, without options.
Table NewWriter(Writer& w);

// Installs `r` as the table's renderer; a null renderer is ignored.
Option WithRenderer(std::shared_ptr<Renderer> r);

// Replaces the whole configuration by the defaults merged with `c`.
Option WithConfig(Config c);

}  // namespace fxq::table

#endif  // FXQ_TABLE_TABLE_H_
