// EkSignalGeneratorEditor: the control through which a user shapes a signal
// generator. A row of sliders on top sets the main shape, the share of the
// custom shape, the share of the step sequence and the smoothing, with "Edit"
// buttons that open the custom-shape and step-sequencer windows and an
// "Advanced" button for the advanced settings window; the face below shows
// one cycle of the waveform. Every change recomputes the waveform and posts
// the editor's change.
//
// The generator edited is Generator.Target: a source whose Target is another
// generator is edited in place; otherwise the editor works on Generator (a
// copy of the source when the source's CopyOnBind is set).
//
// Control-tree XML: <signalgeneratoreditor type="Sine"/>, a shape name in any
// case. Saved state: the generator's value XML in the child "value"
// (editors/ek_signal_generator.h), recomputed after loading.
#pragma once

#include "controls/ek_control.h"
#include "editors/ek_signal_generator.h"
#include "values/ek_value_units.h"

#include <cstdint>

class EkButton;
class EkContainer;
class EkMenu;
class EkLayoutGrid;
class EkTracker;

// A shape position 0..15 in steps of 0.01 that shows the shape text.
class EkValueSignalShapeStep : public EkValueStepDouble {
 public:
  using EkValueStepDouble::EkValueStepDouble;
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
};

class EkSignalGeneratorEditor : public EkControl {
 public:
  EkSignalGeneratorEditor(EkControl* parent, const EkString& name, EkSignalGenerator& source, bool wideLayout);
  ~EkSignalGeneratorEditor() override;

  // The common attributes, then "type"; a name that matches no shape throws.
  void LoadFromXml(EkXmlItem& element) override;
  // 1 x ScaleY(92): the face.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // One cycle across the face under the generator's lock.
  void Paint(EkDrawer* drawer) override;
  // The generator's four parameters into the values and sliders, then compute.
  void Refresh() override;
  bool SaveState(EkXmlItem& item) override;
  // Refusals of the value XML pass to the caller with the generator unchanged.
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  // The four values into the generator, compute, invalidate, post the change.
  void OnValueChanged(EkOnNotifyParams& params);
  // A left or right click on the face: a new pop-up menu of the sixteen
  // shapes in two columns ("SignalTypeMenu"); the previous one goes.
  void ShowShapeMenu(EkOnClickParams& params);
  // A chosen shape index; a negative one (nothing chosen) does nothing.
  void OnShapeSelected(int32_t shape);
  void EditCustomShape(EkOnClickParams& params);
  void EditSteps(EkOnClickParams& params);
  void ShowAdvanced(EkOnClickParams& params);

  EkSignalGenerator& Edited() { return *Generator.Target; }

  EkSignalGenerator Generator;
  EkTracker* ShapeSlider = nullptr;
  EkTracker* EnvelopeDepthSlider = nullptr;
  EkTracker* StepDepthSlider = nullptr;
  EkTracker* SmoothnessSlider = nullptr;
  EkValueSignalShapeStep ShapeValue;
  EkValuePercents EnvelopeDepthValue;
  EkValuePercents StepDepthValue;
  EkValuePercents SmoothnessValue;
  EkMenu* ShapeMenu = nullptr;
  bool OwnsShapeMenu = true;

  EkContainer* container = nullptr;
  EkLayoutGrid* grid = nullptr;
  EkButton* customShapeButton = nullptr;
  EkButton* stepsButton = nullptr;
  EkButton* advancedButton = nullptr;

 private:
  // Compute, invalidate and post the change.
  void Recompute(bool notify);
  EkTracker* AddRow(const char* label, const char* name, EkValue* value, int32_t span);
  EkTracker* AddRow(const char* label, EkTracker* slider, int32_t span);
  EkButton* AddEditButton();
  void OnShapeItemChosen(EkOnNotifyParams& params);
};
