// Content measures and the sizing hooks of the control base.
#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "core/ek_sync.h"

void EkControl::GetContentMinimalSize(int32_t& width, int32_t& height) { width = height = 0; }

void EkControl::GetContentSize(int32_t& width, int32_t& height) { GetContentMinimalSize(width, height); }

void EkControl::GetLayoutDrivenAxes(uint8_t& bits) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bits = 0;
  if (clientControl != nullptr && clientControl->GetFlag(EkControlFlag::visible)) clientControl->GetLayoutDrivenAxes(bits);
  for (int32_t i = 0; i < layouts.Count() && bits != 3; ++i) bits |= layouts[i]->GetDrivenAxes();
}

void EkControl::ComputeSize() {}

int32_t EkControl::ComputePlasticSize(int32_t, int32_t) { ThrowNotImplemented("compute plastic control size"); }

void EkControl::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  UpdateHelpButton();
  UpdateClientRects();
}

EkSize EkControl::GetMinimalClientSize() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return {minClientSize.width > 0 ? minClientSize.width : minimalSize.width,
          minClientSize.height > 0 ? minClientSize.height : minimalSize.height};
}
