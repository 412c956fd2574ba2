// EkVector2DEditor: a circle with a line from its centre along a unit vector;
// a click or drag points the vector at the pointer. It edits a pair that
// belongs to its owner (in place) or a pair of its own. Every change through
// SetValue or SetFromPoint leaves the pair of length 1 (a zero pair stays zero).
//
// Control-tree XML: <vector2deditor value="x,y"/> ("x;y" also reads).
// Saved state: "x" and "y". Non-finite numbers are refused with the number
// reader's message (editors/ek_editor_input.h) and change nothing.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_geometry.h"
#include "widgets/ek_binding.h"

#include <cstdint>

class EkVector2DEditor : public EkControl {
 public:
  // Option bit (flags[10]): positive y points up on screen.
  enum : uint8_t { YUp = 1 };

  // An empty binding starts the own pair at (1, 0).
  EkVector2DEditor(EkControl* parent, const EkString& name, EkValueBinding<EkVector2> value = {});

  void LoadFromXml(EkXmlItem& element) override;
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void Paint(EkDrawer* drawer) override;
  int32_t OnEvent(const EkSystemEvent& event) override;
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  // Outside storage becomes the edited pair; an assigned pair is copied into
  // the edited pair unless both components are within 1e-50; an empty binding
  // returns to the own pair. A change normalises and invalidates.
  void SetValue(EkValueBinding<EkVector2> value);
  // The direction from the client rectangle's centre to a point in window
  // coordinates; invalidates and posts the change.
  void SetFromPoint(int32_t x, int32_t y);

  EkVector2 GetValue();
  uint8_t& Options() { return flags[10]; }

  EkVector2 ownVector{1, 0};
  EkVector2* vectorTarget = &ownVector;
};
