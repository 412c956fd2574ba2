/*
 * Builds a window around one text editor and, through EkAskText, runs it modally for a single-line
 * answer. The constructor creates the window first and then the prompt, the editor and the buttons
 * as its children. The buttons carry modal values, and the value that ends ShowModal decides
 * whether the edited text is copied back. The caller's string is written on Ok alone; any other
 * result leaves it as it was.
 */
#include "widgets/dialogs/ek_text_dialog.h"

#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_style.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"

#include <memory>

namespace {

constexpr int32_t kMultiLineEditorSize = 200;

// The handle is tested first, since an empty one has no content to ask.
bool IsEmptyContent(const EkContentHandle& content) { return content.IsEmpty() || content->IsEmpty(content); }

// A quarter of the work area's width in the units the window is created in:
// its style (the owner's, else its own) scales them to pixels (twice at 192 dpi).
int32_t QuarterOfTheWorkArea(EkControl* owner, EkStyle* style) {
  const EkRect work = EkControl::GetWorkArea(owner);
  // The edges are inclusive, hence the + 1: 0..1919 is 1920 wide and gives 480.
  const int64_t quarter = (int64_t{work.right} - work.left + 1) / 4;
  // Scaling 1000 yields the factor in thousandths. At double size it is 2000, so 480 pixels become
  // 240 units, which the window scales back to 480. A factor of 0 would divide by zero and leaves
  // the quarter unscaled.
  const int32_t scaled = style != nullptr ? style->ScaleX(1000) : 1000;
  return static_cast<int32_t>(scaled > 0 ? quarter * 1000 / scaled : quarter);
}

}  // namespace

EkEditTextDialog::EkEditTextDialog(EkControl* owner, const EkContentHandle& prompt, const EkString& text,
                                   bool withCancel, const EkString& caption, const EkCharFilter::Interface* filter,
                                   bool password, bool multiLine)
    : EkControl(nullptr, multiLine ? EkString("EditDialogMultiLine") : EkString("EditDialog")) {
  CreateAsWindow(owner, caption, 1, {0, 0},
                 {QuarterOfTheWorkArea(owner, owner != nullptr ? owner->GetStyle() : GetStyle()), 1}, 0);
  SetFlag(EkControlFlag::saveSubControlState, false);
  SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  SetFlag(EkControlFlag::initialSizeDone, false);
  if (caption.IsEmpty()) {
    // Without a caption there is nothing to drag the window by.
    SetCaptionType(0);
    SetFlag(EkControlFlag::movable, false);
    SetFlag(EkControlFlag::captionDragOnly, true);
    // The window manager and the task bar still name it, as its owner's
    // window is named.
    if (owner != nullptr && owner->window != nullptr) SetCaption(owner->window->GetCaption(), 0);
  }
  auto* row = new EkLayoutBottom(this);
  const bool hasPrompt = !IsEmptyContent(prompt);
  if (multiLine) {
    auto* column = new EkLayoutVertical(this);
    if (hasPrompt) {
      info = new EkStatic(this, "Info", prompt, false);
      info->layoutBorder = {5, 10};
      info->layoutRatio.height = 0;
      column->Add(info);
    }
    editor = new EkMultiLineEdit(this, "Editor", text);
    editor->minClientSize = {kMultiLineEditorSize, kMultiLineEditorSize};
    column->Add(editor);
  } else {
    if (hasPrompt) {
      info = new EkStatic(this, "Info", prompt, false);
      info->layoutBorder = {5, 10};
      SetClientControl(info);
    }
    editor = new EkEdit(this, "Editor", text);
    (new EkLayoutBottom(this))->Add(editor);
  }
  editor->layoutBorder = {5, 5};
  if (filter != nullptr) editor->SetCharFilter(*filter);
  if (password) editor->SetShowChar(kPasswordChar);
  // The largest int32_t serves as the end for a text of any length, so typing replaces the whole
  // text.
  if (!multiLine) editor->SetSelection(0, 2147483647);

  okButton = new EkButton(this, "Ok", EkContentHandle::FromStdIcon(EkStdIcon::Ok, 0));
  // EkButton::OnClick closes the window with this value, which ShowModal then returns to
  // EkAskText.
  okButton->modalValue = EkModalValue::Ok;
  okButton->MakeDefaultButton();
  row->Add(okButton);
  if (withCancel) {
    cancelButton = new EkButton(this, "Cancel", EkContentHandle::FromStdIcon(EkStdIcon::Cancel, 0));
    cancelButton->modalValue = EkModalValue::Cancel;
    row->Add(cancelButton);
  }
  editor->SetFocus();
}

bool EkAskText(const EkContentHandle& prompt, EkString& text, bool withCancel, EkControl* owner,
               const EkString& caption, const EkCharFilter::Interface* filter, bool password) {
  // Declared before the dialog and so destroyed after it, when the window is already gone.
  EkModalStateSaver saver;
  // Takes down the window tree before the object is deleted. As the deleter it runs on each way
  // out, also when ShowModal throws.
  struct Destroyer {
    void operator()(EkEditTextDialog* dialog) const {
      dialog->DestroyWindowTree();
      delete dialog;
    }
  };
  std::unique_ptr<EkEditTextDialog, Destroyer> dialog(
      new EkEditTextDialog(owner, prompt, text, withCancel, caption, filter, password, false));
  if (dialog->ShowModal(kEkKeepOwner) != EkModalValue::Ok) return false;
  // Read while the dialog still exists; the deleter destroys it on return.
  text = dialog->editor->GetText();
  return true;
}
