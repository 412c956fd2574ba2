#include "window/ek_windows.h"

#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "os/ek_os_window.h"
#include "platform/ek_module.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"
#include "window/ek_control_invalidator.h"
#include "window/ek_host_window_system.h"

namespace {

void DestroyManager(void* manager) { delete static_cast<EkWindows*>(manager); }

}  // namespace

// ---- force-execute-events thread

int32_t EkWindows::EkForceExecuteEventsThread::Run() {
  if (StopRequested()) return 0;
  do {
    // Taking the flag before posting leaves a notification that arrives
    // meanwhile set for the next round, so none is lost.
    if (pending.exchange(false) && windows != nullptr) {
      std::lock_guard<std::mutex> hold(windows->systemLock_);
      if (EkWindowSystem* system = windows->GetWindowSystem()) system->PostWake();
    }
    WakeUpSemaphore().Acquire(10);
  } while (!StopRequested());
  return 0;
}

// ---- windows manager

EkWindows::EkWindows(EkModule* module, EkStyle* style, EkWindowSystem* windowSystem) : module_(module) {
  SetWindowSystem(windowSystem);
  if (style == nullptr) {
    if (auto* windowsModule = dynamic_cast<EkWindowsModule*>(module)) {
      EkObject* made = windowsModule->CreateStyle(EkString("Default"));
      style = dynamic_cast<EkStyle*>(made);
      if (style == nullptr) delete made;
    }
  }
  defaultStyle_ = style;
  if (defaultStyle_ != nullptr) defaultStyle_->LoadDefinition(this);

  EkControlInvalidatorThread* invalidator = EkControlInvalidatorThread::Instance();
  invalidator->Start();
  invalidator->SetPriority(EkThread::Priority::Idle);
  forceThread_.windows = this;
  forceThread_.SetPriority(EkThread::Priority::Low);
  forceThread_.Start();
  mouseBlockDeadline_ = 0;
}

EkWindows::~EkWindows() {
  StopThread(*EkControlInvalidatorThread::Instance(), "Destroying invalidator thread");
  StopThread(forceThread_, "Destroying force execute thread");
  delete defaultStyle_;
  defaultStyle_ = nullptr;
  delete windowSystem_.exchange(nullptr);
}

void EkWindows::StopThread(EkThread& thread, const char* what) {
  EkCatchAll(what, [&thread, what] {
    // An idle or low thread on a busy machine waits long for the processor,
    // and the program's end waits for it: it runs its last steps at normal
    // priority where the process may raise it (a refusal changes nothing).
    if (thread.HasSystemThread()) EkCatchAll(what, [&thread] { thread.SetPriority(EkThread::Priority::Normal); });
    thread.RequestStop();
    thread.Wait(-1);
  });
}

void EkWindows::CreateInstance(EkWindowsModule* module, EkStyle* style, EkWindowSystem* windowSystem) {
  if (EkWindowsManager() != nullptr) return;
  auto* windows = new EkWindows(module, style, windowSystem);
  EkSetWindowsManager(windows, &DestroyManager);
  if (module != nullptr) module->createdWindowsManager = true;
}

void EkWindows::DestroyInstance(EkWindowsModule* module) {
  if (module == nullptr || !module->createdWindowsManager || EkWindowsManager() == nullptr) return;
  module->createdWindowsManager = false;
  auto* windows = static_cast<EkWindows*>(EkWindowsManager());
  {
    // A thread that posts to the manager under the event lock is done with it.
    EkEventsLocker events;
    EkSetWindowsManager(nullptr, nullptr);
  }
  delete windows;
}

EkWindows* EkWindows::Instance() { return static_cast<EkWindows*>(EkWindowsManager()); }

void EkWindows::Wake() { forceThread_.pending.store(true); }

void EkWindows::SetWindowSystem(EkWindowSystem* windowSystem) {
  if (windowSystem == nullptr) windowSystem = new EkHostWindowSystem();
  {
    std::lock_guard<std::mutex> hold(systemLock_);
    delete windowSystem_.exchange(windowSystem);
  }
  windowSystem->RegisterWindowClass(this);
}

bool EkWindows::MouseInputAllowed() {
  const uint64_t deadline = mouseBlockDeadline_.load();
  if (deadline == 0) return true;
  // Compared on the 32-bit clock, so a deadline beyond its wrap still passes.
  const uint32_t now = ekos::timeGetTime();
  if (static_cast<int32_t>(now - static_cast<uint32_t>(deadline)) < 0) return false;
  uint64_t expected = deadline;
  mouseBlockDeadline_.compare_exchange_strong(expected, 0);
  return true;
}

void EkWindows::AddWindow(EkWindowClient* window) {
  EkSynchronizerLocker hold(windowsLock_);
  int32_t index;
  if (!FindWindowIndex(window, index)) windows_.Add(window);
}

void EkWindows::RemoveWindow(EkWindowClient* window) {
  EkSynchronizerLocker hold(windowsLock_);
  int32_t index;
  if (FindWindowIndex(window, index)) windows_.RemoveAt(index);
}

bool EkWindows::FindWindowIndex(EkWindowClient* window, int32_t& index) {
  EkSynchronizerLocker hold(windowsLock_);
  for (index = 0; index < windows_.Count(); ++index)
    if (windows_[index] == window) return true;
  index = -1;
  return false;
}

EkWindowClient* EkWindows::FirstWindow() {
  EkSynchronizerLocker hold(windowsLock_);
  return windows_.Count() > 0 ? windows_[0] : nullptr;
}

EkList<EkWindowClient*> EkWindows::GetWindows() {
  EkSynchronizerLocker hold(windowsLock_);
  EkList<EkWindowClient*> copy;
  for (int32_t i = 0; i < windows_.Count(); ++i) copy.Add(windows_[i]);
  return copy;
}

int32_t EkWindows::WindowCount() {
  EkSynchronizerLocker hold(windowsLock_);
  return windows_.Count();
}

EkWindowClient* EkWindows::WindowAt(int32_t index) {
  EkSynchronizerLocker hold(windowsLock_);
  return index >= 0 && index < windows_.Count() ? windows_[index] : nullptr;
}

void EkWindows::ProcessPendingEvents() {
  // A failing event ends ProcessEvents; the events after it run in the next round.
  while (!EkCatchAll("EkWindowProc (events)", [this] { ProcessEvents(); })) {
  }
}
