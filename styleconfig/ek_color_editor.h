// The colour editor: a panel that edits one colour (its own or an outside
// variable that must outlive it) through the hue/saturation/value field,
// sliders for red, green, blue, alpha, hue, saturation and value, the
// hexadecimal text "hex" (read on Enter), a palette of 16 colours, copy and
// paste through the clipboard format "Vorlandt Color" and colour presets
// (type "ekcolor"). Every change made through its parts posts its change
// event.
//
// Clipboard data: UTF-8 XML, one element "EkColor" whose text is RRGGBBAA;
// paste reads the root's text whatever its name, and a clipboard without the
// format or with broken data leaves the colour.
//
// Control-tree XML: <coloreditor color="RRGGBB[AA]"/>. Saved state: "color",
// read back only with "savesubcontrolstate".
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "presets/ek_preset_manager.h"
#include "values/ek_value_number.h"
#include "widgets/ek_binding.h"
#include "widgets/ek_button.h"

#include <cstdint>

class EkColorEditorField;
class EkEdit;
class EkTracker;

class EkColorEditor : public EkPanel {
 public:
  static constexpr const char* kClipboardFormat = "Vorlandt Color";
  static const EkColor kPalette[16];

  EkColorEditor(EkControl* parent, const EkString& id, EkValueBinding<EkColor> color = {});
  ~EkColorEditor() override;

  // The four component values as a colour.
  EkColor GetColor();
  // Binds, copies or returns to the own colour; the components, sliders,
  // hex text (and with updateField the field) follow; redraws.
  void SetColor(EkValueBinding<EkColor> color, bool updateField);

  // The "copy" and "paste" caption buttons; failures change nothing.
  void CopyToClipboard();
  void PasteFromClipboard();

  // ScaleX(32) x ScaleY(32).
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // The current colour behind the children.
  void Paint(EkDrawer* drawer) override;
  void LoadFromXml(EkXmlItem& element) override;
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  // The preset kind "ekcolor".
  bool SavePreset(EkXmlItem& preset);
  bool LoadPreset(EkXmlItem& preset);
  bool MakePresetIcon(EkXmlItem& preset, EkContentHandle& content, EkControl* control);

  EkValueInt red{EkValueRef<int>(128), 0, 255};
  EkValueInt green{EkValueRef<int>(128), 0, 255};
  EkValueInt blue{EkValueRef<int>(128), 0, 255};
  EkValueInt alpha{EkValueRef<int>(128), 0, 255};
  EkValueInt hsv[4]{{EkValueRef<int>(128), 0, 255},
                    {EkValueRef<int>(128), 0, 255},
                    {EkValueRef<int>(128), 0, 255},
                    {EkValueRef<int>(128), 0, 255}};  // hue, saturation, value; the last unused
  EkColor ownColor{0xFF, 0xFF, 0xFF, 0xFF};
  EkColor* colorTarget = &ownColor;

  EkColorEditorField* Field = nullptr;  // "field"
  EkButtonGroup stripGroup;
  EkCheckBox* stripBoxes[3] = {};
  EkTracker* sliders[7] = {};
  EkEdit* HexEdit = nullptr;  // "hex"
  EkPresetManagerT<EkColorEditor> presets;

 private:
  void OnRgbaChanged(EkOnNotifyParams& params);
  void OnHsvChanged(EkOnNotifyParams& params);
  void OnPaletteClick(EkOnClickParams& params);
  void OnHexChanged(EkOnNotifyParams& params);
  void OnFieldChanged(EkOnNotifyParams& params);
  void OnStripComponentChanged(EkOnNotifyParams& params);
  void OnCopyButton(EkOnItemParams<EkCaptionButton*>& params);
  void OnPasteButton(EkOnItemParams<EkCaptionButton*>& params);
  void OnPresetLoaded(EkOnNotifyParams& params);
  // The components from the colour in use (value always, saturation when
  // the value is not 0, hue when the saturation is not 0), then the rest.
  void ShowColor(bool updateField);
  // The strip component of the checked box (0 without one).
  int32_t CheckedStripComponent();
};

// A bottom layout (spacing 3) put before the window's other layouts, with
// "buttonok" (modal value 1) and "buttoncancel" (2), both default buttons
// unless noDefaultButtons. Gives the row.
EkButtonRow EkAddOkCancelRow(EkControl* window, bool noDefaultButtons);
