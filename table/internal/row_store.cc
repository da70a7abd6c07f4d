#include "table/internal/row_store.h"

#include <algorithm>

namespace fxq::table::internal {

namespace {

size_t numberBytes(size_t n) {
  size_t bytes = 1;
  for (; n >= 0x80; n >>= 7) ++bytes;
  return bytes;
}

}  // namespace

void RowStore::putNumber(std::string& to, size_t n) {
  for (; n >= 0x80; n >>= 7) to.push_back(static_cast<char>((n & 0x7F) | 0x80));
  to.push_back(static_cast<char>(n));
}

void RowStore::add(const std::vector<std::string>& cells) {
  size_t bytes = numberBytes(cells.size());
  for (const auto& c : cells) bytes += numberBytes(c.size()) + c.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
    chunks_.emplace_back().reserve(std::max(kChunk, bytes));
  }
  std::string& to = chunks_.back();
  putNumber(to, cells.size());
  for (const auto& c : cells) {
    putNumber(to, c.size());
    to.append(c);
  }
  ++rows_;
  maxCells_ = std::max(maxCells_, cells.size());
}

size_t RowStore::Reader::number() {
  const std::string& data = store_->chunks_[chunk_];
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(data[pos_++]);
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
  }
}

bool RowStore::Reader::next(std::vector<std::string_view>& cells) {
  cells.clear();
  const std::vector<std::string>& chunks = store_->chunks_;
  if (chunk_ < chunks.size() && pos_ >= chunks[chunk_].size()) {
    ++chunk_;
    pos_ = 0;
  }
  if (chunk_ >= chunks.size()) return false;
  const std::string_view data = chunks[chunk_];
  const size_t n = number();
  for (size_t i = 0; i < n; ++i) {
    const size_t len = number();
    cells.push_back(data.substr(pos_, len));
    pos_ += len;
  }
  return true;
}

}  // namespace fxq::table::internal
