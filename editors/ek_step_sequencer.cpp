/*
 * Edits up to 32 step values as a bar graph in a modal window, directly in the caller's count and
 * array. The window is its own graph: the graph editor calls its Paint and OnMouse, and both use
 * BarMapping so that a click lands on the bar drawn there. Mouse edits, the count slider and
 * loaded presets all end in the window's change event, which lets the opener preview them. The
 * constructor copies the incoming data first, and ShowModal puts it back unless the result is 1.
 */
#include "editors/ek_step_sequencer.h"

#include "controls/ek_content.h"
#include "core/ek_enum_tables.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_xml_serializer.h"
#include "presets/ek_preset_payload.h"
#include "raster/ek_drawer.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using Ev = EkSystemEvent;

namespace {

// The editor's plot mapping shared by painting and input.
struct BarMapping {
  // P and Q are the pixel sizes of the whole range, B a bar's width and K the pixels per unit of
  // value. A 320-pixel plot showing 0..1 with 16 steps gives P = 320 and B = 20. Showing 0.5..1
  // instead gives P = 640, B = 40 and a scroll offset X0 of 320.
  BarMapping(const EkGraphEditor* e, int32_t n, double minimum, double maximum) {
    const EkRect& p = e->plotRect;
    P = (p.right - p.left + 1) / (e->xEnd - e->xStart);
    B = P / n;
    Q = (p.bottom - p.top + 1) / (e->yEnd - e->yStart);
    K = Q / (maximum - minimum);
    X0 = e->xStart * P;
    Y0 = e->yStart * Q;
  }
  double P, B, Q, K, X0, Y0;
};

// Pixel positions stay far inside 32 bits however far a view is zoomed.
int32_t Trunc(double v) { return static_cast<int32_t>(std::clamp(std::trunc(v), -1e9, 1e9)); }

// A value held inside the range before it becomes pixels; NaN sits on the base.
double InRange(double v, double minimum, double maximum, double base) {
  if (std::isnan(v)) v = base;
  return std::clamp(v, minimum, maximum);
}

}  // namespace

template <class Base>
void EkBarGraph<Base>::Paint(EkGraphEditor* editor, EkDrawer* drawer) {
  const int32_t n = count != nullptr ? *count : 0;
  // Written as a negated comparison so that a NaN limit is turned away along with an empty range,
  // which would divide by zero in BarMapping.
  if (n < 1 || values == nullptr || !(maximum > minimum)) return;
  const BarMapping m(editor, n, minimum, maximum);
  // Bars narrower than 4 pixels are not drawn, and OnMouse ignores them by the same test.
  if (!(m.B >= 4)) return;
  const EkRect& p = editor->plotRect;
  // The row of the base value, from which bars grow up or down. With 200 pixels for -1..1, K is
  // 100 and base 0 lies 100 pixels above the bottom.
  const int32_t yb = p.bottom - Trunc((InRange(base, minimum, maximum, minimum) - minimum) * m.K - m.Y0);
  EkDrawerClipScope clip(drawer, p, true);
  EkColor color;
  GetColor(color, editor, drawer);
  EkColor even = color, odd = color;
  // With an opaque colour, even bars get alpha 100 and odd ones 80, which keeps neighbours of
  // equal height apart.
  even.a = static_cast<uint8_t>(((color.a + 1) * 100) >> 8);
  odd.a = static_cast<uint8_t>(((color.a + 1) * 80) >> 8);
  for (int32_t i = 0; i < n; ++i) {
    int32_t left = p.left + Trunc(i * m.B - m.X0);
    // One pixel short of the next bar's left edge: at B = 20 the bars cover 0..19 and 20..39. Both
    // edges come from the index, so fractions of a pixel do not add up across the plot.
    int32_t right = p.left + Trunc((i + 1) * m.B - m.X0) - 1;
    int32_t yv = p.bottom - Trunc((InRange(values[i], minimum, maximum, base) - minimum) * m.K - m.Y0);
    int32_t top = std::max(std::min(yv, yb), p.top);
    int32_t bottom = std::min(std::max(yv, yb), p.bottom);
    drawer->FillRectangle(left, top, right, bottom, (i & 1) == 0 ? even : odd, EkColorOp::Alphablend);
    if ((flags & kInteractive) != 0) drawer->Rectangle(left, top, right, bottom, color, EkColorOp::Alphablend);
  }
}

template <class Base>
int32_t EkBarGraph<Base>::OnMouse(EkGraphEditor* editor, const EkSystemEvent& event) {
  const int32_t n = count != nullptr ? *count : 0;
  if (n <= 0 || values == nullptr || !(maximum > minimum)) return 0;
  // A move with the left button held edits as a press does, so one stroke can draw across many
  // bars.
  const bool drag = event.type == Ev::MouseMove && (event.modifiers & Ev::LeftButton) != 0;
  if (event.type != Ev::LeftDown && !drag) return 0;
  const BarMapping m(editor, n, minimum, maximum);
  if (!(m.B >= 4)) return 0;
  const EkRect& p = editor->plotRect;
  const EkPoint at = editor->GetAbsolutePosition();
  const int32_t x = event.x - at.x, y = event.y - at.y;
  // The index stays a double until the range check, so a far-off position is never converted to an
  // integer. At B = 20, 50 pixels into an unscrolled plot give bar 2.
  const double index = std::trunc((x + m.X0 - p.left) / m.B);
  // The inverse of Paint's mapping: with the full range in view and K = 100, 50 pixels below the
  // top give 1 - 0.5 = 0.5. The clamp below holds a stroke beyond the plot at the nearest limit.
  double value = maximum - (y - p.top + (1 - editor->yEnd) * m.Q) / m.K;
  value = InRange(value, minimum, maximum, base);
  if (index >= 0 && index < n) {
    values[static_cast<int32_t>(index)] = static_cast<float>(value);
    OnGraphChanged.Post(EkControl::EventProcessor(), static_cast<EkObject*>(this));
    editor->Invalidate();
  }
  // Also returned when the pointer is beside the bars, so the event still counts as handled.
  return 1;
}

// The member templates are defined in this file, so another base class needs its own instantiation
// here.
template class EkBarGraph<EkStepSequencerGraphBase>;

void EkReadStepSequencePreset(EkXmlItem& preset, int32_t& count, float (&values)[32]) {
  int64_t readCount = count;
  // The full 64-bit range is accepted and clamped afterwards, so a count of 100 becomes 32 and is
  // not refused. The generator's LoadValue, by contrast, throws on such a count.
  EkReadIntAttribute(preset, "Count", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     readCount);
  float read[32];
  // Reading goes into a copy, and the caller's count and values are assigned only at the end, so
  // an exception on the way leaves them unchanged.
  std::memcpy(read, values, sizeof read);
  EkXmlSerializer serializer{false, &preset};
  serializer.SerializeFloats32(read, "Item", 0);
  count = static_cast<int32_t>(
      std::clamp<int64_t>(readCount, EkStepSequencerEditor::kMinimalCount, EkStepSequencerEditor::kSteps));
  std::memcpy(values, read, sizeof read);
}

// ---- The window.

EkStepSequencerEditor::EkStepSequencerEditor(const EkString& name, const EkString& caption, int32_t* countArg,
                                             float* valuesArg)
    : EkWindow(nullptr, name, caption, 1),
      savedCount(*countArg),
      countValue(EkValueRef<int>(countArg), kMinimalCount, kSteps) {
  // The saved copies are the caller's own, taken before the count value
  // clamps the count: Cancel gives back exactly what came in.
  std::memcpy(savedValues, valuesArg, sizeof savedValues);
  SetFlag(EkControlFlag::saveSubControlState, false);
  SetCaptionType(2);
  SetCaptionFlags(CaptionHelp);
  values = valuesArg;
  count = countArg;
  minimum = -1.0;
  maximum = 1.0;
  base = 0.0;
  // Turns the graph part's event into the window's own change event, the one the opener is
  // connected to.
  OnGraphChanged.Connect(static_cast<EkControl*>(this), &EkControl::ForwardChanged);

  countSlider = new EkTracker(this, "Count", &countValue, false);
  AddLabeledControl(EkContentHandle::FromText(EkTranslate("Number of steps")), countSlider);
  countSlider->OnChanged.Connect(this, &EkStepSequencerEditor::OnCountChanged);

  graphEditor = new EkGraphEditor(this, "graph");
  // The graph editor now refers to the window itself, so the destructor has to take it out of the
  // list again.
  graphEditor->AddGraph(this, true);
  graphEditor->minClientSize = {300, 200};
  graphEditor->SetOption(EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable, false);
  SetClientControl(graphEditor);

  EkButtonRow row = EkOkCancelButtonRow::Create(this, true);
  okButton = row.first;
  cancelButton = row.second;

  presets.typeName = "StepSequence";
  presets.target = this;
  presets.owner = nullptr;
  presets.CreatePresetButtons(this, true, false);
}

EkStepSequencerEditor::~EkStepSequencerEditor() {
  // The graph editor goes with the window; it must not reach this graph part after.
  if (graphEditor != nullptr) graphEditor->graphs.Clear();
}

int32_t EkStepSequencerEditor::ShowModal(EkControl* owner) {
  int32_t result = EkWindow::ShowModal(owner);
  if (result != 1) OnCancel();
  return result;
}

// Restores all 32 values whatever the count, since raising the count may have opened further steps
// to editing. It posts no change; the opener recomputes after the window closes.
void EkStepSequencerEditor::OnCancel() {
  std::memcpy(values, savedValues, sizeof savedValues);
  *count = savedCount;
}

// The slider has already written the caller's count through countValue, so only the repaint and
// the change event remain.
void EkStepSequencerEditor::OnCountChanged(EkOnNotifyParams&) {
  graphEditor->Invalidate();
  PostChanged();
}

bool EkStepSequencerEditor::LoadPreset(EkXmlItem& preset) {
  float read[kSteps];
  std::memcpy(read, values, sizeof read);
  int32_t readCount = *count;
  EkReadStepSequencePreset(preset, readCount, read);
  std::memcpy(values, read, sizeof read);
  *count = readCount;
  PostChanged();
  // The count was written past the slider, so the slider has to be told to show it.
  countSlider->Refresh();
  countSlider->Invalidate();
  graphEditor->Invalidate();
  return true;
}

bool EkStepSequencerEditor::SavePreset(EkXmlItem& preset, int32_t presetCount, EkControl* window, bool replace) {
  if (!AskPresetName(preset, presetCount, window, replace)) return false;
  // WriteSteps takes a reference to a full array, so values must point to 32 floats, as the
  // constructor's copy already requires. Nothing is written if the name question is declined.
  float(&steps)[kSteps] = *reinterpret_cast<float(*)[kSteps]>(values);
  EkPresetPayload::WriteSteps(preset, *count, steps);
  return true;
}

bool EkStepSequencerEditor::AskPresetName(EkXmlItem& preset, int32_t presetCount, EkControl* window, bool replace) {
  return EkPresetAskName(preset, presetCount, window, replace);
}

bool EkStepSequencerEditor::MakePresetText(EkXmlItem& preset, EkContentHandle& content, EkControl*) {
  return EkPresetPayload::MakeNameText(preset, content);
}
