/*
 * Builds a settings window whose controls work directly on the operations of one signal generator,
 * without a copy in between. Sliders, envelope editors and enable buttons hold pointers into that
 * generator, so it has to outlive the window, and an edit reaches it without waiting for the
 * button row. Each change is then passed on as the window's own notification; nothing here calls
 * Compute. Before the window is shown, both envelope editors are widened so that their captions
 * fit.
 */
#include "editors/ek_signal_generator_advanced.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_signal_generator.h"
#include "platform/ek_font.h"
#include "raster/ek_style.h"
#include "values/ek_value_units.h"
#include "widgets/ek_value_controls.h"

#include <algorithm>

namespace {

constexpr int32_t kCaptionButtonGap = 4;  // beside each caption button
constexpr int32_t kTitleGap = 40;         // the title's borders and its gap to the buttons

// A slider that owns its value over a field of the operations.
template <class Value>
EkTracker* FieldSlider(EkControl* parent, const EkString& name, double& field, double minimum) {
  // The value keeps the address of the field, so the reference passed in must name the member
  // itself and not a temporary. The range runs from minimum to 1, and the default of 0 is the
  // setting at which Compute leaves the operation out.
  auto* value = new Value(EkValueDoubleRef(&field), minimum, 1.0);
  value->SetDefault(0.0);
  return new EkTracker(parent, name, value, true);
}

}  // namespace

EkSignalGeneratorEditorAdvanced::EkSignalGeneratorEditorAdvanced(EkSignalGenerator* generator)
    : EkWindow(nullptr, "AdvancedShapeEditor", EkTranslate("Advanced settings"), 1), Data(generator) {
  minClientSize.width = 300;
  SetFlag(EkControlFlag::saveSubControlState, false);
  Buttons = EkOkCancelButtonRow::Create(this, true);
  EkSignalOperations& ops = Data->Operations;

  auto* container = new EkContainer(this, "Container", false);
  (new EkLayoutTop(this))->Add(container);

  EkControl* shape =
      AddPanel(container, "Shape", "<name>Shape panel</name> contains paramters modifying shape of the signal.");
  // The third member is a reference, so each slider is bound to the generator's field and not to a
  // copy in this local table. Only the label is translated; the name identifies the control and
  // stays the same in every language.
  struct Row {
    const char* label;
    const char* name;
    double& field;
  } rows[] = {{"Skew", "Skew", ops.Skew}, {"Full skew", "FullSkew", ops.FullSkew}, {"Halve", "Halve", ops.Halve}};
  for (const Row& row : rows) {
    EkTracker* slider = FieldSlider<EkValuePercents>(shape, row.name, row.field, -1.0);
    shape->AddLabeledControl(EkContentHandle::FromText(EkTranslate(row.label)), slider);
    slider->OnChanged.Connect(this, &EkSignalGeneratorEditorAdvanced::Forward);
  }

  EkControl* harmonics = AddPanel(
      container, "Harmonics", "<name>Harmonics panel</name> lets you add separate harmonics of the original signal.");
  auto* grid = new EkLayoutGrid(harmonics, 3, 0);
  // k is the harmonic's number and the arrays start at harmonic 2, so harmonic 8 uses index 6.
  // Each pass supplies a label, an amplitude slider and a phase slider, in that order.
  for (int32_t k = 2; k <= 8; ++k) {
    const EkString number = EkString::FromInt32(k);
    EkTracker* amplitude = FieldSlider<EkValuePercents>(harmonics, number, ops.HarmonicAmplitudes[k - 2], -1.0);
    harmonics->AddLabeledControl(EkContentHandle::FromText(number), amplitude);
    // The field holds cycles from 0 to 1, not degrees: 0.25 is a quarter of a cycle, which Compute
    // turns into an offset of 2048 samples.
    EkTracker* phase =
        FieldSlider<EkValueDegreesFrom01>(harmonics, number + EkString("phase"), ops.HarmonicPhases[k - 2], 0.0);
    grid->Add(phase);
    amplitude->OnChanged.Connect(this, &EkSignalGeneratorEditorAdvanced::Forward);
    phase->OnChanged.Connect(this, &EkSignalGeneratorEditorAdvanced::Forward);
  }

  auto* transforms = new EkLayoutHorizontal(this);
  TransformEditor = AddTransformEditor(
      transforms, "Transform", &ops.Transform, "Shape transformation",
      "<name>Shape transformation graph</name> lets you perform arbitrary modification on the graph shape. Y axis "
      "represents position in the source signal attached to position in the target signal.",
      &ops.TransformEnable);
  AmplitudeTransformEditor = AddTransformEditor(
      transforms, "AmplitudeTransform", &ops.AmplitudeTransform, "Amplitude transformation",
      "<name>Amplitude transformation graph</name> lets you perform arbitrary modification on the graph amplitude. X "
      "axis represents original values, Y axis defines resulting values.",
      &ops.AmplitudeTransformEnable);
  // Reads both editor pointers, so it can run only after both have been created; it brings them in
  // line with the flags the generator already has.
  UpdateTransformStates();
}

EkEnvelopeEditorControl* EkSignalGeneratorEditorAdvanced::AddTransformEditor(EkLayout* layout, const char* name,
                                                                             EkEnvelope* envelope, const char* caption,
                                                                             const char* help, uint8_t* flag) {
  auto* editor = new EkEnvelopeEditorControl(this, name, envelope);
  editor->SetCaption(EkTranslate(caption));
  editor->SetCaptionType(1);
  editor->SetHelpText(EkTranslate(help));
  layout->Add(editor);
  // The button works on the flag inside the operations through this reference, which is why the
  // click handler takes no value from the button and reads the flags again.
  auto* enabled =
      new EkCaptionButton("Enabled", EkContentHandle::FromStdIcon(EkStdIcon::Enable), false, EkValueRef<uint8_t>(flag));
  enabled->flags &= static_cast<uint16_t>(~EkCaptionButton::Unswitchable);
  editor->AddCaptionButton(enabled);
  enabled->OnItemClick.Connect(this, &EkSignalGeneratorEditorAdvanced::OnEnabledClicked);
  editor->OnChanged.Connect(this, &EkSignalGeneratorEditorAdvanced::Forward);
  return editor;
}

// The editors are updated before the change is announced, so listeners find them matching the
// flags. A click brings no change notification to forward, unlike the sliders, so a new one is
// posted.
void EkSignalGeneratorEditorAdvanced::OnEnabledClicked(EkOnItemParams<EkCaptionButton*>&) {
  UpdateTransformStates();
  PostChanged();
}

EkControl* EkSignalGeneratorEditorAdvanced::AddPanel(EkControl* container, const char* name, const char* help) {
  auto* panel = new EkPanel(container, name, true);
  (new EkLayoutTop(container))->Add(panel);
  panel->SetCaption(EkTranslate(name));
  panel->SetCaptionType(2);
  panel->SetHelpText(EkTranslate(help));
  return panel;
}

// The minimum widths have to be in place before the base class shows the window.
int32_t EkSignalGeneratorEditorAdvanced::ShowModal(EkControl* owner) {
  FitCaption(TransformEditor);
  FitCaption(AmplitudeTransformEditor);
  return EkWindow::ShowModal(owner);
}

// Raises the editor's minimum width so that the title and the visible caption buttons fit side by
// side. Preparing comes first because the search below depends on the caption's controls being
// there.
void EkSignalGeneratorEditorAdvanced::FitCaption(EkControl* editor) {
  // The style makes the caption's buttons when it prepares the control.
  if (EkStyle* style = editor->GetStyle()) style->PrepareControl(editor);
  EkControl* panel = nullptr;
  for (EkControl* child : editor->children)
    if (child->GetID() == EkString("CaptionPanel")) panel = child;
  EkMeasuringDrawer measuring(editor);
  // Without a caption panel or a drawer to measure with, the minimum width stays as it was.
  if (panel == nullptr || measuring.Get() == nullptr) return;
  // The caption's font is the style's; the wider of the normal and the bold one.
  int32_t title = 0;
  for (int32_t index : {EkStdFont::Normal, EkStdFont::Bold})
    if (EkFont* font = measuring.Get()->GetFont(index))
      title = std::max(title, font->GetTextExtent(editor->GetCaption()).width);
  // Kept apart because they are in different units. At a scale of 2, a 120 pixel title and two 20
  // pixel buttons make 160 pixels or 80 units; gaps of 8 and the title gap of 40 bring the width
  // to 128.
  int32_t buttons = 0, gaps = 0;
  for (EkControl* button : panel->children)
    if (button->GetFlag(EkControlFlag::visible)) {
      buttons += button->GetEffectiveSize().width;
      gaps += kCaptionButtonGap;
    }
  // The title and the buttons are measured in pixels; the minimal client
  // size and the gaps are in the style's unscaled units.
  const int32_t width = editor->UnscaledSize({title + buttons, 0}).width + gaps + kTitleGap;
  // Only ever grows, so showing the window again cannot narrow an editor.
  editor->minClientSize.width = std::max(editor->minClientSize.width, width);
}

void EkSignalGeneratorEditorAdvanced::Forward(EkOnNotifyParams& params) { ForwardChanged(params); }

// Sets just the control flag and leaves the envelopes alone, so a transform switched off and on
// again still has its curve. The table is rebuilt on each call because it holds copies of the
// flags.
void EkSignalGeneratorEditorAdvanced::UpdateTransformStates() {
  struct Target {
    EkEnvelopeEditorControl* editor;
    uint8_t flag;
  } targets[] = {{TransformEditor, Data->Operations.TransformEnable},
                 {AmplitudeTransformEditor, Data->Operations.AmplitudeTransformEnable}};
  for (const Target& t : targets) {
    t.editor->SetFlag(EkControlFlag::passesEnable, t.flag != 0);
    t.editor->RequestLayout();
  }
}
