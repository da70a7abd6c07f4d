#ifndef FXQ_TABLE_INTERNAL_WIDTH_CACHE_H_
#define FXQ_TABLE_INTERNAL_WIDTH_CACHE_H_

// Least recently used cache of measured widths, keyed by (East Asian mode, text), safe to use
// from several threads: a fixed pool of entries on an intrusive recency list, found through an
// open-addressing index. The hash is taken before the lock, and an evicted entry's string keeps
// its buffer for the next text.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fxq::table {

struct cacheKey {
  bool eastAsian;
  std::string str;
};

class WidthCache {
 public:
  static constexpr size_t kDefaultCapacity = 8192;

  explicit WidthCache(size_t capacity = kDefaultCapacity);

  std::optional<int> Get(bool east_asian, std::string_view s);
  void Put(bool east_asian, std::string_view s, int width);
  // Forgets every entry (measured under parameters that no longer hold).
  void Clear();

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Entry {
    cacheKey key;
    size_t hash = 0;
    int width = 0;
    uint32_t prev = kNone;
    uint32_t next = kNone;
  };
  struct Found {
    uint32_t entry;  // kNone when absent
    size_t slot;     // where it is, or the free slot that ended the probe
  };

  static size_t hashOf(bool east_asian, std::string_view s);
  Found find(size_t h, bool east_asian, std::string_view s) const;
  void unindex(const Entry& entry);
  void unlink(uint32_t e);
  void linkFront(uint32_t e);
  void toFront(uint32_t e);

  const size_t capacity_;
  const size_t mask_;  // index size - 1; the index is at most half full
  std::mutex mu_;
  std::vector<Entry> entries_;   // grows to capacity_, then entries are reused
  std::vector<uint32_t> index_;  // entry numbers, kNone for free slots; made on first Put
  uint32_t head_ = kNone;        // most recently used
  uint32_t tail_ = kNone;        // least recently used
};

}  // namespace fxq::table

#endif  // FXQ_TABLE_INTERNAL_WIDTH_CACHE_H_
