/*
 * Shapes a waveform through four sliders, a shape menu and three modal windows, and draws the
 * result as one cycle. Edits flow from a slider into its value object, through OnValueChanged into
 * the generator returned by Edited(), then through Recompute to the waveform, the face and the
 * change event. Loading runs the other way: Refresh copies the generator into the value objects
 * and sliders. The value objects and the generator hold the same four numbers and must stay in
 * step, because OnValueChanged copies all four whichever control was touched. The modal windows
 * edit the generator's own fields in place and report through the same handler.
 */
#include "editors/ek_signal_generator_editor.h"

#include "controls/ek_content.h"
#include "controls/ek_help.h"
#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_color.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_signal_generator_advanced.h"
#include "editors/ek_signal_shapes.h"
#include "editors/ek_step_sequencer.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"
#include "widgets/menus/ek_menu.h"

#include <algorithm>
#include <cmath>

namespace {

// An opaque colour takes the factor as its alpha: (255 + 1) * 80 / 256 = 80. A half-transparent
// one scales along: (127 + 1) * 80 / 256 = 40. The factor must stay below 257 for the result to
// fit a byte.
uint8_t ScaledAlpha(uint8_t alpha, int32_t factor) { return static_cast<uint8_t>(((alpha + 1) * factor) / 256); }

}  // namespace

EkString EkValueSignalShapeStep::ToDisplayText() const { return EkValueSignalGeneratorShape::FormatValue(Get()); }

// Formats the value at position x, not the current one, through the same FormatValue as
// ToDisplayText, so a position and a set value read alike.
EkValueContent EkValueSignalShapeStep::GetContentForNormalized(double x) const {
  return MakeContent(EkValueSignalGeneratorShape::FormatValue(ValueAt(x)));
}

namespace {

// The main shape's tracker: a right click offers the shapes (through the
// tracker's right-click event) instead of resetting the shape to its default.
class ShapeTracker : public EkTracker {
 public:
  using EkTracker::EkTracker;
  // The plain right press is answered with 1 here, so the base tracker never sees it. With Ctrl
  // held the press goes to the base as usual.
  int32_t OnEvent(const EkSystemEvent& event) override {
    if (event.type == EkSystemEvent::RightDown && (event.modifiers & EkSystemEvent::CtrlKey) == 0) return 1;
    // The release counts as a click only if the press was noted on this control and the CtrlDrag
    // option is off; otherwise the base handles it.
    if (event.type == EkSystemEvent::RightUp && GetFlag(EkControlFlag::rightPressed) && (Options() & CtrlDrag) == 0)
      return ConsumeRelease(event);
    return EkTracker::OnEvent(event);
  }
  // A name longer than the track ends in an ellipsis.
  void Refresh() override {
    // The base call comes first so that shortening works on its refreshed content and not on a
    // name cut by an earlier call. A slider that has grown wider can then show more of the name
    // again.
    EkTracker::Refresh();
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkMeasuringDrawer measuring(this);
    EkDrawer* drawer = measuring.Get();
    EkSynchronizerLocker own(contentLock);
    if (drawer == nullptr || content.IsEmpty()) return;
    EkFont* font = drawer->GetFont(content->fontIndex >= 0 ? content->fontIndex : GetFontIndex());
    if (font == nullptr) return;
    int32_t bx = 0, by = 0;
    content->GetBorders(drawer, bx, by);
    // The rectangle's right edge is inclusive, hence the + 1. Edges 10 and 109 with a border of 4
    // leave 100 - 8 = 92 pixels for the text.
    const int32_t room = clientRect.right - clientRect.left + 1 - 2 * bx;
    const EkString text = content->GetText(content);
    if (room <= 0 || font->GetTextExtent(text).width <= room) return;
    const EkString ellipsis("...");
    // Drops one character at a time until the rest plus the ellipsis fits. At n = 0 the loop ends
    // whatever the width, leaving the ellipsis alone.
    int32_t n = text.Length();
    while (n > 0 && font->GetTextExtent(text.Mid(0, n) + ellipsis).width > room) --n;
    // The content handle may be shared, so it gets its own copy before the text changes; otherwise
    // other holders would show the shortened name.
    content.MakeUnique();
    content->SetText(text.Mid(0, n) + ellipsis);
  }
  // The name shortens to fit, so it asks for no width of its own.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override {
    EkTracker::GetContentMinimalSize(width, height);
    width = 0;
  }
};

}  // namespace

// Target is settled before anything else because Edited() dereferences it, and the first use
// follows a few lines below. The value objects are filled before the trackers are built on them.
EkSignalGeneratorEditor::EkSignalGeneratorEditor(EkControl* parent, const EkString& name, EkSignalGenerator& source,
                                                 bool wideLayout)
    : EkControl(parent, name),
      ShapeValue(EkValueDoubleRef(EkSignalShapes::Sine), 0.01, 0.0, 15.0),
      EnvelopeDepthValue(EkValueDoubleRef(0.0), 0.0, 1.0),
      StepDepthValue(EkValueDoubleRef(0.0), 0.0, 1.0),
      SmoothnessValue(EkValueDoubleRef(0.0), 0.0, 1.0) {
  Generator.CopyOnBind = source.CopyOnBind;
  if (source.Target != nullptr && source.Target != &source) {
    Generator.Target = source.Target;
  } else {
    if (source.CopyOnBind) Generator.CopyFrom(source);
    Generator.Target = &Generator;
  }
  controlType = kEkControlTypeDefault;
  EkSignalGenerator& g = Edited();
  ShapeValue.Set(g.Shape);
  OnClick.Connect(this, &EkSignalGeneratorEditor::ShowShapeMenu);
  OnRightClick.Connect(this, &EkSignalGeneratorEditor::ShowShapeMenu);

  container = new EkContainer(this, "SignalEditorContainer", false);
  (new EkLayoutTop(this))->Add(container);
  auto* right = new EkLayoutRight(container);
  // Counting a label as one cell, the rows fill the grid exactly. Three columns hold label, slider
  // and button, or label and a slider spanning two. Five columns hold label and slider, then
  // label, slider and button. The narrow layout therefore puts Smoothness last with span 2, while
  // the wide one puts it before the step row; changing the order or a span shifts the cells that
  // follow.
  grid = new EkLayoutGrid(container, wideLayout ? 5 : 3, 0);

  const int32_t span = wideLayout ? 1 : 2;
  EnvelopeDepthValue.Set(g.EnvelopeDepth);
  StepDepthValue.Set(g.StepDepth);
  SmoothnessValue.Set(g.Smoothness);
  ShapeSlider = AddRow("Main shape", new ShapeTracker(container, "Shape", &ShapeValue, false), span);
  ShapeSlider->OnRightClick.Connect(this, &EkSignalGeneratorEditor::ShowShapeMenu);
  // The shape slider jumps to the press and has no value button.
  ShapeSlider->Options() &= static_cast<uint8_t>(~EkTracker::ValueEntry);
  EnvelopeDepthSlider = AddRow("Custom shape", "EnvelopeDepth", &EnvelopeDepthValue, 1);
  customShapeButton = AddEditButton();
  if (wideLayout) {
    SmoothnessSlider = AddRow("Smoothness", "Smoothness", &SmoothnessValue, 1);
    StepDepthSlider = AddRow("Step sequencer", "StepDepth", &StepDepthValue, 1);
    stepsButton = AddEditButton();
  } else {
    StepDepthSlider = AddRow("Step sequencer", "StepDepth", &StepDepthValue, 1);
    stepsButton = AddEditButton();
    SmoothnessSlider = AddRow("Smoothness", "Smoothness", &SmoothnessValue, 2);
  }
  customShapeButton->OnButtonClick.Connect(this, &EkSignalGeneratorEditor::EditCustomShape);
  stepsButton->OnButtonClick.Connect(this, &EkSignalGeneratorEditor::EditSteps);

  advancedButton = new EkButton(container, "Advanced", EkContentHandle::FromText(EkTranslate("Advanced")));
  advancedButton->OnButtonClick.Connect(this, &EkSignalGeneratorEditor::ShowAdvanced);
  right->Add(advancedButton);
}

// ShapeMenu is null until the first click, which delete accepts. A menu not owned is left to its
// owner.
EkSignalGeneratorEditor::~EkSignalGeneratorEditor() {
  if (OwnsShapeMenu) delete ShapeMenu;
}

// Makes a plain tracker for the value and leaves the rest to the other overload, which the main
// shape calls directly with its ShapeTracker.
EkTracker* EkSignalGeneratorEditor::AddRow(const char* label, const char* name, EkValue* value, int32_t span) {
  return AddRow(label, new EkTracker(container, name, value, false), span);
}

// All rows report to the same handler, which does not look at the sender. A new slider added here
// also needs its line in OnValueChanged and in Refresh, or its value never reaches the generator
// or the screen.
EkTracker* EkSignalGeneratorEditor::AddRow(const char* label, EkTracker* slider, int32_t span) {
  container->AddLabeledControl(EkContentHandle::FromText(EkTranslate(label), 8), slider);
  if (span > 1) grid->SetColumnSpan(slider, span, true);
  slider->OnChanged.Connect(this, &EkSignalGeneratorEditor::OnValueChanged);
  return slider;
}

// Both edit buttons carry the same name and text, so the returned pointer is what tells them apart
// when the click handlers are connected.
EkButton* EkSignalGeneratorEditor::AddEditButton() {
  auto* button = new EkButton(container, "edit", EkContentHandle::FromText(EkTranslate("Edit")));
  button->layoutRatio.width = 0;
  grid->Add(button);
  return button;
}

// Compute runs before Invalidate so that the repaint finds the new samples. Callers pass false
// when they bring the display up to date without announcing an edit.
void EkSignalGeneratorEditor::Recompute(bool notify) {
  Edited().Compute();
  Invalidate();
  if (notify) PostChanged();
}

// The reverse of OnValueChanged: the generator is the source here. It ends without posting a
// change, so loading a state does not count as a user's edit.
void EkSignalGeneratorEditor::Refresh() {
  EkSignalGenerator& g = Edited();
  ShapeValue.Set(g.Shape);
  EnvelopeDepthValue.Set(g.EnvelopeDepth);
  StepDepthValue.Set(g.StepDepth);
  SmoothnessValue.Set(g.Smoothness);
  for (EkTracker* slider : {ShapeSlider, EnvelopeDepthSlider, StepDepthSlider, SmoothnessSlider}) {
    slider->Refresh();
    slider->Invalidate();
  }
  Recompute(false);
}

// The modal windows' change events arrive here too. They alter other fields of the generator, and
// the four assignments then rewrite what the sliders already show. If a value object lagged behind
// the generator, an edit in such a window would overwrite the newer number.
void EkSignalGeneratorEditor::OnValueChanged(EkOnNotifyParams&) {
  EkSignalGenerator& g = Edited();
  g.Shape = ShapeValue.Get();
  g.EnvelopeDepth = EnvelopeDepthValue.Get();
  g.StepDepth = StepDepthValue.Get();
  g.Smoothness = SmoothnessValue.Get();
  Recompute(true);
}

void EkSignalGeneratorEditor::ShowShapeMenu(EkOnClickParams&) {
  // A menu that is not owned is only forgotten. The pointer is cleared before the new menu is
  // built, so it never refers to a deleted one.
  if (OwnsShapeMenu) delete ShapeMenu;
  ShapeMenu = nullptr;
  auto* menu = new EkMenu(this, "SignalTypeMenu");
  menu->columnCount = 2;
  for (int32_t i = 0; i < EkSignalShapes::Count; ++i) {
    // The item carries the shape's index as its value; OnShapeItemChosen reads it back, so the
    // visible text plays no part in the choice.
    auto* item = new EkMenuItem(EkContentHandle::FromText(EkSignalShapes::Names[i], 8), i);
    item->OnChosen.Connect(this, &EkSignalGeneratorEditor::OnShapeItemChosen);
    menu->AddItem(item);
  }
  ShapeMenu = menu;
  OwnsShapeMenu = true;
  menu->Show(this);
}

void EkSignalGeneratorEditor::OnShapeItemChosen(EkOnNotifyParams& params) {
  if (auto* item = dynamic_cast<EkMenuItem*>(params.sender)) OnShapeSelected(item->Value);
}

// Writes the index to both the value object and the generator. With only the generator set, the
// next slider move would bring the old shape back through OnValueChanged.
void EkSignalGeneratorEditor::OnShapeSelected(int32_t shape) {
  if (shape < 0) return;
  ShapeValue.Set(shape);
  ShapeSlider->Refresh();
  ShapeSlider->Invalidate();
  Edited().Shape = shape;
  Recompute(true);
}

void EkSignalGeneratorEditor::EditCustomShape(EkOnClickParams&) {
  EkSignalGenerator& g = Edited();
  {
    // The envelope window works on g.CustomShape itself, so each change it reports can be computed
    // at once. The inner braces destroy the window before the final Recompute.
    EkEnvelopeEditor window("signalenvelopeeditor", EkTranslate("Edit signal shape"), &g.CustomShape);
    window.OnChanged.Connect(this, &EkSignalGeneratorEditor::OnValueChanged);
    window.ShowModal(this);
  }
  // Also after Cancel: the live preview computed edits that Cancel has just undone.
  Recompute(false);
}

void EkSignalGeneratorEditor::EditSteps(EkOnClickParams&) {
  EkSignalGenerator& g = Edited();
  {
    // The window receives the addresses of the count and the steps, writes straight into them and
    // restores them itself when it is not closed with OK.
    EkStepSequencerEditor window("StepSequencerEditor", EkTranslate("Step sequencer"), &g.StepCount, g.Steps);
    window.OnChanged.Connect(this, &EkSignalGeneratorEditor::OnValueChanged);
    window.ShowModal(this);
  }
  // Also after Cancel: the live preview computed edits that Cancel has just undone.
  Recompute(false);
}

void EkSignalGeneratorEditor::ShowAdvanced(EkOnClickParams&) {
  EkSignalGenerator& g = Edited();
  // The advanced window keeps no copy of its own, so the copy must be taken before it opens. Any
  // result other than 1 puts it back, and only after the window and its envelope editors are gone.
  EkSignalOperations saved(g.Operations);
  int32_t result;
  {
    EkSignalGeneratorEditorAdvanced window(&g);
    window.OnChanged.Connect(this, &EkSignalGeneratorEditor::OnValueChanged);
    result = window.ShowModal(this);
  }
  if (result != 1) g.Operations.Assign(saved);
  // Also after OK: the last edit's change may have died unprocessed with the window.
  Recompute(false);
}

void EkSignalGeneratorEditor::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  if (!element.HasAttribute("type")) return;
  // GetCachedAttribute takes no name: it returns what the HasAttribute call just found, so no
  // other attribute lookup may come between the two.
  const EkString type = element.GetCachedAttribute();
  for (int32_t i = 0; i < EkSignalShapes::Count; ++i) {
    if (type.EqualsNoCase(EkString(EkSignalShapes::Names[i]))) {
      // Refresh carries the new shape into the slider and recomputes. Without a "type" attribute
      // the shape stays as it was.
      Edited().Shape = i;
      Refresh();
      return;
    }
  }
  throw EkException(EkFormat(EkTranslate("Unknown signal shape ({0})."), type));
}

void EkSignalGeneratorEditor::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkStyle* s = GetStyle();
  width = 1;
  height = s != nullptr ? s->ScaleY(92) : 92;
}

void EkSignalGeneratorEditor::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t L = frameRect.left + 1, T = frameRect.top + 1, R = frameRect.right - 1, B = frameRect.bottom - 1;
  const EkColor c = drawer->GetColor(EkStdColor::Shape);
  EkColor axis = c, bar = c, curve = c;
  axis.a = ScaledAlpha(c.a, 80);
  bar.a = ScaledAlpha(c.a, 100);
  curve.a = ScaledAlpha(c.a, 200);
  const int32_t op = EkColorOp::Alphablend;
  const int32_t mid = (T + B) / 2;
  // The axis is drawn before the size check, so a face too small for a curve still shows its
  // middle line.
  drawer->MoveTo(L + 4, mid);
  drawer->LineTo(R - 4, mid, axis, op);
  // w is the number of columns from L + 4 to R - 4, and a is half the usable height. With L = 1
  // and R = 208, w is 200, and the last column lies at 199/200 of the cycle.
  const int32_t w = R - L - 7, a = (B - T - 7) / 2;
  if (w <= 0 || a <= 0) return;

  EkSignalGenerator& g = Edited();
  // Held until the last column is drawn, so code that takes this lock to change the samples cannot
  // do so halfway through the curve.
  EkSynchronizerLocker locked(g.Lock);
  const float* t = g.Waveform;
  // Maps -1..1 upwards from the bottom margin. With B = 92 and a = 42, the value 1 lands on 4, 0
  // on 46 and -1 on 88.
  auto yOf = [&](double v) { return (B - 4) - (a + v * a); };
  drawer->MoveToF(L + 4, yOf(t[0]));
  for (int32_t x = L + 4; x <= R - 4; ++x) {
    // The phase stays below 1, so i + 1 reaches the guard sample at most.
    const double p = static_cast<double>(x - L - 4) / w * EkSignalGenerator::Length;
    const double whole = std::floor(p);
    const int32_t i = static_cast<int32_t>(whole) % EkSignalGenerator::Length;
    const double f = p - whole;
    // Blends two neighbouring samples: at p = 10.25 the result is 0.75 of sample 10 and 0.25 of
    // sample 11.
    double v = t[i] * (1 - f) + t[i + 1] * f;
    // A NaN or infinity must be replaced before the cast below, because converting such a number
    // to an integer is undefined.
    if (!std::isfinite(v)) v = 0;
    const double y = yOf(v);
    const int32_t yr = static_cast<int32_t>(std::floor(y + 0.5));
    // The bar runs between the axis and the curve on either side of the axis, hence min and max.
    // It needs whole pixels, while the curve itself keeps the fraction.
    drawer->FillRectangle(x, std::min(mid, yr), x, std::max(mid, yr), bar, op);
    drawer->LineToF(x, y, curve, op);
  }
}

bool EkSignalGeneratorEditor::SaveState(EkXmlItem& item) {
  EkControl::SaveState(item);
  // Saves the generator being edited, which may be the source's target and not this control's own
  // Generator.
  Edited().SaveValue(*item.GetOrAddSubItem("value"));
  return true;
}

void EkSignalGeneratorEditor::LoadState(EkXmlItem& item) {
  EkControl::LoadState(item);
  // A missing "value" child is created empty, and LoadValue then applies its defaults. If
  // LoadValue throws, Refresh is skipped and the sliders still match the unchanged generator.
  Edited().LoadValue(*item.GetOrAddSubItem("value"));
  Refresh();
}

void EkSignalGeneratorEditor::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreTypeHelp(
      item, "Signal-generator editor",
      "Signal-generator is an incredible way to select a custom shape. It has several predefined signal shapes you "
      "can select directly by clicking on it and selecting requested shape in menu displayed afterwards. Or you can "
      "use the main shape tracker to select a combination of adjacent signals what provides you inexhaustible number "
      "of resulting shapes. Then you can use the custom shapes to combine selected signal with anything you can draw "
      "using envelopes. You can also combine the results with a fully featured step sequencer. Smoothing may "
      "diminish abrupt edges generate from the step sequencer for example. Finally you can use advanced features to "
      "perform more complicated transformations, add harmonics and much more.",
      {});
}
