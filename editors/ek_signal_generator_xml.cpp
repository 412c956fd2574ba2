// The value XML of the signal generator (form drawn in ek_signal_generator.h).
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "editors/ek_editor_input.h"
#include "editors/ek_signal_generator.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cmath>

namespace {

// Numbered("Harmonic", 2) gives "Harmonic2". Saving and loading both build their names here, so
// they cannot drift apart.
EkString Numbered(const char* prefix, int32_t k) {
  EkString name(prefix);
  name.Append(EkString::FromInt32(k));
  return name;
}

// A child element with all its children removed (created when missing).
EkXmlItem* EmptiedChild(EkXmlItem& parent, const EkString& name) {
  EkXmlItem* child = parent.GetOrAddSubItem(name);
  child->DeleteSubItems();
  return child;
}

// The child is emptied first, so nothing from an earlier, longer envelope stays behind among the
// new entries.
void SaveEnvelope(EkXmlItem& parent, const EkString& name, EkEnvelope& envelope) {
  EkXmlSerializer save{true, EmptiedChild(parent, name)};
  envelope.Serialize(save);
}

// A missing child leaves the envelope as passed in. The same Serialize call reads or writes
// depending on the serializer's first field.
void LoadEnvelope(EkXmlItem& parent, const EkString& name, EkEnvelope& envelope) {
  if (EkXmlItem* child = parent.FindSubItem(name)) {
    EkXmlSerializer load{false, child};
    envelope.Serialize(load);
  }
}

// A value of 1.7 with the range 0..1 becomes 1. The finite read has to come first, because
// std::clamp returns NaN unchanged.
double Clamped(const EkXmlItem& item, const EkString& name, double fallback, double low, double high) {
  return std::clamp(EkReadFiniteAttribute(item, name, fallback), low, high);
}

// A missing attribute means off, which matches SaveValue: it writes 1 for on and removes the
// attribute for off.
bool Flag(const EkXmlItem& item, const EkString& name) {
  return item.FindAttributeIndex(name) >= 0 && item.GetAttribute(name).ToInteger(10) != 0;
}

}  // namespace

bool EkSignalGenerator::SaveValue(EkXmlItem& element) {
  element.SetAttributeDouble("value", Shape);
  element.SetAttributeDouble("Smoothness", Smoothness);
  element.SetAttributeDouble("EnvelopeDepth", EnvelopeDepth);
  SaveEnvelope(element, "Envelope", CustomShape);

  EkXmlItem* step = EmptiedChild(element, "Step");
  // Only the written count is clamped; StepCount itself stays as it is. LoadValue refuses counts
  // outside this range, so an unclamped one would make the saved element unreadable.
  int32_t count = std::clamp(StepCount, 1, static_cast<int32_t>(MaxSteps));
  step->SetAttributeInteger("StepItemCount", count);
  step->SetAttributeDouble("StepDepth", StepDepth);
  EkXmlSerializer steps{true, step};
  steps.SerializeFloats(Steps, count, "Item", 0);

  // The element is reused, not emptied: its attributes are set again below, and SaveEnvelope
  // clears the two envelope children.
  EkXmlItem* operations = element.GetOrAddSubItem("Operations");
  EkWriteEditorDouble(*operations, "Skew", Operations.Skew);
  EkWriteEditorDouble(*operations, "FullSkew", Operations.FullSkew);
  EkWriteEditorDouble(*operations, "Halve", Operations.Halve);
  // Harmonic k lives in slot k - 2, so 2 goes to slot 0 and 8 to slot 6. LoadValue uses the same
  // offset.
  for (int32_t k = 2; k <= 8; ++k) {
    EkWriteEditorDouble(*operations, Numbered("Harmonic", k), Operations.HarmonicAmplitudes[k - 2]);
    EkWriteEditorDouble(*operations, Numbered("HarmonicPhase", k), Operations.HarmonicPhases[k - 2]);
  }
  for (auto [name, flag] : {std::pair{"TransformEnable", Operations.TransformEnable},
                            std::pair{"AmplitudeTransformEnable", Operations.AmplitudeTransformEnable}}) {
    if (flag)
      operations->SetAttributeInteger(name, 1);
    else
      EkRemoveAttribute(*operations, name);
  }
  SaveEnvelope(*operations, "Transform", Operations.Transform);
  SaveEnvelope(*operations, "AmplitudeTransform", Operations.AmplitudeTransform);
  return true;
}

void EkSignalGenerator::LoadValue(EkXmlItem& element) {
  // Everything is read into copies first: a refused element changes nothing.
  double smoothness = Clamped(element, "Smoothness", Smoothness, 0, 1);
  double shape = EkReadFiniteAttribute(element, "value", Shape);
  // The fallbacks differ: a missing smoothness or shape keeps the current value, but a missing
  // envelope depth becomes 0.
  double envelopeDepth = Clamped(element, "EnvelopeDepth", 0, 0, 1);
  EkEnvelope customShape(CustomShape);
  LoadEnvelope(element, "Envelope", customShape);

  int32_t stepCount = StepCount;
  double stepDepth = StepDepth;
  float steps[MaxSteps];
  // Starting from the current steps keeps those beyond the loaded count.
  std::copy(Steps, Steps + MaxSteps, steps);
  if (EkXmlItem* step = element.FindSubItem("Step")) {
    if (step->FindAttributeIndex("StepItemCount") >= 0) {
      // Checked in 64 bits before narrowing: 4294967297 would otherwise turn into 1 and pass.
      int64_t count = step->GetAttribute("StepItemCount").ToInteger(10);
      if (count < 1 || count > MaxSteps)
        throw EkException(EkFormat(EkTranslate("Step count ({0}) outside 1..32."), count));
      stepCount = static_cast<int32_t>(count);
    }
    stepDepth = Clamped(*step, "StepDepth", stepDepth, 0, 1);
    EkXmlSerializer load{false, step};
    load.SerializeFloats(steps, std::clamp(stepCount, 1, static_cast<int32_t>(MaxSteps)), "Item", 0);
  }

  EkSignalOperations operations(Operations);
  // A missing Operations element is added empty, so skews, harmonics and both flags fall back to
  // 0. The two transformation envelopes keep their current points instead.
  EkXmlItem* ops = element.GetOrAddSubItem("Operations");
  operations.Skew = Clamped(*ops, "Skew", 0, -1, 1);
  operations.FullSkew = Clamped(*ops, "FullSkew", 0, -1, 1);
  operations.Halve = Clamped(*ops, "Halve", 0, -1, 1);
  for (int32_t k = 2; k <= 8; ++k) {
    operations.HarmonicAmplitudes[k - 2] = Clamped(*ops, Numbered("Harmonic", k), 0, -1, 1);
    operations.HarmonicPhases[k - 2] = EkReadFiniteAttribute(*ops, Numbered("HarmonicPhase", k), 0);
  }
  operations.TransformEnable = Flag(*ops, "TransformEnable");
  operations.AmplitudeTransformEnable = Flag(*ops, "AmplitudeTransformEnable");
  LoadEnvelope(*ops, "Transform", operations.Transform);
  LoadEnvelope(*ops, "AmplitudeTransform", operations.AmplitudeTransform);

  // All reading is done by now, so a refused value can no longer leave the generator half changed.
  // New fields should be read above and assigned here.
  Smoothness = smoothness;
  Shape = shape;
  EnvelopeDepth = envelopeDepth;
  CustomShape = customShape;
  StepCount = stepCount;
  StepDepth = stepDepth;
  std::copy(steps, steps + MaxSteps, Steps);
  Operations.Assign(operations);
  // The waveform is derived from the fields, so it is computed last.
  Compute();
}
