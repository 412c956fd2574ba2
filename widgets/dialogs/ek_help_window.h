// The viewer window (any content, read only, with an OK button) and the F1
// help page of a control: the help records of the control and of the
// parents whose help it uses, the help of its parts, and how a control of its
// kind is used, shown in a modal viewer window.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_window.h"

#include <cstdint>

class EkViewer;

class EkViewerWindow : public EkWindow {
 public:
  // An empty title shows the translated "Information". The content fills the
  // window in a scrolling "viewer"; below it the OK row, whose default button
  // closes the window on Enter.
  EkViewerWindow(EkControl* owner, const EkString& id, const EkContentHandle& content, const EkString& title,
                 int32_t flagsArg);

  EkViewer* viewer = nullptr;
};

// Shows content in a modal viewer window ("help", at least 400 wide); the
// window is gone and the cursor state restored also when an exception
// passes through.
void EkShowHelpText(const EkContentHandle& content, EkControl* owner, const EkString& title = EkString());

// The help page of a control as STML: the help tags' definitions, then the
// control's meaning and its kind's usage; hasContent is false when there is
// nothing to tell.
struct EkHelpPage {
  EkString text;
  bool hasContent = false;
  EkControl* helpControl = nullptr;  // where the walk up "useparenthelp" stopped
};
EkHelpPage EkBuildHelpPage(EkControl* control);

// Shows the control's help page; mode 0 (F1) shows nothing when there is no
// help, mode 1 (the Help button) says so. Nothing for a null control. The
// windows manager's help handler.
void EkShowControlHelp(int32_t mode, EkControl* control);
// The control host's help handler over EkShowControlHelp: without a context
// (F1) mode 0, with one (the Help caption button) mode 1.
void EkShowHostHelp(EkWindowClient* context, EkWindowClient* control);
