// Colour buttons: EkColorButton shows a colour of its own or an outside
// colour variable (widgets/ek_binding.h rules; the variable must outlive the
// button); EkColorSelectButton opens the modal "Select a color" window on a
// click, previews the edited colour live and keeps it only after OK.
//
// Control-tree XML: <colorselectbutton color="RRGGBB[AA]"/>. Saved state: "color".
#pragma once

#include "core/ek_color.h"
#include "widgets/ek_binding.h"
#include "widgets/ek_button.h"

#include <cstdint>

class EkColorEditor;

// EkApplyBinding for colours (widgets/ek_binding.h), compared byte by byte;
// true when the storage or the colour changed.
bool EkApplyColorBinding(EkValueBinding<EkColor>& binding, EkColor*& current, EkColor* own);

class EkColorButton : public EkButton {
 public:
  EkColorButton(EkControl* parent, const EkString& id, EkValueBinding<EkColor> color = {});

  EkColor GetColor();
  // Binds, copies or returns to the own colour; a change redraws.
  void SetValue(EkValueBinding<EkColor> color);

  // ScaleX(32) x ScaleY(16).
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // The content rectangle less 4 framed in "shape", filled 1 pixel in with
  // the colour's red, green and blue at the frame's alpha.
  void Paint(EkDrawer* drawer) override;
  // The button attributes, then "color" (copied).
  void LoadFromXml(EkXmlItem& element) override;
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  EkColor ownColor{0, 0, 0, 0};
  EkColor* colorTarget = &ownColor;
};

class EkColorSelectButton : public EkColorButton {
 public:
  using EkColorButton::EkColorButton;

  // The click, then the modal window "Select a color": the button follows the
  // edited colour live, keeps it after OK and takes its starting colour back
  // otherwise; the change is posted either way (ek_color_select_button.cpp).
  void OnClick(int32_t x, int32_t y) override;

 private:
  void OnEditorChanged(EkOnNotifyParams& params);
  EkColorEditor* openEditor_ = nullptr;
};
