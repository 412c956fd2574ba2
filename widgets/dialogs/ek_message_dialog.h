// The modal message boxes: the window with an icon, a text and a row of up to
// eight buttons, and the information, error and question boxes built on it.
//
// The boxes run on the GUI thread. Called from another thread they post a
// one-shot event to the program's event processor (the windows manager),
// wake it and wait until the GUI thread has run the box; the answer comes
// back to the caller. A caller on another thread must hold no window lock
// while it waits, or the GUI thread cannot build the box. When the processor
// drops the event (the windows manager is shutting down) the caller is
// released: the information and error boxes return, a question answers false.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_startup.h"

#include <cstdint>
#include <vector>

class EkButton;
class EkStatic;

class EkMessageDialogWindow : public EkControl {
 public:
  static constexpr int32_t kMaxButtons = 8;

  // A window that sizes itself to its text when first shown: the icon on the left, the text ("Info") filling the rest,
  // and buttonCount buttons "Button0" ... in a bottom row, each empty with modal value 1; the button at defaultButton
  // (when there is one) is the default button and has the focus; no caption buttons. A buttonCount outside 1..8 throws.
  EkMessageDialogWindow(EkControl* owner, const EkString& title, const EkContentHandle& text,
                        const EkContentHandle& icon, int32_t buttonCount, int32_t defaultButton);

  // The text is as wide as on one line, but at most about this many average
  // characters (or half the work area); it wraps beyond.
  static constexpr int32_t kMaxAverageCharacters = 60;
  // The least width of each button's text area.
  static constexpr int32_t kMinButtonWidth = 80;

  EkStatic* image = nullptr;
  EkStatic* info = nullptr;
  EkButton* buttons[kMaxButtons] = {};
  int32_t buttonCount = 0;

 private:
  void SizeText(const EkRect& work);
};

// An empty title shows the translated default ("Information", "Error",
// "Question"); a given one is shown as it is. Escape ends the information
// and error boxes, not the question.
void EkShowInformation(const EkContentHandle& text, EkControl* owner = nullptr, const EkString& title = EkString());
void EkShowError(const EkContentHandle& text, EkControl* owner = nullptr, const EkString& title = EkString());
// True for "Yes"; Enter answers the default.
bool EkAskQuestion(const EkContentHandle& text, EkControl* owner = nullptr, bool defaultYes = false,
                   const EkString& title = EkString());

// The dialogs' start-up step (slot 7): takes the calling thread as the GUI
// thread and installs the close question's asker (EkAskQuestion), once per
// process; its stop removes the asker again.
std::vector<EkStartupStep> EkDialogsStartupSteps();
