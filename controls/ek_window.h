// Top-level windows: EkWindow (a control made a window at once), the list
// operation that shows one page of many, the saver of the input state around
// a modal run, and the question asker through which a window confirms a close.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_list.h"
#include "core/ek_string.h"

#include <cstdint>

// A control without parent made a top-level window at position 0, 0 with size 1 x 1.
class EkWindow : public EkControl {
 public:
  EkWindow(EkControl* owner, const EkString& id, const EkString& text, int32_t flagsArg);
};

// Sibling controls of which one shows at a time (pages).
class EkControlList : public EkList<EkControl*> {
 public:
  // Every control of the list shows when it is control, else hides (null
  // hides them all), with the window's windowRealized cleared meanwhile;
  // with relayout the parent re-arranges afterwards.
  void ShowOnly(EkControl* control, bool relayout);
};

// Around a modal run: the forced cursor is cleared for the run and the hover
// under the mouse refreshed; Restore (or the end of the scope) puts the cursor
// back and refreshes the hover again.
class EkModalStateSaver {
 public:
  EkModalStateSaver();
  ~EkModalStateSaver() { Restore(); }
  EkModalStateSaver(const EkModalStateSaver&) = delete;
  EkModalStateSaver& operator=(const EkModalStateSaver&) = delete;

  void Restore();

 private:
  int32_t savedCursor_ = -1;
  bool restored_ = false;
};

// Asks the user a yes-or-no question for a window; the dialogs install one.
class EkQuestionAsker {
 public:
  virtual ~EkQuestionAsker() = default;
  // True for yes.
  virtual bool AskYesNo(EkControl* window, const EkString& question) = 0;
};

// Installs the process's asker and gives the one installed before. Without
// one every question is answered yes.
EkQuestionAsker* EkSetQuestionAsker(EkQuestionAsker* asker);
EkQuestionAsker* EkGetQuestionAsker();
