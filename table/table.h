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
#include "table/config.h"
#include "table/content.h"
#include "table/logger.h"
#include "table/renderer.h"
#include "table/types.h"

namespace fxq::table {

class Table;

// Changes a table; options are applied in the order given.
using Option = std::function<void(Table&)>;

// One cell value before conversion to text.
using Value = std::variant<std::string, int64_t, uint64_t, double, bool>;

namespace internal {
template <class T>
Value toValue(T&& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return Value(static_cast<bool>(v));
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return Value(std::string(std::string_view(v)));
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return Value(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<D>) {
    return Value(static_cast<uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    return Value(static_cast<double>(v));
  } else {
    static_assert(std::is_same_v<D, Value>, "a cell value is a string, number or bool");
    return Value(std::forward<T>(v));
  }
}
template <class T>
inline constexpr bool isList = std::is_same_v<std::remove_cvref_t<T>, std::vector<std::string>> ||
                               std::is_same_v<std::remove_cvref_t<T>, std::vector<Value>>;

// Texts kept by offsets in one buffer: a row's prepared lines cost their text and a word a
// cell, not one string and one list per cell and line.
struct CellStore {
  std::string text;
  std::vector<size_t> cellEnds;   // end of each cell's text in `text`
  std::vector<size_t> groupEnds;  // end of each group (line) in cellEnds

  size_t groups() const { return groupEnds.size(); }
  size_t firstCell(size_t g) const { return g == 0 ? 0 : groupEnds[g - 1]; }
  size_t cellCount(size_t g) const { return groupEnds[g] - firstCell(g); }
  std::string_view cell(size_t g, size_t i) const {
    const size_t k = firstCell(g) + i;
    const size_t begin = k == 0 ? 0 : cellEnds[k - 1];
    return std::string_view(text).substr(begin, cellEnds[k] - begin);
  }
  void add(std::string_view s) {
    text.append(s);
    cellEnds.push_back(text.size());
  }
  void endGroup() { groupEnds.push_back(cellEnds.size()); }
  void clear() {
    text.clear();
    cellEnds.clear();
    groupEnds.clear();
  }
};

// The appended rows, read in order: each row is its cell count, then each cell's length and
// text, the numbers in groups of 7 bits (one byte below 128). An empty cell costs a byte and a
// row of short cells little more than its text. The bytes go into chunks of 64 KiB that are
// never moved, so the store grows without copying and wastes at most one chunk's room.
class RowStore {
 public:
  void add(const std::vector<std::string>& cells);
  size_t size() const { return rows_; }
  size_t maxCells() const { return maxCells_; }

  // Reads the rows from the first on.
  class Reader {
   public:
    explicit Reader(const RowStore& store) : store_(&store) {}
    // The next row's cells into `cells`, as views into the store; false after the last row.
    bool next(std::vector<std::string_view>& cells);

   private:
    size_t number();
    const RowStore* store_;
    size_t chunk_ = 0;
    size_t pos_ = 0;
  };

 private:
  static constexpr size_t kChunk = 64 * 1024;
  void putNumber(std::string& to, size_t n);

  std::vector<std::string> chunks_;  // a row never spans two
  size_t rows_ = 0;
  size_t maxCells_ = 0;
};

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
  void Header(const std::vector<Value>& cells);
  template <class... Vs>
  requires(sizeof...(Vs) != 1 || (!internal::isList<Vs> && ...)) void Header(Vs&&... values) {
    Header(std::vector<Value>{internal::toValue(std::forward<Vs>(values))...});
  }

  // Adds one row, converted to text now and prepared at Render.
  Status Append(const std::vector<std::string>& cells);
  Status Append(std::vector<std::string>&& cells);
  Status Append(const std::vector<Value>& cells);
  template <class... Vs>
  requires(sizeof...(Vs) != 1 || (!internal::isList<Vs> && ...)) Status Append(Vs&&... values) {
    return Append(std::vector<Value>{internal::toValue(std::forward<Vs>(values))...});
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
  struct RenderState;
  struct FrameLine;

  void appendRow(const std::vector<std::string>& cells);
  // Prepares every row once to raise the row width records and count the body lines; the
  // lines themselves are prepared again as they are drawn.
  void measureRows(RenderState& rs, std::vector<bool>& shown);
  int maxColumns() const;
  Status renderHeader(RenderState& rs);
  Status renderRow(RenderState& rs);
  Status renderFooter(RenderState& rs);
  // Every frame line (top, under the header, between rows, above the footer, bottom) is drawn
  // here, from the lines around it.
  void frameLine(RenderState& rs, const FrameLine& line);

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
