#ifndef FXQ_QUOTES_QUOTE_H_
#define FXQ_QUOTES_QUOTE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace fxq::quotes {

// One currency's quotation, every field exactly as the service sent it (rates stay text). The
// empty initialisers let a designated initialiser name only the fields it sets.
struct GetLatestData {
  std::string CurrencyType{};
  std::string CurrencyCHName{};
  std::string CurrencyENName{};
  std::string Reference{};
  std::string ForeignBuy{};
  std::string ForeignSell{};
  std::string CashBuy{};
  std::string CashSell{};
  std::string PublishDate{};
  std::string PublishTime{};

  bool operator==(const GetLatestData&) const = default;
};

// A list of quote records in a compact store: a record costs its text and a few bytes, not ten
// strings (320 bytes on x86_64 even when empty), because a reply at the body limit can hold
// some 350,000 records. Records are read as GetLatestData copies.
//
//   QuoteList list;
//   list.push_back({.CurrencyENName = "USD"});
//   list[0].CurrencyENName;                       // "USD"
//   std::move(list).Drain([](GetLatestData& q) { ... });  // frees as it goes
class QuoteList {
 public:
  class Iterator;

  QuoteList() = default;
  QuoteList(std::initializer_list<GetLatestData> records);
  QuoteList(QuoteList&&) noexcept = default;
  QuoteList& operator=(QuoteList&&) noexcept = default;
  QuoteList(const QuoteList&) = default;
  QuoteList& operator=(const QuoteList&) = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // A copy of record i; i must be below size().
  GetLatestData operator[](std::size_t i) const;
  // The same, or std::out_of_range.
  GetLatestData at(std::size_t i) const;

  Iterator begin() const;
  Iterator end() const;

  void push_back(const GetLatestData& record);
  // Prepares for this many records in all, so their offsets are allocated once.
  void reserve(std::size_t records);

  // Hands every record in order to `take` and frees the store a chunk at a time as it goes, so
  // that what `take` builds from the records need not coexist with all of them. The record is
  // refilled for each call, so `take` may move texts out of it. The list is empty afterwards,
  // also when `take` throws; `take` must not read it.
  void Drain(const std::function<void(GetLatestData&)>& take) &&;

  // Bytes of memory the store holds, spare capacity included.
  std::size_t AllocatedBytes() const;

  bool operator==(const QuoteList& other) const;

 private:
  // Records are kept in chunks of kChunkRecords, each one text buffer: per record a two-byte
  // mask of its non-empty fields, then each of those as a LEB128 length and the bytes.
  static constexpr std::size_t kChunkRecords = 4096;
  struct Chunk {
    std::string bytes;
    std::vector<std::uint32_t> starts;  // where each record begins in `bytes`
  };

  static void Read(const Chunk& chunk, std::size_t k, GetLatestData& out);

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
  std::size_t reserved_ = 0;
};

// Reads records by index; *it is a copy, so a range-for over a list binds to a temporary.
class QuoteList::Iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = GetLatestData;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = GetLatestData;

  Iterator() = default;
  GetLatestData operator*() const { return (*list_)[i_]; }
  Iterator& operator++() {
    ++i_;
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++i_;
    return before;
  }
  bool operator==(const Iterator& other) const { return i_ == other.i_; }

 private:
  friend class QuoteList;
  Iterator(const QuoteList* list, std::size_t i) : list_(list), i_(i) {}
  const QuoteList* list_ = nullptr;
  std::size_t i_ = 0;
};

inline QuoteList::Iterator QuoteList::begin() const { return Iterator(this, 0); }
inline QuoteList::Iterator QuoteList::end() const { return Iterator(this, size_); }

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_QUOTE_H_
