/*
 * Runs the colour editor as a modal window when the button is clicked. While it is open, each
 * editor change is copied into the button and posted; at the end the button gets the accepted
 * colour, or the starting one. openEditor_ is set only while the modal loop runs and links the two
 * methods.
 */
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"

#include <memory>

void EkColorSelectButton::OnClick(int32_t x, int32_t y) {
  EkButton::OnClick(x, y);
  if (openEditor_ != nullptr) return;  // a click reaching the button while its window is open
  const EkColor start = GetColor();

  struct Destroyer {
    void operator()(EkColorEditor* editor) const {
      editor->DestroyWindowTree();
      delete editor;
    }
  };
  std::unique_ptr<EkColorEditor, Destroyer> editor(
      new EkColorEditor(nullptr, id + "Editor", EkValueBinding<EkColor>(start)));
  EkAddOkCancelRow(editor.get(), false);
  editor->controlType = EkControlType::Window;
  editor->CreateAsWindow(this, EkTranslate("Select a color"), 1, {0, 0}, {1, 1}, 0);
  editor->SetCaptionType(2);
  editor->RealizeWindow();
  editor->SetColor(EkValueBinding<EkColor>(start), true);
  // Connected after SetColor, so filling in the starting colour does not reach OnEditorChanged.
  editor->OnChanged.Connect(this, &EkColorSelectButton::OnEditorChanged);
  openEditor_ = editor.get();
  const int32_t result = editor->ShowModal(kEkKeepOwner);
  openEditor_ = nullptr;
  // OnEditorChanged may already have written other colours into the button, so a result other than
  // Ok has to write start back.
  SetValue(EkValueBinding<EkColor>(result == EkModalValue::Ok ? editor->GetColor() : start));
  PostChanged();
}

void EkColorSelectButton::OnEditorChanged(EkOnNotifyParams&) {
  if (openEditor_ == nullptr) return;
  SetValue(EkValueBinding<EkColor>(openEditor_->GetColor()));
  PostChanged();
}
