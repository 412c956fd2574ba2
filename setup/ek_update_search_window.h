// EkUpdateSearchWindow: the window of the update search while the update
// server is asked. The index is fetched on the window's search thread, so the
// window paints and answers meanwhile: a line, a bar that follows the index's
// bytes, and Cancel. Cancel, Escape and every close request end the search's
// network wait at once.
#pragma once

#include "controls/ek_window.h"
#include "core/ek_thread.h"
#include "core/ek_exception.h"
#include "setup/ek_progress_handoff.h"

#include <cstdint>
#include <memory>
#include <optional>

class EkButton;
class EkProgressBar;
class EkStatic;
class EkUpdateInstaller;
struct EkOnClickParams;
struct EkOnThreadNotifyParams;

class EkUpdateSearchWindow : public EkWindow {
 public:
  enum class Result { kDone, kCancelled, kFailed };

  // The search of installer (borrowed), whose server address is built.
  explicit EkUpdateSearchWindow(EkUpdateInstaller& installer);
  ~EkUpdateSearchWindow() override;

  // Shows the window and runs it modally until the search has ended; the
  // window is hidden again. kFailed leaves the search's exception in failure.
  Result Run();
  void Cancel();
  bool QueryClose() override;

  EkStatic* line = nullptr;
  EkProgressBar* bar = nullptr;
  EkButton* cancelButton = nullptr;
  std::optional<EkException> failure;

 private:
  class SearchThread : public EkThread {
   public:
    explicit SearchThread(EkUpdateSearchWindow& owner) : owner_(owner) {}
    int32_t Run() override;

   private:
    EkUpdateSearchWindow& owner_;
  };

  void OnCancelClick(EkOnClickParams& params);
  void OnFinished(EkOnThreadNotifyParams& params);

  EkUpdateInstaller& installer_;
  std::unique_ptr<EkBarHandoff> barHandoff_;
  bool finished_ = false;
  // Last: it goes first, its wait ended by the cancel.
  SearchThread thread_;
};
