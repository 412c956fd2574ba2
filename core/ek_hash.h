// Hash tables of sorted lists, the sorted string pair lists, the small tag maps
// and the translation dictionary behind EkTranslate.
//
// An EkHashTable has a fixed number of buckets, each an EkList kept in order by
// EkString::CompareNoCase and searched by bisection. A string-keyed entry goes
// to bucket HashNoCase(key) & (N - 1); the translation entry to
// (HashNoCase(context) ^ HashNoCase(text)) & (N - 1).
#pragma once

#include "core/ek_list.h"
#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>

// {text, value}; the value is pointer-sized so that registries can keep objects.
struct EkStringIntPair {
  EkString text;
  intptr_t value = 0;
};

// {key, value}.
struct EkStringPair {
  EkString key;
  EkString value;
};

// An entry of the translation dictionary.
struct EkTranslationEntry {
  EkString text;
  EkString context;
  EkString translation;
};

template <>
struct EkListOrder<EkStringIntPair> {
  static int32_t Compare(const EkStringIntPair& a, const EkStringIntPair& b) { return a.text.CompareNoCase(b.text); }
  static int32_t Compare(const EkStringIntPair& a, const EkString& key) { return a.text.CompareNoCase(key); }
};

template <>
struct EkListOrder<EkStringPair> {
  static int32_t Compare(const EkStringPair& a, const EkStringPair& b) { return a.key.CompareNoCase(b.key); }
  static int32_t Compare(const EkStringPair& a, const EkString& key) { return a.key.CompareNoCase(key); }
};

// Text first, then context, both without regard to case.
template <>
struct EkListOrder<EkTranslationEntry> {
  static int32_t Compare(const EkTranslationEntry& a, const EkTranslationEntry& b) {
    int32_t c = a.text.CompareNoCase(b.text);
    return c != 0 ? c : a.context.CompareNoCase(b.context);
  }
};

// Hash of an entry and of a lookup key, for the entries that tables key themselves.
template <class Entry>
struct EkHashEntryTraits;

template <>
struct EkHashEntryTraits<EkStringIntPair> {
  static int32_t Hash(const EkStringIntPair& e) { return e.text.HashNoCase(); }
  static int32_t Hash(const EkString& key) { return key.HashNoCase(); }
  static const EkString& Key(const EkStringIntPair& e) { return e.text; }
};

template <>
struct EkHashEntryTraits<EkStringPair> {
  static int32_t Hash(const EkStringPair& e) { return e.key.HashNoCase(); }
  static int32_t Hash(const EkString& key) { return key.HashNoCase(); }
  static const EkString& Key(const EkStringPair& e) { return e.key; }
};

template <>
struct EkHashEntryTraits<EkTranslationEntry> {
  static int32_t Hash(const EkTranslationEntry& e) { return e.context.HashNoCase() ^ e.text.HashNoCase(); }
};

// N buckets (a power of two) of EkList<Entry, Kind>, an entry count and an
// optional policy object that the table deletes when it owns it.
template <int N, class Entry = EkStringIntPair, int Kind = 0>
class EkHashTable {
  static_assert(N > 0 && (N & (N - 1)) == 0, "bucket count must be a power of two");

 public:
  using Bucket = EkList<Entry, Kind>;
  static constexpr int32_t kBucketCount = N;

  EkHashTable() = default;
  EkHashTable(const EkHashTable&) = delete;
  EkHashTable& operator=(const EkHashTable&) = delete;
  virtual ~EkHashTable() { Clear(); }

  Bucket& GetBucket(int32_t i) { return buckets_[i]; }
  const Bucket& GetBucket(int32_t i) const { return buckets_[i]; }
  int32_t Count() const { return count_; }
  // For users that fill buckets themselves.
  void AddToCount(int32_t n) { count_ += n; }

  // The policy object; owned (ownership kind 2) when owned is true.
  void SetPolicy(EkObject* policy, bool owned) {
    ReleasePolicy();
    policy_ = policy;
    ownership_ = owned ? 2 : 0;
  }
  EkObject* Policy() const { return policy_; }
  int32_t OwnershipKind() const { return ownership_; }

  // Count 0, every bucket cleared (destroying its entries), the policy object
  // deleted when owned.
  void Clear() {
    count_ = 0;
    for (Bucket& b : buckets_) b.Clear();
    ReleasePolicy();
  }
  // Clear under the name the string tables use.
  void ClearStrings() { Clear(); }

  static int32_t BucketOfHash(int32_t hash) { return hash & (N - 1); }

  // Sorted insertion into the entry's bucket (an equal key goes before the old
  // one); gives the index in the bucket.
  int32_t Add(const Entry& entry) requires(Kind == 0) {
    ++count_;
    return buckets_[BucketOfHash(EkHashEntryTraits<Entry>::Hash(entry))].Insert(entry);
  }
  // Owned entries: the table takes the object.
  int32_t Add(Entry* entry) requires(Kind == 2) {
    ++count_;
    return buckets_[BucketOfHash(EkHashEntryTraits<Entry>::Hash(*entry))].InsertSorted(entry);
  }

  // The entry equal to key (a key text, or an entry of the same kind), or null.
  template <class Key>
  const Entry* Find(const Key& key) const {
    const Bucket& b = buckets_[BucketOfHash(EkHashEntryTraits<Entry>::Hash(key))];
    int32_t i = b.FindSorted(0, b.Count() - 1, key);
    if (i < 0) return nullptr;
    if constexpr (Kind == 2)
      return b[i];
    else
      return &b[i];
  }

  // Pair tables: sets the value of key, replacing the value of an existing entry.
  template <class Value>
  void Put(const EkString& key, const Value& value) requires(Kind == 0) {
    Bucket& b = buckets_[BucketOfHash(key.HashNoCase())];
    int32_t i = b.FindSorted(0, b.Count() - 1, key);
    if (i >= 0) {
      b[i].value = value;
      return;
    }
    Entry e;
    e.*KeyMember() = key;
    e.value = value;
    b.Insert(e);
    ++count_;
  }

 private:
  static auto KeyMember() {
    if constexpr (std::is_same_v<Entry, EkStringPair>)
      return &EkStringPair::key;
    else
      return &EkStringIntPair::text;
  }

  void ReleasePolicy() {
    if (ownership_ == 2 && policy_ != nullptr) delete policy_;
    if (ownership_ == 2) policy_ = nullptr;
    ownership_ = 0;
  }

  Bucket buckets_[N];
  int32_t count_ = 0;
  int32_t ownership_ = 0;
  EkObject* policy_ = nullptr;
};

// A case-insensitive map of texts to texts.
template <int N>
class EkStringMap : public EkHashTable<N, EkStringPair> {
 public:
  // The value of key, or null.
  const EkString* Get(const EkString& key) const {
    const EkStringPair* p = this->Find(key);
    return p != nullptr ? &p->value : nullptr;
  }
};

// The translation dictionary consulted by EkTranslate. Nothing installs one by
// default; the installer keeps ownership and must uninstall it before deleting it.
using EkTranslationDictionary = EkHashTable<256, EkTranslationEntry, 2>;
// Installs dictionary (null removes it); gives the one installed before.
EkTranslationDictionary* EkSetTranslationDictionary(EkTranslationDictionary* dictionary);
EkTranslationDictionary* EkGetTranslationDictionary();
// The dictionary lookup: the translation stored for (text, context), else text.
EkString EkLookupTranslation(const EkTranslationDictionary& dictionary, const EkString& text, const EkString& context);

// Small fixed tag maps: 8 or 16 slots of {key, first, second}; an empty slot
// has the key 0xFFFFFFFF and zero values. Insert starts at the slot given by the
// exclusive-or of the key's four bytes and steps forward (wrapping) to the first
// empty slot. No allocation.
struct EkSmallMapSlot {
  static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
  uint32_t key = kEmptyKey;
  intptr_t first = 0;
  intptr_t second = 0;
};

template <int N>
class EkSmallMap {
  static_assert(N == 8 || N == 16);

 public:
  static constexpr int32_t kSlotCount = N;

  // The slot that probing for key starts at.
  static int32_t HomeSlot(uint32_t key) {
    return static_cast<int32_t>((key ^ (key >> 8) ^ (key >> 16) ^ (key >> 24)) & (N - 1));
  }

  // Stores the key and values in the first empty slot from the key's home slot;
  // gives the slot. A full map refuses with EkException "The tag map is full.".
  int32_t Insert(uint32_t key, intptr_t first, intptr_t second) {
    int32_t slot = HomeSlot(key);
    for (int32_t probes = 0; probes < N; ++probes) {
      if (slots[slot].key == EkSmallMapSlot::kEmptyKey) {
        slots[slot].key = key;
        slots[slot].first = first;
        slots[slot].second = second;
        return slot;
      }
      slot = (slot + 1) & (N - 1);
    }
    ThrowFull();
  }

  // The slot holding key, or -1.
  int32_t SlotOf(uint32_t key) const {
    for (int32_t i = 0; i < N; ++i)
      if (slots[i].key == key) return i;
    return -1;
  }

  // Empties the slot. The entries after it up to the next empty slot are
  // stored again, so that a probe for one of them does not stop at the gap.
  // The values are not freed: that is the caller's.
  void Erase(int32_t slot) {
    slots[slot] = EkSmallMapSlot{};
    for (int32_t step = 1; step < N; ++step) {
      EkSmallMapSlot& next = slots[(slot + step) & (N - 1)];
      if (next.key == EkSmallMapSlot::kEmptyKey) return;
      const EkSmallMapSlot moved = next;
      next = EkSmallMapSlot{};
      Insert(moved.key, moved.first, moved.second);
    }
  }

  EkSmallMapSlot slots[N];

 private:
  [[noreturn]] static void ThrowFull();
};

using EkSmallMap8 = EkSmallMap<8>;
using EkSmallMap16 = EkSmallMap<16>;

extern template class EkSmallMap<8>;
extern template class EkSmallMap<16>;
