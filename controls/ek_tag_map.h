// Tag maps that own some of their entries: a control's property map and a
// caption button's tags. An entry of kind 2 owns its object, which is deleted
// with the entry or with the map; kind 1 only points.
#pragma once

#include "core/ek_hash.h"
#include "core/ek_object.h"

#include <cstdint>

// The 32-bit key of four characters in memory order ("W3WD" -> 'W' in the low byte).
constexpr uint32_t EkPropertyKey(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

template <int N>
class EkOwningTagMap : public EkSmallMap<N> {
 public:
  static constexpr intptr_t kPointer = 1;
  static constexpr intptr_t kOwned = 2;

  EkOwningTagMap() = default;
  ~EkOwningTagMap() {
    for (EkSmallMapSlot& slot : this->slots) {
      if (slot.key != EkSmallMapSlot::kEmptyKey && slot.first == kOwned)
        delete reinterpret_cast<EkObject*>(slot.second);
      slot = EkSmallMapSlot{};
    }
  }
  EkOwningTagMap(const EkOwningTagMap&) = delete;
  EkOwningTagMap& operator=(const EkOwningTagMap&) = delete;

  // The object stored under key, or null.
  EkObject* Find(uint32_t key) const {
    int32_t slot = this->HomeSlot(key);
    for (int32_t probes = 0; probes < N; ++probes) {
      if (this->slots[slot].key == key) return reinterpret_cast<EkObject*>(this->slots[slot].second);
      if (this->slots[slot].key == EkSmallMapSlot::kEmptyKey) return nullptr;
      slot = (slot + 1) & (N - 1);
    }
    return nullptr;
  }

  // Empties the entry of key, deleting its object when the entry owns it.
  // The slot is freed before the object goes, so a destructor that looks the
  // key up finds nothing.
  void Drop(uint32_t key) {
    const int32_t slot = this->SlotOf(key);
    if (slot < 0) return;
    const EkSmallMapSlot entry = this->slots[slot];
    this->Erase(slot);
    if (entry.first == kOwned) delete reinterpret_cast<EkObject*>(entry.second);
  }
};
