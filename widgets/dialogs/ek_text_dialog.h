// The text prompt: a window with a prompt, an edit and OK (and optionally
// Cancel), and EkAskText, which runs one and hands back the edited text.
// Neither translates any text; both run on the GUI thread.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_char_filter.h"

class EkButton;
class EkEdit;
class EkStatic;

class EkEditTextDialog : public EkControl {
 public:
  // Shown as U+25CF for every character of a password.
  static constexpr char16_t kPasswordChar = u'\u25CF';

  // "EditDialog" (single line: the prompt fills the window above the editor,
  // whose text is all selected) or "EditDialogMultiLine" (the prompt above a
  // multi-line editor of at least 200 x 200, nothing selected). A quarter of
  // the work area wide, sized when first shown; an empty caption leaves the
  // window without a caption and unmovable, its title for the window manager
  // the owner's window's. A null filter keeps every
  // character. OK ("Ok", modal value 1) is the default button; Cancel
  // ("Cancel", 2) comes only withCancel. The editor has the focus.
  EkEditTextDialog(EkControl* owner, const EkContentHandle& prompt, const EkString& text, bool withCancel,
                   const EkString& caption, const EkCharFilter::Interface* filter, bool password, bool multiLine);

  EkStatic* info = nullptr;  // null for an empty prompt
  EkButton* okButton = nullptr;
  EkButton* cancelButton = nullptr;
  EkEdit* editor = nullptr;
};

// Runs a single-line text dialog; on OK (or Enter) text takes the edited text
// and the answer is true, otherwise text stays as it was.
bool EkAskText(const EkContentHandle& prompt, EkString& text, bool withCancel, EkControl* owner = nullptr,
               const EkString& caption = EkString(), const EkCharFilter::Interface* filter = nullptr,
               bool password = false);
