// The window procedure of the framework's windows, its mouse part, painting
// from the back buffer, and the message loops.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_sync.h"
#include "os/ek_os_gdi.h"
#include "platform/ek_gdi.h"
#include "raster/ek_style.h"
#include "raster/ek_window_client.h"
#include "window/ek_host_window_system.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Kinds of message that can keep coming without user input; ProcessPendingMessages uses this to
// end a long run of them.
bool IsPaintTimerOrWake(uint32_t message) {
  return message == ekos::WM_PAINT || message == ekos::WM_TIMER || message == EK_WM_WAKE;
}

void RunQueuedEvents(EkHostWindowSystem* system) {
  if (EkWindows* windows = system->Windows()) windows->ProcessPendingEvents();
}

// Modifier bits of a mouse message's wParam (the wheel's too), from the
// moment of the message, however late it is handled.
uint8_t StateFromWParam(ekos::WPARAM w) {
  uint8_t state = 0;
  if ((w & ekos::MK_LBUTTON) != 0) state |= EkSystemEvent::LeftButton;
  if ((w & ekos::MK_MBUTTON) != 0) state |= EkSystemEvent::MiddleButton;
  if ((w & ekos::MK_RBUTTON) != 0) state |= EkSystemEvent::RightButton;
  if ((w & ekos::MK_CONTROL) != 0) state |= EkSystemEvent::CtrlKey;
  if ((w & ekos::MK_SHIFT) != 0) state |= EkSystemEvent::ShiftKey;
  if ((w & ekos::MK_ALT) != 0) state |= EkSystemEvent::AltKey;
  return state;
}

// A key message's modifiers as its lParam carries them, from the moment the
// key went down or up; the buttons as they are now.
uint8_t StateFromKeyLParam(EkHostWindowSystem* system, ekos::LPARAM l) {
  uint8_t state = 0;
  system->GetInputState(state);
  // Only the buttons are kept from the current state. Shift, Ctrl and Alt may have changed since
  // the key stroke, so their bits come from lParam instead.
  state &= EkSystemEvent::LeftButton | EkSystemEvent::MiddleButton | EkSystemEvent::RightButton;
  if ((l & ekos::KF_SHIFTSTATE) != 0) state |= EkSystemEvent::ShiftKey;
  if ((l & ekos::KF_CONTROLSTATE) != 0) state |= EkSystemEvent::CtrlKey;
  if ((l & ekos::KF_ALTSTATE) != 0) state |= EkSystemEvent::AltKey;
  return state;
}

// Searches without regard to ASCII case: "Volume Mixer" matches at start 7, the last start its
// length of 12 allows. A title shorter than five characters never enters the loop.
bool ContainsMixer(const char16_t* title, int32_t length) {
  static constexpr char16_t kWord[] = u"mixer";
  for (int32_t start = 0; start + 5 <= length; ++start) {
    int32_t i = 0;
    for (; i < 5; ++i) {
      char16_t c = title[start + i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != kWord[i]) break;
    }
    if (i == 5) return true;
  }
  return false;
}

// Width or height bounded to [a + 1, b + 1], the lower bound winning.
int32_t BoundExtent(int64_t proposed, int64_t a, int64_t b) {
  // With a = 100 and b = 300, a proposal of 50 gives 101 and one of 500 gives 301. If a is 300 and
  // b is 100, the result is 301 whatever is proposed. The 64-bit arguments keep the caller's
  // subtraction and the + 1 from overflowing.
  return static_cast<int32_t>(std::max(a + 1, std::min(b + 1, proposed)));
}

struct MouseRoute {
  uint32_t message;
  int32_t kind;
  // The position is read from the cursor instead of lParam: a wheel message carries screen
  // coordinates, while the other mouse messages carry client ones.
  bool fromSystem;
  // A press may activate an inactive window, and on a blocked one it calls for activation instead
  // of being delivered.
  bool press;
  int32_t againKind;  // for an unhandled double click, else -1
};

// A double-click message arrives in place of the second button-down. againKind lets a control that
// does not handle double clicks see that second press as an ordinary one, so fast clicking loses
// no clicks.
constexpr MouseRoute kMouseRoutes[] = {
    {ekos::WM_MOUSEMOVE, EkSystemEvent::MouseMove, false, false, -1},
    {ekos::WM_LBUTTONDOWN, EkSystemEvent::LeftDown, false, true, -1},
    {ekos::WM_LBUTTONUP, EkSystemEvent::LeftUp, false, false, -1},
    {ekos::WM_LBUTTONDBLCLK, EkSystemEvent::LeftDoubleClick, false, true, EkSystemEvent::LeftDown},
    {ekos::WM_RBUTTONDOWN, EkSystemEvent::RightDown, false, true, -1},
    {ekos::WM_RBUTTONUP, EkSystemEvent::RightUp, false, false, -1},
    {ekos::WM_RBUTTONDBLCLK, EkSystemEvent::RightDoubleClick, false, true, EkSystemEvent::RightDown},
    {ekos::WM_MBUTTONDOWN, EkSystemEvent::MiddleDown, false, true, -1},
    {ekos::WM_MBUTTONUP, EkSystemEvent::MiddleUp, false, false, -1},
    {ekos::WM_MBUTTONDBLCLK, EkSystemEvent::MiddleDoubleClick, false, true, EkSystemEvent::MiddleDown},
    {ekos::WM_MOUSEWHEEL, EkSystemEvent::MouseWheel, true, false, -1},
};

// Returns 0 when the event was not delivered, was not handled or ended in an exception.
// HandleMessage takes 0 as leave to send an unhandled double click again as a press.
ekos::LRESULT WndProcMouse(EkHostWindowSystem* system, ekos::WPARAM wParam, ekos::LPARAM lParam,
                           EkWindowClient* control, int32_t kind, int32_t wheelDelta, bool fromSystem, bool press) {
  ekos::LRESULT result = 0;
  EkCatchAll("WndProcMouse", [&] {
    if ((system->InputFlags() & EkHostWindowSystem::kMouseInput) == 0 || !control->IsNotBlockedByModal()) {
      // A press on a blocked window brings forward the dialog that blocks it.
      if (press && (system->InputFlags() & EkHostWindowSystem::kMouseInput) != 0) control->ActivateWindow();
      control->RefreshHover();
      return;
    }
    EkSystemEvent event;
    event.type = kind;
    event.x = ekos::GetXLParam(lParam);
    event.y = ekos::GetYLParam(lParam);
    event.wheelDelta = wheelDelta;
    {
      // Held only while the target is examined and the event is filled in. The block ends before
      // DispatchEvent, so the handlers do not run under this lock.
      EkSyncLocker locker(control->GetLock(), EkSyncShared);
      if (!control->IsActive()) {
        EkWindowClient* under = control->FindControlAt(event.x, event.y);
        // An inactive window is normally activated before it gets input. A click-through control
        // under the pointer is the exception: its event goes on without activation. If no control
        // is found there, the usual rule applies.
        if (under == nullptr || !under->IsClickThrough()) {
          if (!press && !control->ActivatesOnAnyInput()) {
            control->RefreshHover();
            return;
          }
          control->ActivateWindow();
        }
      }
      if (fromSystem) {
        const EkPoint p = control->GetCursorPosition();
        event.x = p.x;
        event.y = p.y;
      }
      event.modifiers = StateFromWParam(wParam);
    }
    // While the manager holds mouse input back, buttons and wheel are swallowed but moves still
    // pass. The answer 1 marks the message as handled, so that a swallowed double click is not
    // tried again as a press.
    if (kind != EkSystemEvent::MouseMove && system->Windows() != nullptr && !system->Windows()->MouseInputAllowed()) {
      result = 1;
      return;
    }
    result = control->DispatchEvent(event);
  });
  return result;
}

// A key the control leaves unhandled goes on to the default procedure, which keeps system key
// combinations working. Keys dropped because input is off or a dialog blocks the window do not
// reach it and return 0.
ekos::LRESULT Keyboard(EkHostWindowSystem* system, ekos::Handle hwnd, uint32_t message, ekos::WPARAM wParam,
                       ekos::LPARAM lParam, EkWindowClient* control, int32_t kind, const char* where) {
  ekos::LRESULT result = 0;
  EkCatchAll(where, [&] {
    if ((system->InputFlags() & EkHostWindowSystem::kKeyboardInput) == 0) return;
    // Keys that reach a window a dialog blocks (a held key repeating while the
    // dialog takes the focus) go nowhere; a press brings the dialog forward.
    if (!control->IsNotBlockedByModal()) {
      if (kind == EkSystemEvent::KeyDown) control->ActivateWindow();
      return;
    }
    EkSystemEvent event;
    event.type = kind;
    const EkPoint p = control->GetCursorPosition();
    event.x = p.x;
    event.y = p.y;
    event.modifiers = StateFromKeyLParam(system, lParam);
    // WM_CHAR carries one UTF-16 unit, so a character beyond 0xFFFF comes as two events. The other
    // key messages carry a virtual key code.
    if (kind == EkSystemEvent::Character)
      event.character = static_cast<int32_t>(wParam & 0xFFFF);
    else
      event.keyCode = static_cast<int32_t>(wParam);
    result = control->DispatchEvent(event);
    if (result == 0) result = ekos::DefWindowProc(hwnd, message, wParam, lParam);
  });
  return result;
}

// Reports the loss of focus to the control, together with the control that gains it when that is
// one of the framework's own windows.
void KillFocus(EkHostWindowSystem* system, ekos::WPARAM wParam, EkWindowClient* control) {
  auto* gaining = reinterpret_cast<ekos::Handle>(wParam);
  EkWindowClient* other = nullptr;
  // The user data is a control pointer only in the system's own windows. For a foreign window, or
  // none, other stays null.
  if (system->IsOwnWindow(gaining))
    other = reinterpret_cast<EkWindowClient*>(ekos::GetWindowLongPtr(gaining, ekos::GWLP_USERDATA));
  // A modal window that keeps its focus takes it back, and sends no deactivation event, when the
  // title of the window under the pointer contains "mixer". The pointer decides here, not the
  // window gaining the focus.
  if (control->IsRunningModally() && control->KeepsFocus()) {
    ekos::POINT p;
    ekos::GetCursorPos(&p);
    char16_t title[256] = {};
    const int32_t length = ekos::GetWindowText(ekos::WindowFromPoint(p), title, 256);
    if (length > 0 && ContainsMixer(title, length)) {
      control->ActivateWindow();
      return;
    }
  }
  EkSystemEvent event;
  event.type = EkSystemEvent::Activation;
  event.activated = 0;
  event.otherControl = other;
  control->DispatchEvent(event);
}

// True when the files were taken.
bool DropFiles(ekos::WPARAM wParam, EkWindowClient* control) {
  auto* drop = reinterpret_cast<ekos::Handle>(wParam);
  EkList<EkString> files;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const uint32_t count = ekos::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  std::vector<char16_t> name;
  for (uint32_t i = 0; i < count; ++i) {
    // Each name at its own length; one that cannot be read is left out.
    const uint32_t length = ekos::DragQueryFile(drop, i, nullptr, 0);
    if (length == 0) continue;
    // The reported length leaves out the terminating zero, which needs a place of its own.
    name.assign(length + 1, 0);
    if (ekos::DragQueryFile(drop, i, name.data(), length + 1) == 0) continue;
    files.Add(EkFileSystem::MakeAbsolute(EkString(name.data())));
  }
  // Frees the drop data. This must follow the last name query, and it happens even when the
  // control then refuses the files.
  ekos::DragFinish(drop);
  return control->IsNotBlockedByModal() && control->DropFiles(files);
}

void Paint(EkHostWindowSystem* system, ekos::Handle hwnd, EkWindowClient* control) {
  ekos::RECT update;
  // With no update area there is nothing to validate, so the paint lock is not taken either.
  if (!ekos::GetUpdateRect(hwnd, &update, false)) return;
  EkSynchronizerLocker paintLock(system->PaintLock());
  ekos::PaintStruct ps;
  ekos::BeginPaint(hwnd, &ps);
  {
    // The wrapper's scope ends before EndPaint, which releases the device context it refers to.
    EkWin32DC screen(ps.hdc, 0);
    system->PaintWindow(control, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom, screen);
  }
  ekos::EndPaint(hwnd, &ps);
  // Set anew with each paint, so a change in what the control accepts takes effect at the window's
  // next paint at the latest.
  ekos::DragAcceptFiles(hwnd, control->AcceptsFiles());
}

void InvalidateFromMessage(EkHostWindowSystem* system, ekos::LPARAM lParam) {
  auto* target = reinterpret_cast<EkWindowClient*>(lParam);
  // The message was posted earlier, and the control may have been destroyed since. Until this
  // check passes the pointer serves only as a key and must not be dereferenced; the pending
  // request is still marked as handled.
  if (!system->IsLiveControl(target)) {
    system->InvalidationHandled(target);
    return;
  }
  // Requests made while this one is handled (by Invalidate itself, too) are
  // covered by it: the native invalidation below follows them.
  struct Handled {
    EkHostWindowSystem* system;
    EkWindowClient* control;
    ~Handled() { system->InvalidationHandled(control); }
  } handled{system, target};
  target->Invalidate();
  // The control's area of its window, so that the marked area is painted.
  ekos::Handle hwnd = system->GetNativeHandle(target->GetWindow());
  if (hwnd == nullptr) return;
  const EkPoint origin = target->GetAbsolutePosition();
  const EkRect visible = target->GetVisibleRect();
  if (visible.right < visible.left || visible.bottom < visible.top) return;
  // Control rectangles include their right and bottom edges, a RECT does not, hence the + 1. With
  // origin.x 10 and visible columns 0 to 49, the area runs from 10 to 60.
  const ekos::RECT r{origin.x + visible.left, origin.y + visible.top, origin.x + visible.right + 1,
                     origin.y + visible.bottom + 1};
  ekos::InvalidateRect(hwnd, &r, false);
}

// Step 3 of the procedure; sets runEvents false for messages answered at once.
ekos::LRESULT HandleMessage(EkHostWindowSystem* system, ekos::Handle hwnd, uint32_t message, ekos::WPARAM wParam,
                            ekos::LPARAM lParam, EkWindowClient* control, bool& runEvents) {
  using namespace ekos;
  switch (message) {
    case WM_CREATE:
    case WM_HELP:
    // The wake needs no work here. It leaves runEvents true, and EkWindowProc then runs the queued
    // events, which is what the message is for.
    case EK_WM_WAKE: return 0;
    case WM_DESTROY:
    case WM_ERASEBKGND:
    // The 1 has a meaning for two of these: for WM_ERASEBKGND that the background needs no
    // erasing, as painting copies finished pixels over it, and for WM_NCHITTEST that the point
    // lies in the client area.
    case WM_NCHITTEST: runEvents = false; return 1;
    case WM_SIZE:
      if (wParam == SIZE_RESTORED) {
        // The low word is the width and the high word the height: 0x02580320 is 800 by 600.
        control->SetSizeFromHost(static_cast<int32_t>(lParam & 0xFFFF), static_cast<int32_t>((lParam >> 16) & 0xFFFF));
      } else if (wParam == SIZE_MAXIMIZED) {
        const EkRect work = control->GetWindowWorkArea();
        // Maximizing is turned into a normal window that fills the work area. The work area
        // includes its last column and row, so 0 to 1919 gives a width of 1920.
        ShowWindow(hwnd, SW_SHOWNORMAL);
        MoveWindow(hwnd, work.left, work.top, work.right - work.left + 1, work.bottom - work.top + 1, true);
      }
      return 0;
    case WM_MOVE:  // a window manager moved the window
      control->SetStoredPosition({GetXLParam(lParam), GetYLParam(lParam)});
      return 0;
    case WM_SETFOCUS:
      control->ActivateWindow();
      // A window blocked by a dialog still asks for activation above, but its control is not told
      // that it became active.
      if (control->IsNotBlockedByModal()) {
        EkSystemEvent event;
        event.type = EkSystemEvent::Activation;
        event.activated = 1;
        control->DispatchEvent(event);
      }
      return 0;
    case WM_KILLFOCUS: KillFocus(system, wParam, control); return 0;
    case WM_PAINT: Paint(system, hwnd, control); return 0;
    case WM_CLOSE:
      // The close query decides; a window that agrees closes itself and ends its modal run.
      control->CloseIfQueryAllows();
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return Keyboard(system, hwnd, message, wParam, lParam, control, EkSystemEvent::KeyDown,
                      "Processing keyboard event EkSystemEvent::KeyDown");
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return Keyboard(system, hwnd, message, wParam, lParam, control, EkSystemEvent::KeyUp,
                      "Processing keyboard event EkSystemEvent::KeyUp");
    case WM_CHAR:
      return Keyboard(system, hwnd, message, wParam, lParam, control, EkSystemEvent::Character,
                      "Processing keyboard event EkSystemEvent::Character");
    case WM_TIMER:
      if (EkWindowClient* timed = system->TimerControl(wParam)) timed->RedrawNow();
      return 0;
    case WM_SIZING: {
      auto* proposed = reinterpret_cast<RECT*>(lParam);
      if (proposed == nullptr) return 0;
      int32_t minWidth = 0;
      int32_t minHeight = 0;
      // Without a style the lower bounds stay 0, which BoundExtent turns into a smallest extent of
      // 1.
      if (EkStyle* style = control->GetStyle()) style->GetMinimalClientSize(control, minWidth, minHeight);
      // Used as the upper bound here, against the lower bound from the style; where the two
      // conflict, the style's wins.
      const EkSize upper = control->GetMinimalClientSize();
      // Only right and bottom are adjusted. With left 100, right 150, a minimum of 200 and an
      // upper bound of 400, the width 50 becomes 201 and right becomes 301.
      proposed->right = static_cast<int32_t>(
          proposed->left + int64_t{BoundExtent(int64_t{proposed->right} - proposed->left, minWidth, upper.width)});
      proposed->bottom = static_cast<int32_t>(
          proposed->top + int64_t{BoundExtent(int64_t{proposed->bottom} - proposed->top, minHeight, upper.height)});
      return 0;
    }
    case WM_CAPTURECHANGED: control->ResetHover(); return 0;
    case WM_DROPFILES:
      if (DropFiles(wParam, control)) {
        // The files were taken, so the message is answered without running the queued events after
        // it.
        runEvents = false;
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_MOUSELEAVE:
      if ((system->InputFlags() & EkHostWindowSystem::kMouseInput) != 0) control->OnMouseLeave();
      return 0;
    case EK_WM_INVALIDATE: InvalidateFromMessage(system, lParam); return 0;
    case EK_WM_SHOW: ShowWindow(hwnd, SW_SHOWNORMAL); return 0;
    case EK_WM_HIDE: ShowWindow(hwnd, SW_HIDE); return 0;
    default: break;
  }
  for (const MouseRoute& route : kMouseRoutes) {
    if (route.message != message) continue;
    const int32_t wheel = message == WM_MOUSEWHEEL ? GetWheelDelta(wParam) : 0;
    LRESULT result = WndProcMouse(system, wParam, lParam, control, route.kind, wheel, route.fromSystem, route.press);
    // The second attempt has no wheel movement and reads the position from the cursor again, since
    // the first one may have run handlers in between.
    if (result == 0 && route.againKind >= 0)
      result = WndProcMouse(system, wParam, lParam, control, route.againKind, 0, true, true);
    return result;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

ekos::LRESULT EkWindowProc(ekos::Handle hwnd, uint32_t message, ekos::WPARAM wParam, ekos::LPARAM lParam) {
  auto* control = reinterpret_cast<EkWindowClient*>(ekos::GetWindowLongPtr(hwnd, ekos::GWLP_USERDATA));
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  // Covers messages that come before the control is attached to its window, and those of a window
  // that is no longer the one its descriptor names.
  if (descriptor == nullptr || descriptor->window != hwnd) return ekos::DefWindowProc(hwnd, message, wParam, lParam);
  EkHostWindowSystem* system = descriptor->system;
  try {
    // Serves only as a test: the counter is gone again at the end of the try block, before the
    // message is handled.
    EkMessageLoopCounter check(system, true);
  } catch (const EkException&) {
    // Another thread is inside a counted operation; a paint is left for later.
    if (message == ekos::WM_PAINT) ekos::InvalidateRect(hwnd, nullptr, false);
    return 1;
  }
  ekos::LRESULT result = 0;
  bool runEvents = true;
  // An exception in a handler stops here instead of passing through the system's calling code; the
  // result then stays 0.
  EkCatchAll("EkWindowProc (messages)",
             [&] { result = HandleMessage(system, hwnd, message, wParam, lParam, control, runEvents); });
  // Inside a counted section the events are left to the loop holding it: Run runs them after each
  // message, ProcessPendingMessages once at its end.
  if (runEvents && system->OwnSectionCount() <= 0) RunQueuedEvents(system);
  return result;
}

// ---- painting

void EkHostWindowSystem::PaintWindow(EkWindowClient* control, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     EkWin32DC& screen) {
  if (right <= left && bottom <= top) return;
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  if (descriptor == nullptr) return;
  EkBitmap& back = descriptor->backBuffer;
  const EkSize size = control->GetEffectiveSize();
  // A resized buffer no longer holds a valid picture, so the whole control is marked and not just
  // the area the system asked for.
  if (back.width != size.width || back.height != size.height) {
    back.CreateSystemBitmap(size.width, size.height, true);
    descriptor->bitmap = &back;
    control->MarkAllDirty();
  }
  // Caught separately from the copy below, so that after a failed paint the buffer still reaches
  // the screen with what it holds. The region has to be collected before the tree is painted from
  // it.
  EkCatchAll("EkHostWindowSystem::PaintWindow", [control] {
    control->CollectPaintRegion(nullptr);
    control->PaintTree();
  });
  if (back.sysBitmap == nullptr) return;
  EkCatchAll("EkHostWindowSystem::PaintWindow", [&] {
    EkWin32DC memory;
    memory.CreateCompatible(screen);
    memory.Select(*back.sysBitmap);
    descriptor->paintContext = &memory;
    // Its own catch, so that a failed copy still reaches the two lines after it: the bitmap must
    // leave the context before that is destroyed, and paintContext must not keep pointing to a
    // local object.
    EkCatchAll("EkHostWindowSystem::PaintWindow",
               [&] { screen.BitBlt(left, top, right - left, bottom - top, memory, left, top, ekos::SRCCOPY); });
    memory.Deselect(*back.sysBitmap);
    descriptor->paintContext = nullptr;
  });
}

// ---- message loops

int32_t EkHostWindowSystem::ProcessPendingMessages() {
  int32_t dispatched = 0;
  {
    EkMessageLoopCounter section(this);
    int32_t run = 0;
    ekos::Msg msg;
    while (dispatched < 1024 && ekos::PeekMessage(&msg, nullptr, 0, 0, ekos::PM_REMOVE)) {
      if (msg.message == ekos::WM_QUIT) {
        // The quit belongs to the loop that waits for it.
        ekos::PostQuitMessage(static_cast<int32_t>(msg.wParam));
        break;
      }
      ekos::TranslateMessage(&msg);
      ekos::DispatchMessage(&msg);
      ++dispatched;
      // Another kind of message starts the count afresh. The eleventh of these in a row is still
      // dispatched and then ends the loop.
      if (!IsPaintTimerOrWake(msg.message))
        run = 0;
      else if (++run > 10)
        break;
    }
  }
  // Outside the block on purpose: the section has ended by the time the events run.
  RunQueuedEvents(this);
  return dispatched;
}

void EkHostWindowSystem::RunModal(EkWindowClient* control) {
  ekos::Msg msg;
  // The result is looked at before a message is taken, so that none is lost:
  // a message taken while another thread ended the run is still dispatched.
  while (control->GetModalResult() == 0) {
    // 0 stands for a quit and a negative value for an error; either way the run ends, with the
    // modal result still 0.
    if (ekos::GetMessage(&msg, nullptr, 0, 0) <= 0) return;  // a quit ends the run and is gone
    // An end message for another control is dispatched like the rest and does not end this run.
    if (msg.message == EK_WM_ENDMODAL && msg.lParam == reinterpret_cast<ekos::LPARAM>(control)) return;
    ekos::TranslateMessage(&msg);
    ekos::DispatchMessage(&msg);
    RunQueuedEvents(this);
  }
}

void EkHostWindowSystem::EndModal(EkWindowClient* control, int32_t result) {
  // 0 means that the run has no result yet, so the first non-zero result stays and later calls are
  // only logged.
  if (control->GetModalResult() != 0) {
    EkDiagnosticLog(EkString("EkHostWindowSystem::EndModal called more than once"));
    return;
  }
  // Stored before the message is posted: RunModal may be waiting in GetMessage, and when the
  // message wakes it the result must already be there.
  control->SetModalResult(result);
  ekos::PostMessage(WindowHandleOf(control), EK_WM_ENDMODAL, 0, reinterpret_cast<ekos::LPARAM>(control));
}

void EkHostWindowSystem::Run() {
  // Held for as long as the loop runs, unlike in RunModal, which takes no section of its own.
  EkMessageLoopCounter section(this);
  ekos::Msg msg;
  // Ends on a quit message, which gives 0, and on an error, which gives a negative value.
  while (ekos::GetMessage(&msg, nullptr, 0, 0) > 0) {
    ekos::TranslateMessage(&msg);
    ekos::DispatchMessage(&msg);
    RunQueuedEvents(this);
  }
}
