/*
 * Packs quote records into chunked byte buffers and unpacks them on demand. push_back encodes a
 * record at the end of the last chunk and notes its start offset; Read reverses that for indexing
 * and for Drain. Both walk the fields through the kMembers table, so writer and reader share one
 * field order.
 */
#include "quotes/quote.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/length_prefix.h"

namespace fxq::quotes {
namespace {

constexpr std::size_t kFields = 10;
// A field's position here is its bit in the mask and its place in the encoding; ten fields do not
// fit one mask byte, hence two.
constexpr std::array<std::string GetLatestData::*, kFields> kMembers = {
    &GetLatestData::CurrencyType, &GetLatestData::CurrencyCHName, &GetLatestData::CurrencyENName,
    &GetLatestData::Reference,    &GetLatestData::ForeignBuy,     &GetLatestData::ForeignSell,
    &GetLatestData::CashBuy,      &GetLatestData::CashSell,       &GetLatestData::PublishDate,
    &GetLatestData::PublishTime};

}  // namespace

QuoteList::QuoteList(std::initializer_list<GetLatestData> records) {
  reserve(records.size());
  for (const GetLatestData& r : records) push_back(r);
}

void QuoteList::reserve(std::size_t records) {
  if (records <= reserved_) return;
  reserved_ = records;
  // Rounds up: 5000 records need 2 chunks.
  chunks_.reserve((records + kChunkRecords - 1) / kChunkRecords);
}

void QuoteList::push_back(const GetLatestData& record) {
  const bool new_chunk = size_ % kChunkRecords == 0;
  // Appending stays outside the try: if it throws, no chunk was added and there is nothing to
  // undo.
  if (new_chunk) chunks_.emplace_back();
  Chunk& c = chunks_.back();
  const std::size_t old_bytes = c.bytes.size(), old_starts = c.starts.size();
  try {
    if (new_chunk) {
      // A record takes two bytes at least; a reserved list gets its offsets allocated exactly.
      const std::size_t expected =
          std::min(kChunkRecords, reserved_ > size_ ? reserved_ - size_ : std::size_t{1});
      // With 5000 reserved, the second chunk expects 904 records; without a reservation a chunk
      // expects one and grows as needed.
      c.starts.reserve(expected);
      c.bytes.reserve(2 * expected);
    }
    if (old_bytes != static_cast<std::uint32_t>(old_bytes)) {  // an offset would not fit
      throw std::length_error("quote list chunk too large");
    }
    c.starts.push_back(static_cast<std::uint32_t>(old_bytes));
    // A record with only CurrencyENName "USD" sets bit 2: mask bytes 4 and 0, then length 3 and
    // the text, six bytes in all.
    unsigned mask = 0;
    for (std::size_t f = 0; f < kFields; ++f) {
      if (!(record.*kMembers[f]).empty()) mask |= 1u << f;
    }
    c.bytes.push_back(static_cast<char>(mask & 0xFF));
    c.bytes.push_back(static_cast<char>(mask >> 8));
    for (std::size_t f = 0; f < kFields; ++f) {
      const std::string& text = record.*kMembers[f];
      if (text.empty()) continue;
      length_prefix::Put(c.bytes, text.size());
      c.bytes.append(text);
    }
  } catch (...) {  // the list stays as it was
    if (new_chunk) {
      chunks_.pop_back();
    } else {
      c.bytes.resize(old_bytes);
      c.starts.resize(old_starts);
    }
    throw;
  }
  ++size_;
}

// Every field of `out` is either cleared or assigned, so a reused record keeps nothing from the
// one before.
void QuoteList::Read(const Chunk& chunk, std::size_t k, GetLatestData& out) {
  const std::string_view bytes = chunk.bytes;
  std::size_t at = chunk.starts[k];
  const unsigned mask = static_cast<unsigned char>(bytes[at]) |
                        static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  at += 2;
  for (std::size_t f = 0; f < kFields; ++f) {
    std::string& text = out.*kMembers[f];
    if ((mask >> f & 1u) == 0) {
      text.clear();
      continue;
    }
    const std::size_t n = length_prefix::Get(bytes, at);
    text.assign(bytes.substr(at, n));
    at += n;
  }
}

// Record 4100 is entry 4 of chunk 1, since every chunk but the last is full.
GetLatestData QuoteList::operator[](std::size_t i) const {
  GetLatestData record;
  Read(chunks_[i / kChunkRecords], i % kChunkRecords, record);
  return record;
}

GetLatestData QuoteList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("quote list index out of range");
  return (*this)[i];
}

// Assigning a fresh list on both exits also resets size_ and reserved_, which keep their old
// counts while the chunks are being emptied. If `take` throws, the records not yet handed over are
// dropped.
void QuoteList::Drain(const std::function<void(GetLatestData&)>& take) && {
  try {
    GetLatestData record;
    for (Chunk& chunk : chunks_) {
      for (std::size_t k = 0; k < chunk.starts.size(); ++k) {
        Read(chunk, k, record);
        take(record);
      }
      // Its storage goes now, not at the end (assigning an empty string would keep it).
      std::string().swap(chunk.bytes);
      std::vector<std::uint32_t>().swap(chunk.starts);
    }
  } catch (...) {
    *this = QuoteList();
    throw;
  }
  *this = QuoteList();
}

std::size_t QuoteList::AllocatedBytes() const {
  std::size_t n = chunks_.capacity() * sizeof(Chunk);
  for (const Chunk& c : chunks_) {
    // A string's own object holds short texts; a longer one is a buffer of capacity + 1.
    if (c.bytes.capacity() > std::string().capacity()) n += c.bytes.capacity() + 1;
    n += c.starts.capacity() * sizeof(std::uint32_t);
  }
  return n;
}

bool QuoteList::operator==(const QuoteList& other) const {
  if (size_ != other.size_) return false;
  // The encoding is canonical and chunks split at the same records, so equal records mean
  // equal chunks.
  for (std::size_t k = 0; k < chunks_.size(); ++k) {
    // Start offsets need no comparison: they follow from the bytes, as each record's mask and
    // lengths fix where the next one begins.
    if (chunks_[k].bytes != other.chunks_[k].bytes) return false;
  }
  return true;
}

}  // namespace fxq::quotes
