// A progress window factory whose windows show nothing and are never cancelled,
// for runs of the downloader that only look at what it did.
#pragma once

#include "installer/update/ek_progress_ui.h"

#include <memory>

namespace EkTest {

struct QuietProgress : EkProgressUiFactory {
  struct Window : EkProgressUi {
    void SetRange(int32_t, double, double) override {}
    void SetPosition(int32_t, double) override {}
    void ResetStatistics() override {}
    bool CancelPressed() override { return false; }
    void SetCustomStatistics(const EkString&) override {}
    void ShowLineText(int32_t, const EkString&) override {}
  };
  std::unique_ptr<EkProgressUi> OpenProgress(const EkString&, const EkString&) override {
    return std::make_unique<Window>();
  }
};

}  // namespace EkTest
