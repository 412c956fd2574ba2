/*
 * Keeps one colour in several forms that have to agree: the colour behind colorTarget, the
 * component values behind the sliders, and what the field and the hex text show. A change from any
 * of its parts is turned into one colour and given to SetColor, which stores it and lets ShowColor
 * bring the other forms in line. SetColor itself posts nothing; the handlers post the change event
 * afterwards. Hue and saturation live on in the components, because a grey or black cannot carry
 * them.
 */
#include "styleconfig/ek_color_editor.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "platform/ek_clipboard_system.h"
#include "presets/ek_preset_payload.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_field.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_value_controls.h"

namespace {

// EkColor lists blue first, so the low byte of the number leads: 0xFF0000 gives blue 0, green 0,
// red 255.
constexpr EkColor Opaque(uint32_t rrggbb) {
  return EkColor{static_cast<uint8_t>(rrggbb), static_cast<uint8_t>(rrggbb >> 8), static_cast<uint8_t>(rrggbb >> 16),
                 255};
}

uint8_t Byte(const EkValueInt& v) { return static_cast<uint8_t>(v.Get()); }

}  // namespace

const EkColor EkColorEditor::kPalette[16] = {
    Opaque(0x808080), Opaque(0xFF0000), Opaque(0xFFFF00), Opaque(0x00FF00), Opaque(0x00FFFF), Opaque(0x0000FF),
    Opaque(0xFF00FF), Opaque(0xFFFFFF), Opaque(0x000000), Opaque(0x800000), Opaque(0x808000), Opaque(0x008000),
    Opaque(0x008080), Opaque(0x000080), Opaque(0x800080), Opaque(0x404040),
};

EkColorEditor::EkColorEditor(EkControl* parentArg, const EkString& id, EkValueBinding<EkColor> color)
    : EkPanel(parentArg, id, false) {
  // The starting hue and saturation remain where the first colour has none: the default white sets
  // saturation to 0 and leaves hue at 255.
  for (EkValueInt* v : {&red, &green, &blue, &alpha, &hsv[0], &hsv[1], &hsv[2], &hsv[3]}) v->Set(255);
  EkApplyColorBinding(color, colorTarget, &ownColor);

  presets.typeName = "ekcolor";
  presets.target = this;
  presets.owner = this;
  presets.OnPresetLoaded.Connect(this, &EkColorEditor::OnPresetLoaded);
  SetFlag(EkControlFlag::tabStop, false);
  // LoadState ignores the saved colour while this flag is off, so whoever wants it restored has to
  // set the flag first.
  SetFlag(EkControlFlag::saveSubControlState, false);

  auto* copy = new EkCaptionButton("copy", EkContentHandle::FromStdIcon(EkStdIcon::ClipboardCopy, 0), false,
                                   EkValueRef<uint8_t>(uint8_t{0}));
  copy->SetHelpText(EkTranslate("<name><img icon=clipboardcopy> button</name> copies the color to the clipboard."));
  copy->OnItemClick.Connect(this, &EkColorEditor::OnCopyButton);
  AddCaptionButton(copy);
  auto* paste = new EkCaptionButton("paste", EkContentHandle::FromStdIcon(EkStdIcon::ClipboardPaste, 0), false,
                                    EkValueRef<uint8_t>(uint8_t{0}));
  paste->SetHelpText(EkTranslate("<name><img icon=clipboardpaste> button</name> takes a color from the clipboard."));
  paste->OnItemClick.Connect(this, &EkColorEditor::OnPasteButton);
  AddCaptionButton(paste);
  presets.CreatePresetButtons(this, true, false);

  // The palette sits in a row of its own above the field and the sliders,
  // so that its grid does not take the room the others need.
  auto* palette = new EkPanel(this, "palette", false);
  (new EkLayoutBottom(this))->Add(palette);
  auto* paletteGrid = new EkLayoutGrid(palette, 8, 0);
  for (const EkColor& c : kPalette) {
    // Each button holds its palette colour, which OnPaletteClick reads back from the sender; no id
    // is needed for that.
    auto* button = new EkColorButton(palette, EkString(), EkValueBinding<EkColor>(c));
    button->OnButtonClick.Connect(this, &EkColorEditor::OnPaletteClick);
    paletteGrid->Add(button);
  }

  // Made before the boxes below, as its stripComponent decides which of them starts checked.
  Field = new EkColorEditorField(this, "field");
  Field->OnChanged.Connect(this, &EkColorEditor::OnFieldChanged);
  (new EkLayoutLeft(this))->Add(Field);

  auto* grid = new EkLayoutGrid(this, 2, 0);
  static constexpr const char* kRgbaNames[4] = {"Red", "Green", "Blue", "Alpha"};
  EkValueInt* rgba[4] = {&red, &green, &blue, &alpha};
  // The tracker is given the component value itself, so GetColor can read the new number when the
  // change handler runs. Index 0 to 3 is red to alpha, 4 to 6 is hue to value; ShowColor refreshes
  // the trackers through the sliders array.
  auto addSlider = [&](int32_t index, const EkString& name, EkValueInt* value) {
    auto* tracker = new EkTracker(this, name, value, false);
    tracker->minClientSize.width = 64;
    tracker->SetFlag(EkControlFlag::useParentHelp, true);
    grid->Add(tracker);
    sliders[index] = tracker;
    return tracker;
  };
  // The label is translated, while the slider's id stays the English name in every language.
  for (int32_t i = 0; i < 4; ++i) {
    grid->Add(new EkStatic(this, EkString(), EkContentHandle::FromText(EkTranslate(kRgbaNames[i]))));
    addSlider(i, kRgbaNames[i], rgba[i])->OnChanged.Connect(this, &EkColorEditor::OnRgbaChanged);
  }
  static constexpr const char* kHsvNames[3] = {"Hue", "Saturation", "Value"};
  for (int32_t i = 0; i < 3; ++i) {
    const uint8_t checked = i == Field->stripComponent ? 1 : 0;
    auto* box = new EkCheckBox(this, EkString(), EkContentHandle::FromText(EkTranslate(kHsvNames[i])),
                               EkValueBinding<uint8_t>(checked));
    stripGroup.Add(box);
    stripBoxes[i] = box;
    box->OnChanged.Connect(this, &EkColorEditor::OnStripComponentChanged);
    grid->Add(box);
    addSlider(4 + i, kHsvNames[i], &hsv[i])->OnChanged.Connect(this, &EkColorEditor::OnHsvChanged);
  }

  HexEdit = new EkEdit(this, "hex", EkString());
  AddLabeledControl(EkContentHandle::FromText(EkTranslate("Hex")), HexEdit);
  HexEdit->OnEnter.Connect(this, &EkColorEditor::OnHexChanged);

  // The parts show the colour in use from the start.
  ShowColor(true);
}

// The group is emptied in the destructor body, ahead of the destruction of the members and then of
// the EkPanel base that the boxes have as parent.
EkColorEditor::~EkColorEditor() { stripGroup.Clear(); }

// Reads the components, not colorTarget: in a slider's handler they are already ahead of the
// stored colour. A change made directly to an outside variable shows here only after the next
// ShowColor.
EkColor EkColorEditor::GetColor() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return EkColor{Byte(blue), Byte(green), Byte(red), Byte(alpha)};
}

void EkColorEditor::SetColor(EkValueBinding<EkColor> color, bool updateField) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkApplyColorBinding(color, colorTarget, &ownColor);
  }
  // Runs even when the stored colour did not change, since the components, the field or the hex
  // text may still differ from it.
  ShowColor(updateField);
}

void EkColorEditor::ShowColor(bool updateField) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const EkColor c = *colorTarget;
  red.Set(c.r);
  green.Set(c.g);
  blue.Set(c.b);
  alpha.Set(c.a);
  uint8_t h, s, v;
  c.ToHSV(h, s, v);
  hsv[2].Set(v);
  // A component the colour cannot tell is left alone: hue and saturation at value 0, hue at
  // saturation 0. With hue 40 and saturation 200, setting the value slider to 0 stores black yet
  // leaves 40 and 200 in place for the next move.
  if (v != 0) {
    hsv[1].Set(s);
    if (s != 0) hsv[0].Set(h);
  }
  for (EkTracker* slider : sliders)
    if (slider != nullptr) slider->Refresh();
  if (updateField && Field != nullptr) {
    // These go in ahead of the field's SetColor, which skips hue and saturation in the same cases;
    // without them the field would keep its old bytes for a grey or black.
    Field->hue = Byte(hsv[0]);
    Field->saturation = Byte(hsv[1]);
    Field->value = Byte(hsv[2]);
    Field->SetColor(c);
  }
  if (HexEdit != nullptr) HexEdit->SetText(EkColor::ToHexText(c));
  Invalidate();
}

// ---- Handlers.

void EkColorEditor::OnRgbaChanged(EkOnNotifyParams&) {
  SetColor(EkValueBinding<EkColor>(GetColor()), true);
  PostChanged();
}

void EkColorEditor::OnHsvChanged(EkOnNotifyParams&) {
  {
    // One lock spans the read, the conversion and the store. GetColor and SetColor take it again
    // inside, shared and exclusive, so it must admit nesting in one thread.
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkColor c = GetColor();
    HsvToRgb(c, Byte(hsv[0]), Byte(hsv[1]), Byte(hsv[2]));
    SetColor(EkValueBinding<EkColor>(c), true);
  }
  PostChanged();
}

void EkColorEditor::OnPaletteClick(EkOnClickParams& params) {
  auto* button = dynamic_cast<EkColorButton*>(params.sender);
  if (button == nullptr) return;
  // The palette colours are opaque, so a click also sets alpha to 255.
  SetColor(EkValueBinding<EkColor>(button->GetColor()), true);
  PostChanged();
}

void EkColorEditor::OnHexChanged(EkOnNotifyParams&) {
  SetColor(EkValueBinding<EkColor>(EkColor::FromHexText(HexEdit->GetText())), true);
  PostChanged();
}

void EkColorEditor::OnFieldChanged(EkOnNotifyParams&) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // Stored before SetColor so that a hue picked on a grey, or a hue and saturation picked on
    // black, survive: ShowColor does not set them then.
    hsv[0].Set(Field->hue);
    hsv[1].Set(Field->saturation);
    hsv[2].Set(Field->value);
    EkColor c = Field->GetColor();
    // The field's colour comes with alpha 255 whatever the slider says, so the editor's alpha is
    // put back.
    c.a = Byte(alpha);
    // The field keeps its bytes: it is where the pointer is.
    SetColor(EkValueBinding<EkColor>(c), false);
  }
  PostChanged();
}

int32_t EkColorEditor::CheckedStripComponent() {
  for (int32_t i = 0; i < 3; ++i)
    if (stripBoxes[i] != nullptr && stripBoxes[i] == stripGroup.current) return i;
  return 0;
}

void EkColorEditor::OnStripComponentChanged(EkOnNotifyParams&) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Only the view changes, not the colour, so no change event is posted.
  Field->SetStripComponent(CheckedStripComponent());
}

void EkColorEditor::OnCopyButton(EkOnItemParams<EkCaptionButton*>&) { CopyToClipboard(); }
void EkColorEditor::OnPasteButton(EkOnItemParams<EkCaptionButton*>&) { PasteFromClipboard(); }
// LoadPreset sets the colour without posting; the event goes out here.
void EkColorEditor::OnPresetLoaded(EkOnNotifyParams&) { PostChanged(); }

// ---- Clipboard.

void EkColorEditor::CopyToClipboard() {
  try {
    const uint32_t format = EkClipboard::RegisterFormat(kClipboardFormat);
    EkXmlItem element(nullptr, "EkColor");
    element.SetText(EkColor::ToHexText(GetColor()));
    element.SaveToClipboard(format);
  } catch (const EkException&) {
    // Nothing is copied; the user sees the clipboard unchanged.
  }
}

void EkColorEditor::PasteFromClipboard() {
  // Filled inside the try block, so a failed read returns before SetColor and posts nothing.
  EkColor color;
  try {
    const uint32_t format = EkClipboard::RegisterFormat(kClipboardFormat);
    EkXmlItem document(nullptr, "");
    document.LoadFromClipboard(format);
    color = EkColor::FromHexText(document.GetText());
  } catch (const EkException&) {
    return;  // no colour there, or broken data: the colour stays
  }
  SetColor(EkValueBinding<EkColor>(color), true);
  PostChanged();
}

// ---- Size, painting, XML and state.

void EkColorEditor::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkStyle* s = GetStyle();
  width = s != nullptr ? s->ScaleX(32) : 32;
  height = s != nullptr ? s->ScaleY(32) : 32;
}

void EkColorEditor::Paint(EkDrawer* drawer) {
  const EkRect r = GetContentRect();
  const EkColor c = GetColor();
  drawer->FillRectangle(r.left, r.top, r.right, r.bottom, c, EkColorOp::Alphablend);
}

void EkColorEditor::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  if (element.HasAttribute("color"))
    SetColor(EkValueBinding<EkColor>(EkColor::FromHexText(element.GetCachedAttribute())), true);
}

bool EkColorEditor::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::SaveState(item);
  // Written whatever the state of saveSubControlState; LoadState alone decides whether it is used.
  item.SetAttribute("color", EkColor::ToHexText(GetColor()));
  return true;
}

void EkColorEditor::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  if (!GetFlag(EkControlFlag::saveSubControlState)) return;
  SetColor(EkValueBinding<EkColor>(EkColor::FromHexText(item.GetAttribute("color", EkColor::ToHexText(GetColor())))),
           true);
  // Taken after EkControl::LoadState, so the field follows the box that is checked once the base
  // class has loaded.
  Field->SetStripComponent(CheckedStripComponent());
}

// ---- Presets.

bool EkColorEditor::SavePreset(EkXmlItem& preset) {
  EkPresetPayload::WriteColor(preset, GetColor());
  return true;
}

bool EkColorEditor::LoadPreset(EkXmlItem& preset) {
  SetColor(EkValueBinding<EkColor>(EkPresetPayload::ReadColor(preset)), true);
  return true;
}

bool EkColorEditor::MakePresetIcon(EkXmlItem& preset, EkContentHandle& content, EkControl* control) {
  // The style comes from the control that will show the icon, or from the editor when none is
  // given.
  return EkPresetPayload::MakeColorIcon(preset, content, control != nullptr ? control->GetStyle() : GetStyle());
}

// ---- The OK/Cancel row.

EkButtonRow EkAddOkCancelRow(EkControl* window, bool noDefaultButtons) {
  EkButtonRow row;
  // A new layout lands at the end of window->layouts, which is why the last entry is then taken
  // out and put back at 0. Nothing may add a layout in between, or the wrong one would be removed.
  auto* layout = new EkLayoutBottom(window);
  layout->layoutSpace = 3;
  // Put first, so the row keeps the window's bottom whatever comes after.
  window->layouts.RemoveAt(window->layouts.Count() - 1, true);
  window->layouts.InsertAt(0, layout);
  row.layout = layout;
  row.first = new EkButton(window, "buttonok", EkContentHandle::FromStdIcon(EkStdIcon::Ok, 0));
  row.first->modalValue = EkModalValue::Ok;
  row.second = new EkButton(window, "buttoncancel", EkContentHandle::FromStdIcon(EkStdIcon::Cancel, 0));
  row.second->modalValue = EkModalValue::Cancel;
  layout->Add(row.first);
  layout->Add(row.second);
  if (!noDefaultButtons) {
    row.first->MakeDefaultButton();
    row.second->MakeDefaultButton();
  }
  return row;
}
