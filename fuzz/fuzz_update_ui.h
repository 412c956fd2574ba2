// An update window and its boxes that show nothing, for harnesses that drive
// the update installer without windows.
#pragma once

#include "installer/ek_update_installer.h"

namespace ekfuzz {

struct SilentUpdateUi : EkUpdateWindowUi, EkDialogs {
  EkInstallLabel* InfoLabel() override { return nullptr; }
  EkInstallLabel* FileInfoLabel() override { return nullptr; }
  EkUpdateProgressBar* TotalProgress() override { return nullptr; }
  EkUpdateProgressBar* OperationProgress() override { return nullptr; }
  uint8_t PackageRowFlags(int32_t) override { return 0; }
  void ListsChanged() override {}
  void Close(int32_t) override {}
  void ShowInformation(const EkString&, const EkString&) override {}
  void ShowError(const EkString&, const EkString&) override {}
  bool AskQuestion(const EkString&, int32_t, const EkString&) override { return false; }
};

}  // namespace ekfuzz
