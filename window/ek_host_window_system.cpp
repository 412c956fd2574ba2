/*
 * Carries out the window operations of the framework by finding a control's descriptor, taking the
 * native handle from it and calling the host. RegisterWindowClass has to come first, as it records
 * the windows manager, the GUI thread and the class name that later calls use. CreateSystemWindow
 * and DestroySystemWindow then set up and undo the descriptor, the window's user data and the live
 * maps. liveLock_ guards the three maps that tell whether a control pointer coming back in a
 * message may still be used. Many host calls run inside a message-loop section, counted per thread
 * under sectionLock_.
 */
#include "window/ek_host_window_system.h"

#include "core/ek_exception.h"
#include "os/ek_os_gdi.h"
#include "platform/ek_clipboard_system.h"
#include "platform/ek_cursor.h"
#include "platform/ek_gdi.h"
#include "raster/ek_window_client.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The two redraw flags repaint the whole window after a size change, and CS_DBLCLKS is what makes
// the system send double-click messages.
constexpr uint32_t kClassStyle = ekos::CS_VREDRAW | ekos::CS_HREDRAW | ekos::CS_DBLCLKS | ekos::CS_PARENTDC;
constexpr uint32_t kPopupStyle = ekos::WS_POPUP | ekos::WS_CLIPSIBLINGS | ekos::WS_SYSMENU;
constexpr uint32_t kChildStyle = ekos::WS_CHILD | ekos::WS_CLIPSIBLINGS | ekos::WS_SYSMENU;

// Native right and bottom edges are exclusive: {0, 0, 800, 600} becomes {0, 0, 799, 599}.
EkRect Inclusive(const ekos::RECT& r) { return {r.left, r.top, r.right - 1, r.bottom - 1}; }

}  // namespace

// ---- descriptor

EkHostWindowDescriptor* EkHostWindowDescriptor::Of(EkWindowClient* control) {
  if (control == nullptr) return nullptr;
  EkSmallMap16& map = control->GetProperties();
  const int32_t slot = map.SlotOf(kTag);
  if (slot < 0) return nullptr;
  // CreateSystemWindow stored the address of the EkObject base, so the way back has to go through
  // the same base before the downcast.
  return static_cast<EkHostWindowDescriptor*>(reinterpret_cast<EkObject*>(map.slots[slot].second));
}

// ---- sections

EkMessageLoopCounter::EkMessageLoopCounter(EkHostWindowSystem* system, bool checkOnly)
    : system_(system), checkOnly_(checkOnly) {
  // CheckSection may throw. The destructor does not run then, which is right because a check opens
  // no section.
  if (checkOnly_)
    system_->CheckSection();
  else
    system_->OpenSection();
}

EkMessageLoopCounter::~EkMessageLoopCounter() {
  if (!checkOnly_) system_->CloseSection();
}

// Sections nest: two opens on one thread give a count of 2 and need two closes. Opening does not
// look at other threads, so several may hold sections at once; only CheckSection refuses.
void EkHostWindowSystem::OpenSection() {
  const uint32_t self = ekos::GetCurrentThreadId();
  EkSynchronizerLocker hold(sectionLock_);
  for (auto& [thread, count] : sections_) {
    if (thread == self) {
      ++count;
      return;
    }
  }
  sections_.emplace_back(self, 1);
}

void EkHostWindowSystem::CloseSection() {
  const uint32_t self = ekos::GetCurrentThreadId();
  EkSynchronizerLocker hold(sectionLock_);
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].first != self) continue;
    // The entry goes at zero, so sections_ lists just the threads that hold a section. The erase
    // shifts the later entries, and the loop is left right after it.
    if (--sections_[i].second <= 0) sections_.erase(sections_.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

void EkHostWindowSystem::CheckSection() {
  const uint32_t self = ekos::GetCurrentThreadId();
  EkSynchronizerLocker hold(sectionLock_);
  for (const auto& [thread, count] : sections_)
    if (thread != self && count > 0) throw EkException(EkTranslate("MessageLoopCounter not available."));
}

int32_t EkHostWindowSystem::OwnSectionCount() {
  const uint32_t self = ekos::GetCurrentThreadId();
  EkSynchronizerLocker hold(sectionLock_);
  for (const auto& [thread, count] : sections_)
    if (thread == self) return count;
  return 0;
}

// ---- construction and class

EkHostWindowSystem::EkHostWindowSystem() = default;

EkHostWindowSystem::~EkHostWindowSystem() {
  // The name is empty until RegisterWindowClass has run, and then there is no class to remove.
  if (!classNameWide_.empty()) ekos::UnregisterClass(classNameWide_.c_str(), instance_);
}

void EkHostWindowSystem::GetCapabilities(uint32_t& flags) {
  flags = ReportsMouseLeave | ResizesLive;
  // MinimizeSystemWindow makes the same test and does nothing when it fails, so the flag and that
  // method have to stay in step.
  if (ekos::MinimizedWindowsComeBack()) flags |= Minimizes;
}

void EkHostWindowSystem::GetName(EkWindowSystemInfo& info) {
  info.reserved = 0;
  info.name = EkString("Win32 native window-system");
  info.notice = EkString("Borderless windows painted from back buffers over the system window host.");
}

uint32_t EkHostWindowSystem::RegisterWindowClass(EkWindows* windows) {
  inputFlags_.store(kMouseInput | kKeyboardInput);
  windows_ = windows;
  // The calling thread becomes the GUI thread: ShowSystemWindow compares against it and PostWake
  // falls back to its queue, so this call belongs on the thread that runs the message loop.
  guiThread_ = ekos::GetCurrentThreadId();
  // The services the windows rely on: window device contexts for painting and
  // the system clipboard behind the streams' clipboard.
  ekos::InstallGdiDcHooks();
  EkClipboard::InstallSystemProvider();

  char digits[17];
  // The object's address makes the class name differ between window systems alive in one process.
  // Address 7FF012345678 gives "EkWindow00007FF012345678"; the buffer holds 16 digits and the
  // terminator.
  std::snprintf(digits, sizeof digits, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(this));
  // On a second call the name comes out the same, and registering it again would fail while the
  // earlier class exists.
  if (!classNameWide_.empty()) ekos::UnregisterClass(classNameWide_.c_str(), instance_);
  className_ = EkString::FromUtf8(std::string("EkWindow") + digits);
  classNameWide_ = className_.ToU16();

  ekos::WndClass wc;
  wc.style = kClassStyle;
  wc.proc = &EkWindowProc;
  wc.instance = instance_;
  wc.icon = ekos::LoadIcon(instance_, 1);
  // With a class cursor the system would put that one back on mouse moves, over the cursor chosen
  // through SetMouseCursor.
  wc.cursor = nullptr;
  // No background is erased, since the back buffer covers the whole area and an erase before it
  // would flicker.
  wc.background = ekos::GetStockObject(ekos::NULL_BRUSH);
  wc.className = classNameWide_.c_str();
  return ekos::RegisterClass(wc);
}

EkRect EkHostWindowSystem::GetWorkArea(const EkPoint* point) {
  ekos::RECT work;
  // The monitor nearest to the point decides, so a point off every screen still gets a work area.
  // Without a point, or when the monitor lookup fails, the primary monitor's work area is
  // returned.
  if (point != nullptr) {
    ekos::MonitorInfo info;
    ekos::Handle monitor = ekos::MonitorFromPoint({point->x, point->y}, ekos::MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && ekos::GetMonitorInfo(monitor, &info)) return Inclusive(info.rcWork);
  }
  ekos::SystemParametersInfo(ekos::SPI_GETWORKAREA, 0, &work, 0);
  return Inclusive(work);
}

void EkHostWindowSystem::EnableInput(bool mouse, bool keyboard) {
  // Both flags are written in one store, so a reader of InputFlags() sees the old pair or the new
  // one, not a mixture.
  inputFlags_.store(static_cast<uint8_t>((mouse ? kMouseInput : 0) | (keyboard ? kKeyboardInput : 0)));
}

// ---- windows

ekos::Handle EkHostWindowSystem::HandleOf(EkWindowClient* control) {
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  return descriptor != nullptr ? descriptor->window : nullptr;
}

ekos::Handle EkHostWindowSystem::WindowHandleOf(EkWindowClient* control) {
  // Only the control given to CreateSystemWindow gets a descriptor. Painting, invalidation and
  // timers also serve controls inside a window, so they must go through GetWindow() first.
  return control != nullptr ? HandleOf(control->GetWindow()) : nullptr;
}

void EkHostWindowSystem::CreateSystemWindow(EkWindowClient* control, const EkString& title, int flags, EkPoint position,
                                            EkSize size, int) {
  auto* descriptor = new EkHostWindowDescriptor(this);
  try {
    control->GetProperties().Insert(EkHostWindowDescriptor::kTag, 2,
                                    reinterpret_cast<intptr_t>(static_cast<EkObject*>(descriptor)));
  } catch (...) {
    // The map did not take the entry, so DestroySystemWindow could not find the descriptor later
    // to free it.
    delete descriptor;
    throw;
  }
  const std::u16string wideTitle = title.ToU16();
  // Zero flags make a tool window, which gets no taskbar button.
  ekos::Handle hwnd = ekos::CreateWindowEx(flags != 0 ? 0 : ekos::WS_EX_TOOLWINDOW, classNameWide_.c_str(),
                                           wideTitle.c_str(), kPopupStyle, position.x, position.y, size.width,
                                           size.height, nullptr, 0, instance_, nullptr);
  descriptor->window = hwnd;
  // The descriptor stays in the map with a null handle, so HandleOf returns null and
  // DestroySystemWindow can still free it. The control is entered neither in windowsOf_ nor in the
  // manager's list.
  if (hwnd == nullptr) return;
  // Messages sent during CreateWindowEx arrive before this, while the user data is still 0, so no
  // control can be found from them.
  ekos::SetWindowLongPtr(hwnd, ekos::GWLP_USERDATA, reinterpret_cast<intptr_t>(control));
  {
    std::lock_guard<std::mutex> hold(liveLock_);
    windowsOf_[control] = hwnd;
  }
  if (windows_ != nullptr) windows_->AddWindow(control);
}

void EkHostWindowSystem::ForgetWindow(ekos::Handle hwnd) {
  // Timer ids are collected under the lock and killed after it is released, so no host call is
  // made with liveLock_ held. The timers may belong to several controls inside the one window.
  std::vector<EkWindowClient*> controls;
  {
    std::lock_guard<std::mutex> hold(liveLock_);
    // Invalidations posted to the window go with it.
    std::erase_if(invalidationsPosted_, [hwnd](const auto& entry) { return entry.second == hwnd; });
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->second == hwnd) {
        controls.push_back(it->first);
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (EkWindowClient* control : controls) ekos::KillTimer(hwnd, reinterpret_cast<uintptr_t>(control));
}

void EkHostWindowSystem::DestroySystemWindow(EkWindowClient* control) {
  EkSmallMap16& map = control->GetProperties();
  const int32_t slot = map.SlotOf(EkHostWindowDescriptor::kTag);
  if (slot < 0) return;
  auto* descriptor = static_cast<EkHostWindowDescriptor*>(reinterpret_cast<EkObject*>(map.slots[slot].second));
  {
    // The control leaves the live maps before anything is torn down, so a message that still
    // carries its pointer fails IsLiveControl and TimerControl.
    std::lock_guard<std::mutex> hold(liveLock_);
    windowsOf_.erase(control);
    timers_.erase(control);
  }
  if (windows_ != nullptr) windows_->RemoveWindow(control);
  if (descriptor->window != nullptr) {
    ForgetWindow(descriptor->window);
    EkMessageLoopCounter section(this);
    // DestroyWindow sends messages to the window procedure before it returns. With the user data
    // cleared first, IsOwnWindow answers false for the dying window.
    ekos::SetWindowLongPtr(descriptor->window, ekos::GWLP_USERDATA, 0);
    ekos::DestroyWindow(descriptor->window);
  }
  // The slot is erased before the delete, so EkHostWindowDescriptor::Of cannot hand out a freed
  // descriptor.
  map.Erase(slot);
  delete descriptor;
}

// Every realisation may have changed the minimal size: window managers learn
// the limits (the host passes on only a change).
void EkHostWindowSystem::WindowRealized(EkWindowClient* control) {
  EkSize minimal, maximal;
  control->GetSizeLimits(minimal, maximal);
  EkMessageLoopCounter section(this);
  ekos::SetWindowSizeLimits(HandleOf(control), {minimal.width, minimal.height}, {maximal.width, maximal.height});
}

void EkHostWindowSystem::SetOwner(EkWindowClient* control, EkWindowClient* owner, bool nativeChild) {
  // Other ownership is not passed on to the host. For a native child, a null owner makes the
  // window top-level again.
  if (!nativeChild) return;
  ekos::SetParent(HandleOf(control), owner != nullptr ? HandleOf(owner) : nullptr);
}

void EkHostWindowSystem::EmbedInNativeParent(EkWindowClient* control, EkNativeHandle parent) {
  EkMessageLoopCounter section(this);
  ekos::Handle hwnd = HandleOf(control);
  ekos::SetParent(hwnd, parent);
  // SetParent does not switch between the child and popup styles itself, so the style has to
  // follow the parent. The parent is also kept in the descriptor, where ActivateSystemWindow needs
  // it.
  ekos::SetWindowLongPtr(hwnd, ekos::GWL_STYLE, static_cast<intptr_t>(parent != nullptr ? kChildStyle : kPopupStyle));
  if (EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control)) descriptor->foreignParent = parent;
}

EkNativeHandle EkHostWindowSystem::GetNativeHandle(EkWindowClient* control) { return HandleOf(control); }

bool EkHostWindowSystem::ReservedQuery(EkWindowClient*) { return false; }

bool EkHostWindowSystem::IsSystemWindowVisible(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  return ekos::IsWindowVisible(HandleOf(control));
}

void EkHostWindowSystem::SetWindowTitle(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  ekos::SetWindowText(HandleOf(control), control->GetCaption().ToU16().c_str());
}

void EkHostWindowSystem::MoveSystemWindow(EkWindowClient* control, EkPoint position) {
  EkMessageLoopCounter section(this);
  ekos::SetWindowPos(HandleOf(control), nullptr, position.x, position.y, 0, 0,
                     ekos::SWP_NOSIZE | ekos::SWP_NOZORDER | ekos::SWP_NOACTIVATE);
  control->SetStoredPosition(position);
}

void EkHostWindowSystem::ResizeSystemWindow(EkWindowClient* control, EkSize size) {
  EkMessageLoopCounter section(this);
  // The control gets its size first, because SetWindowPos sends the size messages before it
  // returns and they should meet the new size.
  control->SetSize(size.width, size.height);
  ekos::SetWindowPos(HandleOf(control), nullptr, 0, 0, size.width, size.height,
                     ekos::SWP_NOMOVE | ekos::SWP_NOZORDER | ekos::SWP_NOACTIVATE);
}

void EkHostWindowSystem::PlaceSystemWindow(EkWindowClient* control, const EkRect& rect) {
  EkMessageLoopCounter section(this);
  // The rectangle is inclusive: {100, 50, 499, 349} makes a window of 400 by 300.
  const int32_t width = rect.right - rect.left + 1;
  const int32_t height = rect.bottom - rect.top + 1;
  control->SetStoredPosition({rect.left, rect.top});
  control->SetSize(width, height);
  ekos::SetWindowPos(HandleOf(control), nullptr, rect.left, rect.top, width, height,
                     ekos::SWP_NOZORDER | ekos::SWP_NOACTIVATE);
}

void EkHostWindowSystem::SetWindowShape(EkWindowClient* control, const EkAlphaMask& mask) {
  EkMessageLoopCounter section(this);
  EkWin32Region region(nullptr);
  mask.ToRegion(region, kShapeThreshold);
  // The host keeps its own copy of the pixels.
  ekos::SetWindowRgn(HandleOf(control), ekos::RegionPixels(region.Handle()), false);
}

EkRect EkHostWindowSystem::GetSystemWindowRect(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  ekos::RECT r;
  ekos::GetWindowRect(HandleOf(control), &r);
  return Inclusive(r);
}

void EkHostWindowSystem::MaximizeSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  // A second call must stop here, or restoreRect would be overwritten with the maximized rectangle
  // and the former place would be lost.
  if (descriptor == nullptr || descriptor->maximized) return;
  // The host is only asked to move the window and does not know it as maximized, so this flag is
  // the record that RestoreSystemWindow and IsSystemWindowMaximized go by.
  descriptor->maximized = true;
  ekos::RECT r;
  ekos::GetWindowRect(descriptor->window, &r);
  descriptor->restoreRect = Inclusive(r);
  // The work area of the monitor that holds the window's centre.
  const EkRect& before = descriptor->restoreRect;
  // Summed in 64 bits so that large coordinates cannot overflow. {100, 100, 899, 699} has its
  // centre at (499, 399).
  const EkPoint centre{static_cast<int32_t>((int64_t{before.left} + before.right) / 2),
                       static_cast<int32_t>((int64_t{before.top} + before.bottom) / 2)};
  const EkRect work = GetWorkArea(&centre);
  ekos::MoveWindow(descriptor->window, work.left, work.top, work.right - work.left + 1, work.bottom - work.top + 1,
                   true);
}

void EkHostWindowSystem::RestoreSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  if (descriptor == nullptr) return;
  // The minimized state is the host's own, so it is asked and not the descriptor, and it is dealt
  // with before the maximized flag is looked at.
  if (ekos::IsIconic(descriptor->window)) {
    ekos::ShowWindow(descriptor->window, ekos::SW_RESTORE);
    descriptor->maximized = false;
    return;
  }
  if (!descriptor->maximized) return;
  descriptor->maximized = false;
  const EkRect& r = descriptor->restoreRect;
  // restoreRect starts as {0, 0, -1, -1}; an empty rectangle is not used as a window size.
  if (r.right >= r.left && r.bottom >= r.top)
    ekos::MoveWindow(descriptor->window, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, true);
}

void EkHostWindowSystem::MinimizeSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  if (!ekos::MinimizedWindowsComeBack()) return;  // nothing would bring it back
  ekos::ShowWindow(HandleOf(control), ekos::SW_MINIMIZE);
}

bool EkHostWindowSystem::IsSystemWindowMaximized(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  return descriptor != nullptr && descriptor->maximized;
}

bool EkHostWindowSystem::IsSystemWindowMinimized(EkWindowClient* control) { return ekos::IsIconic(HandleOf(control)); }

void EkHostWindowSystem::ShowSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  // Another thread only posts the request and returns, so it does not wait for the GUI thread and
  // the window may still be hidden when this call ends.
  if (ekos::GetCurrentThreadId() == guiThread_) {
    const ekos::Handle hwnd = HandleOf(control);
    if (ekos::GetWindowRole(hwnd, nullptr) == ekos::WindowRole::Tooltip) {
      // On top of every window, the active one left active.
      ekos::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, ekos::SWP_NOMOVE | ekos::SWP_NOSIZE | ekos::SWP_NOACTIVATE);
      ekos::ShowWindow(hwnd, ekos::SW_SHOWNOACTIVATE);
    } else {
      ekos::ShowWindow(hwnd, ekos::SW_SHOWNORMAL);
    }
  } else
    ekos::PostMessage(HandleOf(control), EK_WM_SHOW, 0, 0);
}

void EkHostWindowSystem::HideSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  const ekos::Handle hwnd = HandleOf(control);
  // Only a window that goes away blocks the pointer: hiding a hidden one (a
  // closed menu closed again on every hover) must not swallow the next click.
  const bool wasVisible =
      ekos::IsWindowVisible(hwnd) && ekos::GetWindowRole(hwnd, nullptr) != ekos::WindowRole::Tooltip;
  ekos::ShowWindow(hwnd, ekos::SW_HIDE);
  // The deadline lies 100 ms ahead on the timeGetTime clock: hidden at 5000, the window blocks
  // until 5100. The visibility had to be read before SW_HIDE, after which it would be false.
  if (wasVisible && windows_ != nullptr) windows_->SetMouseBlockDeadline(uint64_t{ekos::timeGetTime()} + 100);
}

void EkHostWindowSystem::ActivateSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control);
  if (descriptor == nullptr) return;
  ekos::ReleaseCapture();
  // A child window cannot be the foreground window, so for an embedded one the foreign parent is
  // brought forward and the keyboard focus then goes to our own window.
  ekos::SetForegroundWindow(descriptor->foreignParent != nullptr ? descriptor->foreignParent : descriptor->window);
  ekos::SetFocus(descriptor->window);
}

bool EkHostWindowSystem::IsOwnWindow(ekos::Handle hwnd) {
  if (hwnd == nullptr || windows_ == nullptr) return false;
  // A window of another program may hold anything in its user data, so the value is not
  // dereferenced here, only looked up in the manager's list.
  auto* control = reinterpret_cast<EkWindowClient*>(ekos::GetWindowLongPtr(hwnd, ekos::GWLP_USERDATA));
  int32_t index;
  return control != nullptr && windows_->FindWindowIndex(control, index);
}

EkWindowClient* EkHostWindowSystem::GetForegroundControl() {
  ekos::Handle hwnd = ekos::GetForegroundWindow();
  if (!IsOwnWindow(hwnd)) return nullptr;
  return reinterpret_cast<EkWindowClient*>(ekos::GetWindowLongPtr(hwnd, ekos::GWLP_USERDATA));
}

EkWindowClient* EkHostWindowSystem::ControlUnderMouse() {
  ekos::POINT p;
  ekos::GetCursorPos(&p);
  ekos::Handle hwnd = ekos::WindowFromPoint(p);
  // This test has to come before the user data is used as a control, because the window under the
  // pointer may belong to another program.
  if (!IsOwnWindow(hwnd)) return nullptr;
  return reinterpret_cast<EkWindowClient*>(ekos::GetWindowLongPtr(hwnd, ekos::GWLP_USERDATA));
}

void EkHostWindowSystem::PostQuit() { ekos::PostQuitMessage(0); }

void EkHostWindowSystem::PostWake() {
  EkWindowClient* first = windows_ != nullptr ? windows_->FirstWindow() : nullptr;
  ekos::Handle hwnd = nullptr;
  if (first != nullptr) {
    std::lock_guard<std::mutex> hold(liveLock_);
    // The handle is read from windowsOf_ under the lock and not from the control's property map,
    // so the control itself is not touched here. A window is preferred to the thread because the
    // system's own modal loops, as while a window is dragged, dispatch window messages but lose
    // thread messages.
    auto it = windowsOf_.find(first);
    if (it != windowsOf_.end()) hwnd = it->second;
  }
  // A window that went meanwhile refuses the post: the thread takes it then.
  if (hwnd == nullptr || !ekos::PostMessage(hwnd, EK_WM_WAKE, 0, 0))
    ekos::PostThreadMessage(guiThread_, EK_WM_WAKE, 0, 0);
}

void EkHostWindowSystem::DrawDragFrame(EkWindowClient*, int32_t x, int32_t y, int32_t width, int32_t height, int) {
  EkWin32DC screen;
  screen.CreateForWindow(nullptr);
  // Four nested frames make a thick border: with x 10 and width 100 they run from 10 to 110, 11 to
  // 109, 12 to 108 and 13 to 107.
  for (int32_t i = 0; i < 4; ++i) screen.DrawFocusRect(x + i, y + i, x + width - i, y + height - i);
}

void EkHostWindowSystem::InvalidateWindow(EkWindowClient* control, int32_t left, int32_t top, int32_t right,
                                          int32_t bottom, bool now) {
  ekos::Handle hwnd = WindowHandleOf(control);
  if (hwnd == nullptr) return;
  // The rectangle counts only on this path. The posted message carries just the control, so the
  // four edges are dropped there.
  if (now) {
    const ekos::RECT r{left, top, right, bottom};
    ekos::InvalidateRect(hwnd, &r, false);
    return;
  }
  // One posted invalidation per control at a time: later requests, the
  // handler's own included, join the one on its way, so a control whose
  // Invalidate asks again cannot keep the queue busy.
  {
    std::lock_guard<std::mutex> hold(liveLock_);
    // Entered before the post, because the GUI thread may handle the message before PostMessage
    // returns. An entry made afterwards would then stay behind and hold back later requests of
    // this control.
    if (!invalidationsPosted_.emplace(control, hwnd).second) return;
  }
  // After a failed post no handler will clear the entry, so it is taken out here to let the next
  // request post again.
  if (!ekos::PostMessage(hwnd, EK_WM_INVALIDATE, 0, reinterpret_cast<ekos::LPARAM>(control))) {
    std::lock_guard<std::mutex> hold(liveLock_);
    invalidationsPosted_.erase(control);
  }
}

void EkHostWindowSystem::InvalidationHandled(EkWindowClient* control) {
  std::lock_guard<std::mutex> hold(liveLock_);
  // Requests are swallowed up to this point, so it has to run after the handler's own Invalidate
  // for those made during it to be joined.
  invalidationsPosted_.erase(control);
}

void EkHostWindowSystem::UpdateSystemWindow(EkWindowClient* control) {
  EkMessageLoopCounter section(this);
  ekos::UpdateWindow(WindowHandleOf(control));
}

EkDrawer* EkHostWindowSystem::GetWindowDrawer(EkWindowClient* control) {
  EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control != nullptr ? control->GetWindow() : nullptr);
  if (descriptor == nullptr) return nullptr;
  // The clip is set anew on each call, so one left by an earlier painter does not carry over. An
  // 800 by 600 buffer gives {0, 0, 799, 599}. The drawer returned is the descriptor itself and
  // lives only until DestroySystemWindow.
  descriptor->backBuffer.SetClipRect({0, 0, descriptor->backBuffer.width - 1, descriptor->backBuffer.height - 1});
  return descriptor;
}

bool EkHostWindowSystem::GrabWindowImage(EkWindowClient* control, EkBitmap& bitmap) {
  control->Invalidate();
  // An invalidation through InvalidateWindow may only be posted, so the native window is also
  // marked directly; otherwise UpdateWindow could find nothing to paint and the back buffer would
  // be out of date.
  if (ekos::Handle hwnd = WindowHandleOf(control)) ekos::InvalidateRect(hwnd, nullptr, false);
  UpdateSystemWindow(control);
  // Freed before the lookup, so a control without a native window leaves an empty bitmap and not
  // the previous picture.
  bitmap.FreeBuffer();
  if (EkHostWindowDescriptor* descriptor = EkHostWindowDescriptor::Of(control->GetWindow())) {
    bitmap.CopyFrom(descriptor->backBuffer);
    bitmap.SetAlpha(255);
  }
  return true;
}

void EkHostWindowSystem::SetMouseCapture(EkWindowClient* control, bool on) {
  EkMessageLoopCounter section(this);
  if (on)
    ekos::SetCapture(HandleOf(control));
  else
    ekos::ReleaseCapture();
}

void EkHostWindowSystem::SetMouseCursor(EkWindowClient*, EkCursor* cursor, int32_t) {
  EkMessageLoopCounter section(this);
  if (cursor != nullptr) EkWin32Cursor::Show(*cursor);
}

void EkHostWindowSystem::GetScreenMousePosition(EkPoint& position) {
  EkMessageLoopCounter section(this);
  ekos::POINT p;
  ekos::GetCursorPos(&p);
  position = {p.x, p.y};
}

void EkHostWindowSystem::GetMousePosition(EkWindowClient* control, EkPoint& position) {
  EkMessageLoopCounter section(this);
  ekos::POINT p;
  ekos::GetCursorPos(&p);
  ekos::ScreenToClient(HandleOf(control), &p);
  position = {p.x, p.y};
}

bool EkHostWindowSystem::SetMousePosition(EkWindowClient* control, EkPoint position) {
  EkMessageLoopCounter section(this);
  ekos::POINT p{position.x, position.y};
  // SetCursorPos takes screen coordinates, while the position comes in relative to the window.
  ekos::ClientToScreen(HandleOf(control), &p);
  ekos::SetCursorPos(p.x, p.y);
  return true;
}

void EkHostWindowSystem::TrackMouseLeave(EkWindowClient* control, bool on) {
  // A leave request is good for one leave message and then has to be made again, so switching off
  // needs no call.
  if (!on) return;
  ekos::TrackMouseEventInfo info;
  info.dwFlags = ekos::TME_LEAVE;
  info.hwndTrack = HandleOf(control);
  info.dwHoverTime = 0;
  ekos::TrackMouseEvent(&info);
}

void EkHostWindowSystem::GetInputState(uint8_t& state) {
  static constexpr struct {
    uint32_t key;
    uint8_t bit;
  } kKeys[] = {{ekos::VK_LBUTTON, EkSystemEvent::LeftButton},  {ekos::VK_MBUTTON, EkSystemEvent::MiddleButton},
               {ekos::VK_RBUTTON, EkSystemEvent::RightButton}, {ekos::VK_CONTROL, EkSystemEvent::CtrlKey},
               {ekos::VK_MENU, EkSystemEvent::AltKey},         {ekos::VK_SHIFT, EkSystemEvent::ShiftKey}};
  state = 0;
  // The high bit says that the key is down now; the low bit is masked out. The left button held
  // with Shift gives LeftButton | ShiftKey.
  for (const auto& k : kKeys)
    if ((ekos::GetAsyncKeyState(static_cast<int32_t>(k.key)) & 0x8000) != 0) state |= k.bit;
}

void EkHostWindowSystem::SetControlTimer(EkWindowClient* control, int32_t periodMs) {
  ekos::Handle hwnd = WindowHandleOf(control);
  // The control's address is the timer id, so a control has one timer per window and a new period
  // replaces the running one. TimerControl turns the id back into the control.
  const auto id = reinterpret_cast<uintptr_t>(control);
  if (periodMs < 1) {
    ekos::Handle running = nullptr;
    {
      std::lock_guard<std::mutex> hold(liveLock_);
      auto it = timers_.find(control);
      if (it != timers_.end()) {
        running = it->second;
        timers_.erase(it);
      }
    }
    // The window recorded at the start is used, since the control may have left it or lost it by
    // now. The control's present window is dealt with as well when it is a different one.
    if (running != nullptr) ekos::KillTimer(running, id);
    if (hwnd != nullptr && hwnd != running) ekos::KillTimer(hwnd, id);
    return;
  }
  if (hwnd == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(liveLock_);
    // Recorded before SetTimer, so that TimerControl already knows the control at the first tick.
    timers_[control] = hwnd;
  }
  ekos::SetTimer(hwnd, id, static_cast<uint32_t>(periodMs), nullptr);
}

bool EkHostWindowSystem::IsLiveControl(EkWindowClient* control) {
  std::lock_guard<std::mutex> hold(liveLock_);
  // The pointer serves only as a key and is not dereferenced, so one taken from a late message can
  // be tested here. A control inside a window is found only while its timer runs.
  return windowsOf_.count(control) != 0 || timers_.count(control) != 0;
}

EkWindowClient* EkHostWindowSystem::TimerControl(uintptr_t id) {
  auto* control = reinterpret_cast<EkWindowClient*>(id);
  std::lock_guard<std::mutex> hold(liveLock_);
  // KillTimer does not remove a timer message already in the queue. Such a late tick finds no
  // entry and gets null.
  return timers_.count(control) != 0 ? control : nullptr;
}
