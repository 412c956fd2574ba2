// Character-keyed sorted lists: entries {16-bit key, value} kept in key order,
// searched by bisection. Serve the code-page encoding index and glyph caches.
#pragma once

#include <cstdint>
#include <vector>

template <class Value>
class EkCharList {
 public:
  struct Entry {
    uint16_t key;
    Value value;
  };

  // Inserts before the first entry whose key is >= the new key (so a later
  // insertion of an equal key stands before the earlier ones); gives the index.
  int32_t InsertSorted(const Entry& entry) {
    size_t i = 0;
    while (i < entries_.size() && entries_[i].key < entry.key) ++i;
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), entry);
    return static_cast<int32_t>(i);
  }

  // Index of an entry with the key, or -1.
  int32_t Find(uint16_t key) const {
    int32_t start = 0, end = Count() - 1;
    while (end >= start) {
      int32_t n = end - start + 1;
      if (n == 1) return entries_[start].key == key ? start : -1;
      int32_t probe = start + n / 2 - (n % 2 == 0 ? 1 : 0);
      uint16_t k = entries_[probe].key;
      if (k == key) return probe;
      if (k < key)
        start = probe + 1;
      else
        end = probe - 1;
    }
    return -1;
  }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const Entry& operator[](int32_t index) const { return entries_[index]; }
  Entry& operator[](int32_t index) { return entries_[index]; }
  void RemoveAt(int32_t index) { entries_.erase(entries_.begin() + index); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};
