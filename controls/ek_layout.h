// EkLayout: an object attached to a control (its owner) that arranges some of
// the owner's children. This is the base every layout kind builds on: the
// attached controls and the default borders.
#pragma once

#include "core/ek_list.h"
#include "core/ek_object.h"

#include <cstdint>

class EkControl;

class EkLayout : public EkObject {
 public:
  // With an owner the layout is appended to the owner's layouts, which own it.
  explicit EkLayout(EkControl* owner);
  // Detaches every control still attached.
  ~EkLayout() override;
  EkLayout(const EkLayout&) = delete;
  EkLayout& operator=(const EkLayout&) = delete;

  // Marks the control layout-managed, gives it the default borders that are set
  // (0 or more), makes this its managing layout and appends it.
  virtual void AddControl(EkControl* control);
  // Takes the control off the list ("Index out of range." when it is not on it)
  // and clears its layout-managed flag and managing layout.
  virtual void RemoveControl(EkControl* control);
  // AddControl, then the control's layout-space word is cleared.
  virtual void Add(EkControl* control);
  virtual void Remove(EkControl* control);
  // Bits 1 width, 2 height: the axes whose size this layout drives.
  virtual uint8_t GetDrivenAxes();

  void SetDefaultBorder(int32_t x, int32_t y);

  EkList<EkControl*> controls;
  int32_t layoutSpace = 0;
  int32_t defaultBorderX = -1;
  int32_t defaultBorderY = -1;
};
