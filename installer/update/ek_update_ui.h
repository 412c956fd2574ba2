// What the update processing and the mirror downloader use of their windows:
// the modal message boxes, and the update installer window's labels, progress
// bars and list boxes. The windows implement these; tests answer them with
// scripted replies.
#pragma once

#include "core/ek_string.h"
#include "installer/engine/ek_install_ui.h"

#include <cstdint>

// The standard modal message boxes. Each returns when the box is closed; an
// empty title shows the box's default title ("Information", "Error",
// "Question"). May be called from a worker thread.
class EkDialogs {
 public:
  virtual ~EkDialogs() = default;
  // Content is rich text (STML).
  virtual void ShowInformation(const EkString& content, const EkString& title) = 0;
  virtual void ShowError(const EkString& content, const EkString& title) = 0;
  // True for "Yes".
  virtual bool AskQuestion(const EkString& content, int32_t flag, const EkString& title) = 0;
};

// A progress bar that can also move on from where it stands.
class EkUpdateProgressBar : public EkInstallProgressBar {
 public:
  // Adds amount to the position (held inside the range).
  virtual void Advance(double amount) = 0;
};

// The update installer window as its engine sees it. Every call takes the
// window's lock itself, so workers may call them.
class EkUpdateWindowUi {
 public:
  virtual ~EkUpdateWindowUi() = default;
  // "info" (a heading, STML) and "fileinfo" (one line).
  virtual EkInstallLabel* InfoLabel() = 0;
  virtual EkInstallLabel* FileInfoLabel() = 0;
  // "totalprogress" and "opprogress".
  virtual EkUpdateProgressBar* TotalProgress() = 0;
  virtual EkUpdateProgressBar* OperationProgress() = 0;
  // The flags byte of a row of the packages list box (bit 0 ticked, bit 1
  // selected); rows are in the order of the packages list.
  static constexpr uint8_t kRowTicked = 1;
  static constexpr uint8_t kRowSelected = 2;
  virtual uint8_t PackageRowFlags(int32_t row) = 0;
  // The updates and packages lists changed: refill the list boxes and the summary.
  virtual void ListsChanged() = 0;
  // Shows the window once the search has something to offer; a search that
  // ends in a box never shows it.
  virtual void Show() = 0;
  // Closes the window with a result.
  virtual void Close(int32_t result) = 0;
};
