#include "controls/ek_layout.h"

#include "controls/ek_control.h"

EkLayout::EkLayout(EkControl* owner) {
  if (owner != nullptr) owner->layouts.Add(this);
}

EkLayout::~EkLayout() {
  while (controls.Count() > 0) RemoveControl(controls.Last());
}

void EkLayout::AddControl(EkControl* control) {
  control->SetFlag(EkControlFlag::layoutManaged, true);
  if (defaultBorderX >= 0) control->layoutBorder.width = defaultBorderX;
  if (defaultBorderY >= 0) control->layoutBorder.height = defaultBorderY;
  control->managingLayout = this;
  controls.Add(control);
}

void EkLayout::RemoveControl(EkControl* control) {
  controls.RemoveAt(controls.IndexOf(control));
  control->SetFlag(EkControlFlag::layoutManaged, false);
  control->managingLayout = nullptr;
}

void EkLayout::Add(EkControl* control) {
  AddControl(control);
  control->layoutSpace = 0;
}

void EkLayout::Remove(EkControl* control) { RemoveControl(control); }

uint8_t EkLayout::GetDrivenAxes() { return 0; }

void EkLayout::SetDefaultBorder(int32_t x, int32_t y) {
  defaultBorderX = x;
  defaultBorderY = y;
}
