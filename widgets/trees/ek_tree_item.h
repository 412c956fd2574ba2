// The item side of the tree control: the flag byte, and the links, children
// and contract defaults every item type shares. An item type T derives from
// EkTreeItemBase<T> and provides GetText() and GetContent(control, flags);
// types that list their children on demand set kLoadsOnDemand and provide
// ChildrenLoaded(), LoadChildrenOnce() and UnloadChildren() besides.
//
// Subtrees are freed without recursion: a hostile document or a deep folder
// may nest items thousands of levels deep.
#pragma once

#include "core/ek_list.h"

#include <cstdint>
#include <vector>

// The item flag byte: check state in bits 0-1 (0 off, 1 on, 2 grayed).
// Selected is never stored; painting sets it in the copy it hands the style.
enum EkTreeControlItemFlags : uint8_t {
  kEkTreeItemCheckMask = 0x03,
  kEkTreeItemEnabled = 0x04,
  kEkTreeItemSelected = 0x08,
  kEkTreeItemOpen = 0x10,
  kEkTreeItemHasCheckBox = 0x20,
};

template <class T>
class EkTreeItemBase {
 public:
  static constexpr bool kLoadsOnDemand = false;

  explicit EkTreeItemBase(uint8_t initialFlags) : flags(initialFlags) {}
  ~EkTreeItemBase() { DeleteChildren(); }
  EkTreeItemBase(const EkTreeItemBase&) = delete;
  EkTreeItemBase& operator=(const EkTreeItemBase&) = delete;

  // Links child in as the last child (takes ownership).
  void AppendChild(T* child) {
    child->parent = Self();
    child->depth = depth + 1;
    child->next = nullptr;
    child->previous = children.IsEmpty() ? nullptr : children.Last();
    if (child->previous != nullptr) child->previous->next = child;
    children.Add(child);
  }

  // Unlinks child from its siblings and deletes it with its subtree.
  void RemoveChild(T* child) {
    int32_t index = children.IndexOf(child);
    if (index < 0) return;
    if (child->previous != nullptr) child->previous->next = child->next;
    if (child->next != nullptr) child->next->previous = child->previous;
    children.RemoveAt(index, true);
    DeleteTree(child);
  }

  // Deletes every child with its subtree, iteratively.
  void DeleteChildren() {
    std::vector<T*> pending(children.begin(), children.end());
    children.Clear(true);
    DeleteAll(pending);
  }

  // Deletes item and everything below it without recursing.
  static void DeleteTree(T* item) {
    if (item == nullptr) return;
    std::vector<T*> pending{item};
    DeleteAll(pending);
  }

  bool IsOpen() const { return (flags & kEkTreeItemOpen) != 0; }
  bool IsEnabled() const { return (flags & kEkTreeItemEnabled) != 0; }
  bool HasCheckBox() const { return (flags & kEkTreeItemHasCheckBox) != 0; }
  uint8_t CheckState() const { return flags & kEkTreeItemCheckMask; }
  void SetFlag(uint8_t bit, bool on) { flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit); }
  void SetCheckState(uint8_t state) {
    flags = static_cast<uint8_t>((flags & ~kEkTreeItemCheckMask) | (state & kEkTreeItemCheckMask));
  }

  // The contract's defaults for items held in memory.
  bool HasChildren() { return !children.IsEmpty(); }
  bool ChildrenLoaded() const { return true; }
  void LoadChildrenOnce() {}
  void UnloadChildren() {}

  T* parent = nullptr;
  T* next = nullptr;
  T* previous = nullptr;
  int32_t depth = 0;
  EkList<T, 2> children;
  uint8_t flags;

 private:
  T* Self() { return static_cast<T*>(this); }

  static void DeleteAll(std::vector<T*>& pending) {
    while (!pending.empty()) {
      T* item = pending.back();
      pending.pop_back();
      pending.insert(pending.end(), item->children.begin(), item->children.end());
      item->children.Clear(true);
      delete item;
    }
  }
};
