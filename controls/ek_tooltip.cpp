/*
 * Pops up a small window with a control's tooltip text once the pointer has rested on it. Window
 * input enters through Follow, which finds the tip in the top-level window's property map, or
 * makes it, and arms it for the control under the pointer. From then on the timer drives
 * RedrawNow, which shows and ends the tip by the clock kept in since. A press leaves target set
 * and dismissed true, so further moves over the same control do not arm it again.
 */
#include "controls/ek_tooltip.h"

#include "controls/ek_control_host.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "os/ek_os_window.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"

namespace {

constexpr uint32_t kEkPropertyTooltip = EkPropertyKey("PTOO");
// Room between the text and the frame.
constexpr int32_t kPadding = 3;

bool Ends(int32_t type) {
  using Ev = EkSystemEvent;
  switch (type) {
    case Ev::LeftDown:
    case Ev::RightDown:
    case Ev::MiddleDown:
    case Ev::LeftDoubleClick:
    case Ev::RightDoubleClick:
    case Ev::MiddleDoubleClick:
    case Ev::MouseWheel:
    case Ev::KeyDown: return true;
    default: return false;
  }
}

}  // namespace

EkTooltipWindow::EkTooltipWindow(EkControl* window)
    : EkControlContent(nullptr, "tooltip", EkContentHandle()), host(window) {
  controlType = kEkControlTypePanel;
  // A tool window (no task-bar entry) of no owner: it is stacked on top when shown.
  CreateAsWindow(nullptr, EkString(), 0, {0, 0}, {1, 1}, 0);
  UseStyleOf(window);
  captionType = 0;
  captionFlags = 0;
  resizeBorder = 0;
  SetFlag(EkControlFlag::resizableX, false);
  SetFlag(EkControlFlag::resizableY, false);
  SetFlag(EkControlFlag::movable, false);
  SetFlag(EkControlFlag::autoSaveState, false);
  SetFlag(EkControlFlag::moveToScreenCenter, false);
  SetFlag(EkControlFlag::helpKey, false);
  new EkLayoutOccupyBorder(this, kPadding, kPadding, kPadding, kPadding);
  if (EkWindowSystem* system = EkGetWindowSystem())
    if (auto native = static_cast<ekos::Handle>(system->GetNativeHandle(this)))
      ekos::SetWindowRole(native, ekos::WindowRole::Tooltip, nullptr);
}

EkTooltipWindow* EkTooltipWindow::Of(EkControl* window) {
  if (window == nullptr) return nullptr;
  return dynamic_cast<EkTooltipWindow*>(window->window->properties.Find(kEkPropertyTooltip));
}

void EkTooltipWindow::Follow(EkControl* window, const EkSystemEvent& event) {
  // Only top-level windows are served, and a tooltip window is skipped, or a tip could grow a tip
  // of its own.
  if (window == nullptr || window->window != window || dynamic_cast<EkTooltipWindow*>(window) != nullptr) return;
  EkTooltipWindow* tip = Of(window);
  if (Ends(event.type) || event.type == EkSystemEvent::MouseLeave) {
    if (tip != nullptr) tip->End(event.type != EkSystemEvent::MouseLeave);
    return;
  }
  if (event.type != EkSystemEvent::MouseMove) return;
  auto* under = static_cast<EkControl*>(window->FindControlAt(event.x, event.y));
  // Also holds when both are null, and after a dismissal, where the unchanged target keeps the tip
  // away until the pointer is over something else.
  if (tip != nullptr && under == tip->target) return;
  if (tip != nullptr) {
    tip->End(false);
    tip->target = nullptr;
  }
  if (under == nullptr || under->tooltipText.IsEmpty() || !window->IsNotBlockedByModal()) return;
  if (tip == nullptr) {
    tip = new EkTooltipWindow(window);
    // The map turns the stored integer straight back into an EkObject*, so the pointer must be
    // converted to that base before the cast.
    window->properties.Insert(kEkPropertyTooltip, EkControlProperties::kOwned,
                              reinterpret_cast<intptr_t>(static_cast<EkObject*>(tip)));
  }
  tip->Arm(under);
}

bool EkTooltipWindow::IsShown() { return shown && GetFlag(EkControlFlag::visible); }

void EkTooltipWindow::Arm(EkControl* control) {
  target = control;
  dismissed = false;
  since = ekos::timeGetTime();
  StartTimer(kTickMs);
}

bool EkTooltipWindow::PointerOnTarget() {
  EkWindowSystem* system = EkGetWindowSystem();
  if (target == nullptr || system == nullptr || system->ControlUnderMouse() != host) return false;
  const EkPoint at = host->GetCursorPosition();
  return host->FindControlAt(at.x, at.y) == target && target->IsShowing();
}

void EkTooltipWindow::RedrawNow() {
  if (target == nullptr || dismissed) return StopTimer();
  if (!PointerOnTarget()) {
    End(false);
    // With the target cleared, a return to the same control counts as a new one and arms the tip
    // again.
    target = nullptr;
    return;
  }
  const uint32_t now = ekos::timeGetTime();
  // Unsigned subtraction stays right when the millisecond clock wraps: since 0xFFFFFF00 and now
  // 0x100 give 512, which passes the 500 ms delay.
  if (!shown && now - since >= kDelayMs) {
    Show();
  } else if (shown && now - since >= kShownMs) {
    End(true);
  }
}

void EkTooltipWindow::Show() {
  SetContent(EkContentHandle::FromText(target->tooltipText));
  // From 1 x 1: as small as the text.
  sizex = sizey = 1;
  // The window is reused from text to text, so the minimum left by the last showing is dropped
  // before measuring.
  minimalSize = {1, 1};
  UpdateMinimalSizes();
  minimalSize = {sizex, sizey};
  const EkPoint pointer = GetScreenCursorPosition();
  EkPoint at{pointer.x, pointer.y + kPointerGap};
  const EkRect work = GetWorkArea(host);
  // With the pointer at 1060, a height of 20 and a work area ending at 1079, the first try would
  // cover 1080 to 1099; the tip goes to 1037 instead, leaving three rows free above the pointer.
  if (at.y + sizey - 1 > work.bottom) at.y = pointer.y - sizey - kPadding;  // above the pointer
  MoveOnScreen(at);
  ShowWindowTree();
  shown = true;
  since = ekos::timeGetTime();
  UpdateWindowNow();
}

void EkTooltipWindow::End(bool dismiss) {
  if (dismiss) dismissed = true;
  StopTimer();
  if (shown) {
    shown = false;
    HideWindowTree();
    SetFlag(EkControlFlag::showWithTree, false);
  }
}

void EkTooltipWindow::PaintBackground(EkDrawer* drawer) {
  EkControlContent::PaintBackground(drawer);
  EkColor frame{0, 0, 0, 255};
  if (EkStyle* s = GetStyle()) s->GetColor(frame, EkStdColor::Dark, this, 0);
  // Keeps the frame opaque whatever alpha the style's colour carries.
  frame.a = 255;
  const EkSize size = GetEffectiveSize();
  drawer->Rectangle(0, 0, size.width - 1, size.height - 1, frame, EkColorOp::Copy);
}
