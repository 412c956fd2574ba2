// The flags byte every list item carries, the base of the polymorphic list
// items, and a list item that shows an STML document, which the item builds
// the first time a list asks for its content and keeps from then on.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_object.h"

#include <cstdint>

class EkControl;
class EkSTML;

// Bits of a list item's flags byte. New items are enabled and have a check box
// (shown only when their list has item checks).
struct EkListItemFlags {
  enum : uint8_t {
    CheckState = 0x03,  // 0 unchecked, 1 checked, 2 grayed
    Enabled = 0x04,
    Selected = 0x08,
    HasCheckBox = 0x20,
    NewItem = Enabled | HasCheckBox,
  };
};

// The part of a polymorphic list item that its list reads and writes: the
// flags byte. Lists live above this layer; items that the controls layer
// defines derive from this so that their lists find the byte.
class EkListBoxItemBaseWithFeatures : public EkObject {
 public:
  uint8_t flags = EkListItemFlags::NewItem;
};

template <int Kind = 0>
class EkSTMLListBoxItem : public EkListBoxItemBaseWithFeatures {
 public:
  // The bit of a list's item state that marks a selected item.
  static constexpr uint32_t kStateSelected = EkListItemFlags::Selected;

  EkSTMLListBoxItem() = default;
  EkSTMLListBoxItem(const EkSTMLListBoxItem&) = delete;
  EkSTMLListBoxItem& operator=(const EkSTMLListBoxItem&) = delete;

  // On the first call the document built for control (selected as bit 3 of
  // state gives it); the same content on every later call, whatever the
  // state. An item that builds no document shows nothing and is asked again.
  // The caller holds the list's lock.
  EkContentHandle GetContent(EkControl* control, uint32_t state) {
    if (content.IsEmpty()) {
      if (EkSTML* document = CreateDocument(control, (state & kStateSelected) != 0))
        content = EkContentHandle::FromSTML(document);
    }
    return content;
  }

  EkContentHandle content;

 protected:
  // A new document for the item; the content takes it over.
  virtual EkSTML* CreateDocument(EkControl* control, bool selected) = 0;
};
