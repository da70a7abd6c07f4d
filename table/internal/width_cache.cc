#include "table/internal/width_cache.h"

#include <cstring>

namespace fxq::table {
namespace {

// Cell texts are short: hashing and comparing eight bytes a step, inlined, beat the library's
// general hash and memcmp, which showed as half the cost of a hit.
uint64_t chunk8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint64_t tail(const char* p, size_t n) {  // n < 8
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    if (chunk8(a.data() + i) != chunk8(b.data() + i)) return false;
  }
  return tail(a.data() + i, a.size() - i) == tail(b.data() + i, a.size() - i);
}

size_t indexSize(size_t capacity) {
  size_t n = 2;
  while (n < 2 * capacity) n *= 2;
  return n;
}

}  // namespace

WidthCache::WidthCache(size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity), mask_(indexSize(capacity_) - 1) {}

std::optional<int> WidthCache::Get(bool east_asian, std::string_view s) {
  const size_t h = hashOf(east_asian, s);
  std::lock_guard lock(mu_);
  if (index_.empty()) return std::nullopt;
  const uint32_t e = find(h, east_asian, s).entry;
  if (e == kNone) return std::nullopt;
  toFront(e);
  return entries_[e].width;
}

void WidthCache::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
  index_.clear();
  head_ = tail_ = kNone;
}

void WidthCache::Put(bool east_asian, std::string_view s, int width) {
  const size_t h = hashOf(east_asian, s);
  std::lock_guard lock(mu_);
  if (index_.empty()) index_.assign(mask_ + 1, kNone);
  const Found f = find(h, east_asian, s);
  if (f.entry != kNone) {  // another thread measured it meanwhile
    entries_[f.entry].width = width;
    toFront(f.entry);
    return;
  }
  uint32_t e;
  if (entries_.size() < capacity_) {
    e = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  } else {
    e = tail_;
    unlink(e);
    unindex(entries_[e]);
  }
  Entry& entry = entries_[e];
  entry.key.eastAsian = east_asian;
  entry.key.str.assign(s);
  entry.hash = h;
  entry.width = width;
  // The free slot found above may have been filled by the eviction's shifting: probe again.
  index_[find(h, east_asian, s).slot] = e;
  linkFront(e);
}

size_t WidthCache::hashOf(bool east_asian, std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size() ^ (east_asian ? 0xC2B2AE3D27D4EB4Full : 0);
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) h = (h ^ chunk8(s.data() + i)) * 0xFF51AFD7ED558CCDull;
  if (i < s.size()) h = (h ^ tail(s.data() + i, s.size() - i)) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

WidthCache::Found WidthCache::find(size_t h, bool east_asian, std::string_view s) const {
  for (size_t slot = h & mask_;; slot = (slot + 1) & mask_) {
    const uint32_t e = index_[slot];
    if (e == kNone) return {kNone, slot};
    const Entry& entry = entries_[e];
    if (entry.hash == h && entry.key.eastAsian == east_asian && same(entry.key.str, s)) {
      return {e, slot};
    }
  }
}

// Linear probing without tombstones: pull later entries of the run back into the hole.
void WidthCache::unindex(const Entry& entry) {
  size_t hole = find(entry.hash, entry.key.eastAsian, entry.key.str).slot;
  for (size_t slot = (hole + 1) & mask_; index_[slot] != kNone; slot = (slot + 1) & mask_) {
    const size_t home = entries_[index_[slot]].hash & mask_;
    // It may move back unless its home lies in (hole, slot], cyclically.
    const bool stays = hole <= slot ? (home > hole && home <= slot) : (home > hole || home <= slot);
    if (!stays) {
      index_[hole] = index_[slot];
      hole = slot;
    }
  }
  index_[hole] = kNone;
}

void WidthCache::unlink(uint32_t e) {
  Entry& entry = entries_[e];
  (entry.prev == kNone ? head_ : entries_[entry.prev].next) = entry.next;
  (entry.next == kNone ? tail_ : entries_[entry.next].prev) = entry.prev;
  entry.prev = entry.next = kNone;
}

void WidthCache::linkFront(uint32_t e) {
  Entry& entry = entries_[e];
  entry.prev = kNone;
  entry.next = head_;
  (head_ == kNone ? tail_ : entries_[head_].prev) = e;
  head_ = e;
}

void WidthCache::toFront(uint32_t e) {
  if (head_ == e) return;
  unlink(e);
  linkFront(e);
}

}  // namespace fxq::table
