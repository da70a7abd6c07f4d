/*
 * Rows are coded by add and decoded by next in the same field order, so the two must change
 * together.
 */
#include "table/internal/row_store.h"

#include <algorithm>

#include "base/length_prefix.h"

namespace fxq::table::internal {

void RowStore::add(const std::vector<std::string>& cells) {
  // Summing the row's bytes first keeps the appends within reserved capacity, so views already
  // handed out stay valid; a row over 64 KiB gets a chunk reserved to its size.
  size_t bytes = length_prefix::Size(cells.size());
  for (const auto& c : cells) bytes += length_prefix::Size(c.size()) + c.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
    chunks_.emplace_back().reserve(std::max(kChunk, bytes));
  }
  std::string& to = chunks_.back();
  length_prefix::Put(to, cells.size());
  for (const auto& c : cells) {
    length_prefix::Put(to, c.size());
    to.append(c);
  }
  ++rows_;
  maxCells_ = std::max(maxCells_, cells.size());
}

bool RowStore::Reader::next(std::vector<std::string_view>& cells) {
  cells.clear();
  const std::vector<std::string>& chunks = store_->chunks_;
  // One step is enough, since a chunk is created only to receive a row at once.
  if (chunk_ < chunks.size() && pos_ >= chunks[chunk_].size()) {
    ++chunk_;
    pos_ = 0;
  }
  if (chunk_ >= chunks.size()) return false;
  const std::string_view data = chunks[chunk_];
  const size_t n = length_prefix::Get(data, pos_);
  for (size_t i = 0; i < n; ++i) {
    const size_t len = length_prefix::Get(data, pos_);
    cells.push_back(data.substr(pos_, len));
    pos_ += len;
  }
  return true;
}

}  // namespace fxq::table::internal
