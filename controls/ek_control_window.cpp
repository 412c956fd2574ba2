// Window services of the control base: the tree's lock, closing and hiding,
// activation and the native close request.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_sync.h"
#include "raster/ek_window_system.h"

void EkControl::CreateLock() {
  if (window == this && lock == nullptr) lock = new EkERWLock;
}

void EkControl::HideWindowTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  w->SetFlag(EkControlFlag::dialog, false);
  EkList<EkControl*> owned = w->ownedWindows;
  for (EkControl* o : owned) o->HideWindowTree();
  EkWindowSystem* system = EkGetWindowSystem();
  if (w->GetFlag(EkControlFlag::nativeWindow) && system != nullptr) system->HideSystemWindow(w);
  w->SetFlag(EkControlFlag::visible, false);
}

void EkControl::CloseWindowTree() {
  EkControl* w = window;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkList<EkControl*> owned = w->ownedWindows;
    for (EkControl* o : owned) o->CloseWindowTree();
    // A dialog closes with result 2.
    if (w->GetFlag(EkControlFlag::dialog) && w->modalResult == 0) w->modalResult = 2;
    w->HideWindowTree();
  }
  w->OnClosed.Invoke(EkOnNotifyParams{nullptr, w});
}

void EkControl::RequestLayout() {}

int32_t EkControl::ShowModal(EkControl*) { ThrowNotImplemented("show modal window"); }

void EkControl::Show(EkControl*) { ThrowNotImplemented("show window"); }

void EkControl::StartResizeDrag(int32_t, int32_t, uint8_t) { ThrowNotImplemented("start resize drag"); }

void EkControl::StartMoveDrag(int32_t, int32_t) { ThrowNotImplemented("start move drag"); }

void EkControl::ResizeEdgeAt(uint8_t& edges, int32_t, int32_t) { edges = 0; }

void EkControl::SetSize(int32_t width, int32_t height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if ((width == sizex && height == sizey) || GetFlag(EkControlFlag::collapsed)) return;
  bool realized = window->GetFlag(EkControlFlag::windowRealized);
  window->SetFlag(EkControlFlag::windowRealized, false);
  sizex = width > minimalSize.width ? width : minimalSize.width;
  sizey = height > minimalSize.height ? height : minimalSize.height;
  window->SetFlag(EkControlFlag::windowRealized, realized);
  if (realized) RequestLayout();
}

void EkControl::ActivateWindow() {
  EkWindowSystem* system = EkGetWindowSystem();
  if (system != nullptr && window->GetFlag(EkControlFlag::nativeWindow)) system->ActivateSystemWindow(window);
}

bool EkControl::IsNotBlockedByModal() { return true; }

bool EkControl::CloseIfQueryAllows() {
  if (!window->QueryClose()) return false;
  window->CloseWindowTree();
  return true;
}

EkRect EkControl::GetWindowWorkArea() {
  EkWindowSystem* system = EkGetWindowSystem();
  if (system == nullptr) return {0, 0, -1, -1};
  EkPoint centre;
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    centre = {window->posx + window->sizex / 2, window->posy + window->sizey / 2};
  }
  return system->GetWorkArea(&centre);
}
