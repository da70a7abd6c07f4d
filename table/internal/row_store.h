#ifndef FXQ_TABLE_INTERNAL_ROW_STORE_H_
#define FXQ_TABLE_INTERNAL_ROW_STORE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fxq::table::internal {

// The appended rows, read in order: each row is its cell count, then each cell's length and
// text, the numbers length-prefix coded (base/length_prefix.h: one byte below 128). An empty cell
// costs a byte and a row of short cells little more than its text. The bytes go into chunks of 64
// KiB that are never moved, so the store grows without copying and wastes at most one chunk's room.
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
    const RowStore* store_;
    size_t chunk_ = 0;
    size_t pos_ = 0;
  };

 private:
  static constexpr size_t kChunk = 64 * 1024;

  std::vector<std::string> chunks_;  // a row never spans two
  size_t rows_ = 0;
  size_t maxCells_ = 0;
};

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_ROW_STORE_H_
