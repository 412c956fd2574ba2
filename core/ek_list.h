// EkList, the framework's one growable array, in two shapes with one layout
// {data, capacity, count} (16 bytes):
//
//   EkList<T>     elements stored inline, copied in and out by value
//   EkList<T,2>   pointers to heap objects that the list owns and deletes
//
// Capacity rule: for a count n the capacity is n when n <= 2, else the smallest
// power of two >= n (0, 1, 2, 4, 4, 8, 8, 8, 8, 16 ...). Adding grows by the
// rule and never shrinks; removing and truncating compact to exactly the rule's
// capacity, so a list releases memory as it empties; clearing frees the array.
// Fit sets the capacity to the count for a list that is done growing.
//
// Sorted operations order by EkListOrder<T>::Compare (EkString: CompareNoCase).
// Owned lists compare and hand to comparators the objects, not the pointers.
#pragma once

#include "core/ek_exception.h"
#include "core/ek_list_fwd.h"
#include "core/ek_memory.h"
#include "core/ek_string.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Order of sorted lists: Compare(element, key) is below 0 when the element sorts
// before the key, 0 when they are equal. Specialise for element types that are
// kept sorted (ek_hash.h adds the pair and translation entries).
template <class T>
struct EkListOrder;

template <>
struct EkListOrder<EkString> {
  static int32_t Compare(const EkString& a, const EkString& b) { return a.CompareNoCase(b); }
};

namespace EkListDetail {

// The rule's capacity for a count.
inline int32_t CapacityFor(int32_t n) {
  if (n <= 2) return n < 0 ? 0 : n;
  uint32_t c = 4;
  while (c < static_cast<uint32_t>(n)) c <<= 1;
  return static_cast<int32_t>(c);
}

// Middle place of a bisection step: first + half the size, one less for an even size.
inline int32_t BisectMiddle(int32_t first, int32_t last) {
  int32_t size = last - first + 1;
  return first + size / 2 - ((size & 1) == 0 ? 1 : 0);
}

// Bisection over first..last; compareAt(i) compares element i with the key.
// The index of an equal element, or -1 (also for an empty range).
template <class CompareAt>
int32_t Bisect(int32_t first, int32_t last, CompareAt&& compareAt) {
  while (first <= last) {
    int32_t mid = BisectMiddle(first, last);
    int32_t c = compareAt(mid);
    if (c == 0) return mid;
    if (c < 0)
      first = mid + 1;
    else
      last = mid - 1;
  }
  return -1;
}

// The shared sort over places first..last. cmp(i, j) compares the elements at
// places i and j (above 0: i belongs after j); swap(i, j) exchanges them.
// Ranges of 8 or more are partitioned around the median of three, shorter ones
// sorted by selection. The smaller side is sorted first so that the stack stays
// logarithmic; the result does not depend on that order.
template <class Cmp, class Swap>
void SortRange(int32_t first, int32_t last, Cmp& cmp, Swap& swap) {
  for (;;) {
    int32_t size = last - first + 1;
    if (size < 8) {
      // Selection: the greatest (first found among equals) goes to the end.
      for (int32_t end = last; end > first; --end) {
        int32_t max = first;
        for (int32_t i = first + 1; i <= end; ++i)
          if (cmp(i, max) > 0) max = i;
        if (max != end) swap(max, end);
      }
      return;
    }
    int32_t mid = first + (last - first) / 2;
    if (cmp(first, last) > 0) swap(first, last);
    if (cmp(first, mid) > 0) swap(first, mid);
    if (cmp(mid, last) > 0) swap(mid, last);

    int32_t p = mid;  // the pivot's place; follows the pivot when it moves
    int32_t lo = first;
    int32_t hi = last;
    for (;;) {
      if (lo < p) {
        do ++lo;
        while (lo < p && cmp(lo, p) <= 0);
      }
      if (lo >= p) {
        do ++lo;
        while (lo <= last && cmp(lo, p) <= 0);
      }
      do --hi;
      while (hi > p && cmp(hi, p) > 0);
      if (hi < lo) break;
      swap(lo, hi);
      if (p == hi) p = lo;
    }
    // Step over the elements equal to the pivot below the upper part.
    int32_t h = hi + 1;
    if (h > p) {
      do --h;
      while (h > p && cmp(h, p) == 0);
    }
    if (h <= p) {
      do --h;
      while (h > first && cmp(h, p) == 0);
    }
    if (h - first < last - lo) {
      SortRange(first, h, cmp, swap);
      first = lo;
    } else {
      SortRange(lo, last, cmp, swap);
      last = h;
    }
  }
}

// Bidirectional bubble sort over 0..count-1: forward passes and backward passes
// alternate until a pass swaps nothing.
template <class Cmp, class Swap>
void BubbleSort(int32_t count, Cmp& cmp, Swap& swap) {
  while (count > 1) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < count; ++i)
      if (cmp(i, i + 1) > 0) {
        swap(i, i + 1);
        swapped = true;
      }
    if (!swapped) return;
    swapped = false;
    for (int32_t i = count - 2; i >= 0; --i)
      if (cmp(i, i + 1) > 0) {
        swap(i, i + 1);
        swapped = true;
      }
    if (!swapped) return;
  }
}

[[noreturn]] inline void ThrowIndexOutOfRange() { throw EkException(EkString(), "Index out of range.", 0); }

// Array storage shared by both shapes: layout, capacity rule and the moves of
// elements inside the array. E is the stored element (T or T*).
template <class E>
class Storage {
 public:
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }

  // Raises the capacity for the current count by the rule; never shrinks.
  void Grow() { GrowFor(count_); }
  // Sets the capacity to the rule's value for the current count.
  void Compact() {
    int32_t cap = CapacityFor(count_);
    if (cap != capacity_) Reallocate(cap);
  }

  // Sets the capacity to the count, for a list that is done growing; adding
  // grows it by the rule again.
  void Fit() {
    if (count_ > 0 && count_ != capacity_) Reallocate(count_);
  }

  // Exchanges two elements.
  void Swap(int32_t i, int32_t j) {
    if (i == j) return;
    using std::swap;
    swap(data_[i], data_[j]);
  }

  // Moves the element at from to to, shifting the elements between; both
  // indexes are clamped to 0 .. count - 1. Nothing on an empty list.
  void Move(int32_t from, int32_t to) {
    if (count_ == 0) return;
    from = Clamp(from);
    to = Clamp(to);
    if (from == to) return;
    E saved(std::move(data_[from]));
    if (from < to)
      for (int32_t i = from; i < to; ++i) data_[i] = std::move(data_[i + 1]);
    else
      for (int32_t i = from; i > to; --i) data_[i] = std::move(data_[i - 1]);
    data_[to] = std::move(saved);
  }

 protected:
  // A function rather than a constant so that E may still be incomplete where the
  // list is declared (a node holding a list of nodes).
  static constexpr bool Trivial() { return std::is_trivially_copyable_v<E>; }

  Storage() = default;
  ~Storage() { FreeArray(); }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  int32_t Clamp(int32_t i) const { return i < 0 ? 0 : (i >= count_ ? count_ - 1 : i); }

  void GrowFor(int32_t n) {
    int32_t cap = CapacityFor(n);
    if (cap > capacity_) Reallocate(cap);
  }

  void Reallocate(int32_t cap) {
    if constexpr (Trivial()) {
      data_ = static_cast<E*>(EkMemory::Reallocate(data_, static_cast<size_t>(cap) * sizeof(E)));
    } else {
      E* fresh = cap > 0 ? static_cast<E*>(EkMemory::Allocate(static_cast<size_t>(cap) * sizeof(E))) : nullptr;
      for (int32_t i = 0; i < count_; ++i) {
        new (fresh + i) E(std::move(data_[i]));
        data_[i].~E();
      }
      if (data_ != nullptr) EkMemory::Free(data_);
      data_ = fresh;
    }
    capacity_ = cap;
  }

  // Stores value at index (clamped to 0 .. count), moving the tail up.
  int32_t InsertValue(int32_t index, E&& value) {
    if (index < 0) index = 0;
    if (index > count_) index = count_;
    GrowFor(count_ + 1);
    if constexpr (Trivial()) {
      if (index < count_)
        std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, sizeof(E) * (count_ - index));
      new (data_ + index) E(std::move(value));
    } else {
      if (index == count_) {
        new (data_ + count_) E(std::move(value));
      } else {
        new (data_ + count_) E(std::move(data_[count_ - 1]));
        for (int32_t i = count_ - 1; i > index; --i) data_[i] = std::move(data_[i - 1]);
        data_[index] = std::move(value);
      }
    }
    ++count_;
    return index;
  }

  // Removes the place at index (already checked), moving the tail down, then compacts.
  void ErasePlace(int32_t index) {
    if constexpr (Trivial()) {
      std::memmove(static_cast<void*>(data_ + index), data_ + index + 1, sizeof(E) * (count_ - index - 1));
    } else {
      for (int32_t i = index; i + 1 < count_; ++i) data_[i] = std::move(data_[i + 1]);
      data_[count_ - 1].~E();
    }
    --count_;
    Compact();
  }

  // Destroys places n .. count - 1 and sets the count to n.
  void DestroyFrom(int32_t n) {
    if constexpr (!std::is_trivially_destructible_v<E>)
      for (int32_t i = n; i < count_; ++i) data_[i].~E();
    count_ = n;
  }

  void FreeArray() {
    DestroyFrom(0);
    if (data_ != nullptr) EkMemory::Free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

  // Takes over other's array; other becomes empty.
  void Steal(Storage& other) noexcept {
    capacity_ = other.capacity_;
    data_ = other.data_;
    count_ = other.count_;
    other.capacity_ = 0;
    other.data_ = nullptr;
    other.count_ = 0;
  }

  E* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

}  // namespace EkListDetail

// Inline elements.
template <class T, int Kind>
class EkList : public EkListDetail::Storage<T> {
  static_assert(Kind == 0, "EkList kinds are 0 (inline) and 2 (owned pointers)");
  using Base = EkListDetail::Storage<T>;
  using Base::count_;
  using Base::data_;

 public:
  EkList() = default;
  EkList(const EkList& other) { CopyFrom(other); }
  EkList(EkList&& other) noexcept { this->Steal(other); }
  EkList& operator=(const EkList& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  EkList& operator=(EkList&& other) noexcept {
    if (this != &other) {
      Clear();
      this->Steal(other);
    }
    return *this;
  }
  ~EkList() = default;

  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  T& Last() { return data_[count_ - 1]; }
  const T& Last() const { return data_[count_ - 1]; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

  // Appends; gives the index.
  int32_t Add(const T& value) { return this->InsertValue(count_, T(value)); }
  int32_t Add(T&& value) { return this->InsertValue(count_, std::move(value)); }
  // Inserts before index (clamped to 0 .. count); gives the index.
  int32_t InsertAt(int32_t index, const T& value) { return this->InsertValue(index, T(value)); }
  int32_t InsertAt(int32_t index, T&& value) { return this->InsertValue(index, std::move(value)); }

  // Removes the element at index; throws "Index out of range." outside 0 .. count - 1.
  // Inline elements are always destroyed; keep matters only for owned lists.
  void RemoveAt(int32_t index, bool keep = false) {
    (void)keep;
    if (index < 0 || index >= count_) EkListDetail::ThrowIndexOutOfRange();
    this->ErasePlace(index);
  }
  void DeleteAt(int32_t index) { RemoveAt(index); }

  // Destroys every element and frees the array.
  void Clear(bool keep = false) {
    (void)keep;
    this->FreeArray();
  }
  void RemoveAll(bool keep = false) { Clear(keep); }

  // Cuts the list to n elements (at least 0) when n is not above the count.
  void Truncate(int32_t n) {
    if (n > count_) return;
    this->DestroyFrom(n < 0 ? 0 : n);
    this->Compact();
  }

  // Index of the first element equal to value (operator==), or -1.
  int32_t IndexOf(const T& value) const {
    for (int32_t i = 0; i < count_; ++i)
      if (data_[i] == value) return i;
    return -1;
  }

  // Sorting over an index range, by EkListOrder<T> or by cmp(const T&, const T&) -> int.
  void Sort(int32_t first, int32_t last) {
    Sort(first, last, [](const T& a, const T& b) { return EkListOrder<T>::Compare(a, b); });
  }
  void Sort() { Sort(0, count_ - 1); }
  template <class Compare>
  void Sort(int32_t first, int32_t last, Compare&& compare) {
    if (first < 0) first = 0;
    if (last >= count_) last = count_ - 1;
    if (last <= first) return;
    T* d = data_;
    auto cmp = [&](int32_t i, int32_t j) { return static_cast<int32_t>(compare(d[i], d[j])); };
    auto swap = [this](int32_t i, int32_t j) { this->Swap(i, j); };
    EkListDetail::SortRange(first, last, cmp, swap);
  }
  template <class Compare>
  void BubbleSort(Compare&& compare) {
    T* d = data_;
    auto cmp = [&](int32_t i, int32_t j) { return static_cast<int32_t>(compare(d[i], d[j])); };
    auto swap = [this](int32_t i, int32_t j) { this->Swap(i, j); };
    EkListDetail::BubbleSort(count_, cmp, swap);
  }
  void BubbleSort() {
    BubbleSort([](const T& a, const T& b) { return EkListOrder<T>::Compare(a, b); });
  }
  // The same bidirectional passes under the name the scan-line fill uses.
  template <class Compare>
  void BubblePass(Compare&& compare) {
    BubbleSort(std::forward<Compare>(compare));
  }

  // Sorted insertion: before the first element that compares equal or greater
  // (equal elements are not merged; the new one goes first), else at the end.
  int32_t AddSorted(const T& value) { return this->InsertValue(LowerBound(value), T(value)); }
  // The same for the sorted pair lists.
  int32_t Insert(const T& value) { return AddSorted(value); }

  // Bisection over first..last for an element equal to key; its index or -1.
  template <class Key>
  int32_t FindSorted(int32_t first, int32_t last, const Key& key) const {
    return EkListDetail::Bisect(first, last, [&](int32_t i) { return EkListOrder<T>::Compare(data_[i], key); });
  }
  template <class Key>
  int32_t FindSorted(const Key& key) const {
    return FindSorted(0, count_ - 1, key);
  }

  // Index of the first element equal to text without regard to case, or -1.
  int32_t IndexOfNoCase(const EkString& text) const requires std::same_as<T, EkString> {
    for (int32_t i = 0; i < count_; ++i)
      if (data_[i].CompareNoCase(text) == 0) return i;
    return -1;
  }

  // Number lists (grid lines): doubles within 1e-50 of each other count as equal.
  // Sorts first..last ascending; the order of equal values is not defined.
  void QuickSort(int32_t first, int32_t last) requires std::same_as<T, double> {
    Sort(first, last, [](double a, double b) { return a - b > 1e-50 ? 1 : (b - a > 1e-50 ? -1 : 0); });
  }

  // On a sorted list: the index of an element equal to value, or, when value lies
  // between two elements, the lower one (upper false) or the upper one; a value
  // outside the list gives the nearer end. -1 for an empty list.
  int32_t BinarySearch(double value, bool upper) const requires std::same_as<T, double> {
    if (count_ == 0) return -1;
    if (count_ == 1) return 0;
    int32_t lo = 0, hi = count_ - 1;
    if (data_[lo] - value >= -1e-50) return lo;
    if (data_[hi] - value <= 1e-50) return hi;
    while (lo <= hi) {
      if (lo == hi - 1) return upper ? hi : lo;
      int32_t n = hi - lo + 1;
      int32_t h = n / 2;
      if (h == 0) return lo;
      if ((n & 1) == 0) --h;
      int32_t mid = lo + h;
      double d = data_[mid] - value;
      if (d < -1e-50)
        lo = mid;
      else if (d > 1e-50)
        hi = mid;
      else
        return mid;
    }
    return -1;
  }

  // On a sorted list: the index i (0 .. count - 2) of the interval [v[i], v[i+1]]
  // that holds value, the first or last interval for values outside; -1 for
  // fewer than two elements.
  int32_t FindFloor(double value) const requires std::same_as<T, double> {
    if (count_ < 2) return -1;
    int32_t last = count_ - 1;
    if (count_ == 2) return 0;
    if (data_[0] - value > 1e-50) return 0;
    if (data_[last] - value < -1e-50) return last - 1;
    int32_t i = BinarySearch(value, false);
    return i < last - 1 ? i : last - 1;
  }

 private:
  template <class Key>
  int32_t LowerBound(const Key& key) const {
    int32_t lo = 0, hi = count_;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (EkListOrder<T>::Compare(data_[mid], key) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  void CopyFrom(const EkList& other) {
    if (other.count_ == 0) return;
    this->Reallocate(EkListDetail::CapacityFor(other.count_));
    for (int32_t i = 0; i < other.count_; ++i) {
      new (data_ + i) T(other.data_[i]);
      ++count_;
    }
  }
};

// Owned pointers: the list deletes its objects unless told to keep them.
template <class T>
class EkList<T, 2> : public EkListDetail::Storage<T*> {
  using Base = EkListDetail::Storage<T*>;
  using Base::count_;
  using Base::data_;

 public:
  EkList() = default;
  // Copies each object into a new one.
  EkList(const EkList& other) { CopyFrom(other); }
  EkList(EkList&& other) noexcept { this->Steal(other); }
  EkList& operator=(const EkList& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  EkList& operator=(EkList&& other) noexcept {
    if (this != &other) {
      Clear();
      this->Steal(other);
    }
    return *this;
  }
  ~EkList() { Clear(); }

  T* operator[](int32_t i) const { return data_[i]; }
  T* Last() const { return data_[count_ - 1]; }
  T* const* Data() const { return data_; }
  T* const* begin() const { return data_; }
  T* const* end() const { return data_ + count_; }

  // Takes ownership of object; gives the index.
  int32_t Add(T* object) { return this->InsertValue(count_, std::move(object)); }
  int32_t InsertAt(int32_t index, T* object) { return this->InsertValue(index, std::move(object)); }

  // Removes the element at index, deleting its object unless keep; throws
  // "Index out of range." outside 0 .. count - 1.
  void RemoveAt(int32_t index, bool keep = false) {
    if (index < 0 || index >= count_) EkListDetail::ThrowIndexOutOfRange();
    T* object = data_[index];
    this->ErasePlace(index);
    if (!keep) delete object;
  }
  void DeleteAt(int32_t index) { RemoveAt(index, false); }

  // Deletes every object unless keep (the caller has taken them), frees the array.
  void Clear(bool keep = false) {
    if (!keep) {
      // Detach first so that a destructor that looks at the list sees it empty.
      T** d = data_;
      int32_t n = count_;
      data_ = nullptr;
      count_ = 0;
      int32_t cap = this->capacity_;
      this->capacity_ = 0;
      for (int32_t i = 0; i < n; ++i) delete d[i];
      if (d != nullptr && cap > 0) EkMemory::Free(d);
      return;
    }
    this->FreeArray();
  }
  void RemoveAll(bool keep = false) { Clear(keep); }

  // For a list of blocks from EkMemory::Allocate: frees each block (null places
  // skipped), then the array; the list is empty and usable again. Such a list
  // must be emptied this way, never by Clear or the destructor, which delete.
  void FreeAll() requires std::is_trivially_destructible_v<T> {
    for (int32_t i = 0; i < count_; ++i)
      if (data_[i] != nullptr) EkMemory::Free(data_[i]);
    count_ = 0;
    this->FreeArray();
  }

  // Cuts the list to n elements, deleting the objects beyond.
  void Truncate(int32_t n) {
    if (n > count_) return;
    if (n < 0) n = 0;
    for (int32_t i = n; i < count_; ++i) delete data_[i];
    count_ = n;
    this->Compact();
  }

  // Hands every pointer to target: an empty target takes over the array,
  // otherwise the pointers are appended; this list ends empty.
  void MoveTo(EkList& target) {
    if (&target == this) return;
    if (target.count_ == 0) {
      target.Clear();
      target.Steal(*this);
      return;
    }
    target.GrowFor(target.count_ + count_);
    for (int32_t i = 0; i < count_; ++i) target.Add(data_[i]);
    Clear(true);
  }

  int32_t IndexOf(const T* object) const {
    for (int32_t i = 0; i < count_; ++i)
      if (data_[i] == object) return i;
    return -1;
  }

  // Sorting of the objects, by EkListOrder<T> or by cmp(const T&, const T&) -> int.
  void Sort(int32_t first, int32_t last) {
    Sort(first, last, [](const T& a, const T& b) { return EkListOrder<T>::Compare(a, b); });
  }
  void Sort() { Sort(0, count_ - 1); }
  template <class Compare>
  void Sort(int32_t first, int32_t last, Compare&& compare) {
    if (first < 0) first = 0;
    if (last >= count_) last = count_ - 1;
    if (last <= first) return;
    T** d = data_;
    auto cmp = [&](int32_t i, int32_t j) { return static_cast<int32_t>(compare(*d[i], *d[j])); };
    auto swap = [this](int32_t i, int32_t j) { this->Swap(i, j); };
    EkListDetail::SortRange(first, last, cmp, swap);
  }
  template <class Compare>
  void BubbleSort(Compare&& compare) {
    T** d = data_;
    auto cmp = [&](int32_t i, int32_t j) { return static_cast<int32_t>(compare(*d[i], *d[j])); };
    auto swap = [this](int32_t i, int32_t j) { this->Swap(i, j); };
    EkListDetail::BubbleSort(count_, cmp, swap);
  }
  void BubbleSort() {
    BubbleSort([](const T& a, const T& b) { return EkListOrder<T>::Compare(a, b); });
  }
  // The same bidirectional passes under the name the scan-line fill uses.
  template <class Compare>
  void BubblePass(Compare&& compare) {
    BubbleSort(std::forward<Compare>(compare));
  }

  // Sorted insertion of an object (takes ownership): before the first element
  // that compares equal or greater, else at the end; gives the index.
  int32_t InsertSorted(T* object) {
    int32_t lo = 0, hi = count_;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (EkListOrder<T>::Compare(*data_[mid], *object) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return this->InsertValue(lo, std::move(object));
  }

  template <class Key>
  int32_t FindSorted(int32_t first, int32_t last, const Key& key) const {
    return EkListDetail::Bisect(first, last, [&](int32_t i) { return EkListOrder<T>::Compare(*data_[i], key); });
  }
  template <class Key>
  int32_t FindSorted(const Key& key) const {
    return FindSorted(0, count_ - 1, key);
  }

  int32_t IndexOfNoCase(const EkString& text) const requires std::same_as<T, EkString> {
    for (int32_t i = 0; i < count_; ++i)
      if (data_[i]->CompareNoCase(text) == 0) return i;
    return -1;
  }

 private:
  void CopyFrom(const EkList& other) {
    if (other.count_ == 0) return;
    this->Reallocate(EkListDetail::CapacityFor(other.count_));
    for (int32_t i = 0; i < other.count_; ++i) {
      data_[i] = other.data_[i] != nullptr ? new T(*other.data_[i]) : nullptr;
      ++count_;
    }
  }
};
