// An update window and its boxes that show nothing, and an update installer
// over a fixed installation state, for harnesses that drive the update
// installer without windows.
#pragma once

#include "core/ek_file_system.h"
#include "fuzz/fuzz_sysroot.h"
#include "installer/update/ek_update_installer.h"

#include <fstream>

namespace ekfuzz {

struct SilentUpdateUi : EkUpdateWindowUi, EkDialogs {
  EkInstallLabel* InfoLabel() override { return nullptr; }
  EkInstallLabel* FileInfoLabel() override { return nullptr; }
  EkUpdateProgressBar* TotalProgress() override { return nullptr; }
  EkUpdateProgressBar* OperationProgress() override { return nullptr; }
  uint8_t PackageRowFlags(int32_t) override { return 0; }
  void ListsChanged() override {}
  void Show() override {}
  void Close(int32_t) override {}
  void ShowInformation(const EkString&, const EkString&) override {}
  void ShowError(const EkString&, const EkString&) override {}
  bool AskQuestion(const EkString&, int32_t, const EkString&) override { return false; }
};

// Product "P" with update address and one installed package "have", made once.
inline EkUpdateInstaller& FixedUpdateInstaller() {
  static SilentUpdateUi ui;
  static EkUpdateInstaller* installer = [] {
    std::ofstream((Sysroot() / "setup.state").string())
        << "<install name=\"P\" id=\"P1\" updateaddress=\"127.0.0.1/upd\" time=\"2026-12-01 10:00:00\">"
           "<package name=\"have\" time=\"2026-10-10 10:10:10\"/></install>";
    auto* made = new EkUpdateInstaller(&ui, &ui, EkUpdateSettings{});
    made->LoadInstallationLog("C:/");
    return made;
  }();
  return *installer;
}

}  // namespace ekfuzz
