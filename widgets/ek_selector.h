// EkSelector: a row (or column) of choices for an enumerated value, one item
// per step of the value; the chosen index follows the value.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_list.h"
#include "widgets/ek_binding.h"

#include <cstdint>

class EkValue;

class EkSelector : public EkControl {
 public:
  // Option bits (the control's own flag byte).
  enum : uint8_t {
    OwnsValue = 1,
    Vertical = 2,              // items stacked, else side by side
    GradientSelection = 4,     // the current item in a double gradient
    AlwaysFillBackground = 8,  // the faint fill also when not focused
  };

  // Only option bit OwnsValue is taken from flags; the items come from value.
  EkSelector(EkControl* parent, const EkString& id, EkValue* value, uint8_t flags);
  ~EkSelector() override;

  // Items for every step of value (none for null), the chosen index the
  // value's; an owned previous value is deleted, the new one owned as before.
  void SetEnumValue(EkValue* value);
  // Appends a centred private copy of content; the caller's stays as it is.
  void AddItem(const EkContentHandle& content);
  // Binds or assigns the chosen index (widgets/ek_binding.h), keeps it to the
  // items and passes it to the value; with notify the change event is posted.
  void SetValue(EkValueBinding<int32_t> binding, bool notify);
  int32_t GetSelected();
  void SetVertical(bool on);

  // The frame rectangle divided evenly among the items, the remainder to the
  // last ones; the empty rectangle for an index outside the items.
  EkRect GetItemRect(int32_t index);
  // The first item holding the local point, else -1.
  int32_t ItemAtPoint(int32_t x, int32_t y);

  // Repaints and takes the value's index.
  void Refresh() override;
  void UpdateGeometry() override;
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // A faint fill when focused (or always), the current and hovered items
  // marked, then every item's content.
  void Paint(EkDrawer* drawer) override;
  // A left press chooses the item under the pointer, the pointer's moves
  // mark the hovered one, Left and Right step; Up and Down move the focus.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // "selected": the index; loading keeps it to the items and posts nothing.
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  uint8_t& Options() { return flags[10]; }

  EkList<EkContentHandle> items;
  int32_t ownSelected = 0;
  int32_t* selected = &ownSelected;
  uint8_t assign = 0;
  int32_t hover = -1;
  EkValue* value = nullptr;
};
