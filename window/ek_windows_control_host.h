// The control base reaches the windows manager through a narrow host face
// that the control framework declares. The window layer cannot name it, so it
// provides the adapter as a template over that face: the layer that owns
// both installs EkWindowsControlHost<EkControlHost> once the windows manager
// exists. The list of windows and the forced cursor are the manager's, so a
// close sees every other window. Help is optional: without a handler F1 does
// nothing.
#pragma once

#include "window/ek_windows.h"

#include <functional>

class EkEventProcessor;
class EkStyle;
class EkWindowClient;
class EkWindowSystem;

template <class Host>
class EkWindowsControlHost : public Host {
 public:
  using HelpHandler = std::function<void(EkWindowClient* context, EkWindowClient* control)>;

  explicit EkWindowsControlHost(HelpHandler help = {}) : help_(std::move(help)) {}

  EkEventProcessor* GetEventProcessor() override { return EkWindows::Instance(); }
  EkStyle* GetDefaultStyle() override {
    EkWindows* windows = EkWindows::Instance();
    return windows != nullptr ? windows->GetDefaultStyle() : nullptr;
  }
  EkWindowSystem* GetWindowSystem() override {
    EkWindows* windows = EkWindows::Instance();
    return windows != nullptr ? windows->GetWindowSystem() : nullptr;
  }
  void RemoveWindow(EkWindowClient* window) override {
    if (EkWindows* windows = EkWindows::Instance()) windows->RemoveWindow(window);
  }
  void ShowControlHelp(EkWindowClient* context, EkWindowClient* control) override {
    if (help_) help_(context, control);
  }
  void AddWindow(EkWindowClient* window) override {
    if (EkWindows* windows = EkWindows::Instance()) windows->AddWindow(window);
  }
  int32_t GetWindowCount() override {
    EkWindows* windows = EkWindows::Instance();
    return windows != nullptr ? windows->WindowCount() : 0;
  }
  EkWindowClient* GetWindowAt(int32_t index) override {
    EkWindows* windows = EkWindows::Instance();
    return windows != nullptr ? windows->WindowAt(index) : nullptr;
  }
  int32_t GetForcedCursor() override {
    EkWindows* windows = EkWindows::Instance();
    return windows != nullptr ? windows->forcedCursor : -1;
  }
  void SetForcedCursor(int32_t cursor) override {
    if (EkWindows* windows = EkWindows::Instance()) windows->forcedCursor = cursor;
  }

 private:
  HelpHandler help_;
};
