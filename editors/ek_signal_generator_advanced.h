// EkSignalGeneratorEditorAdvanced: the modal "Advanced settings" window of
// the signal-generator editor. It edits one generator's Operations in place
// (skew, full skew, halve, the amplitudes and phases of harmonics 2..8, the
// shape and amplitude transformations) and fires its change event after
// every edit so that the opener previews live; the opener keeps the copy
// that Cancel restores.
#pragma once

#include "controls/ek_window.h"
#include "widgets/ek_button.h"

#include <cstdint>

class EkCaptionButton;
class EkEnvelope;
class EkEnvelopeEditorControl;
class EkLayout;
class EkSignalGenerator;

class EkSignalGeneratorEditorAdvanced : public EkWindow {
 public:
  explicit EkSignalGeneratorEditorAdvanced(EkSignalGenerator* generator);

  // The transformation graphs take edits exactly while their flags are set.
  void UpdateTransformStates();
  // The graphs' captions sized first (FitCaption), then the modal run.
  int32_t ShowModal(EkControl* owner) override;

  EkButtonRow Buttons;
  EkSignalGenerator* Data;
  EkEnvelopeEditorControl* TransformEditor = nullptr;
  EkEnvelopeEditorControl* AmplitudeTransformEditor = nullptr;

 private:
  void Forward(EkOnNotifyParams& params);
  void OnEnabledClicked(EkOnItemParams<EkCaptionButton*>& params);
  EkControl* AddPanel(EkControl* container, const char* name, const char* help);
  // An envelope editor with a caption and an "Enabled" caption button that
  // switches flag.
  EkEnvelopeEditorControl* AddTransformEditor(EkLayout* layout, const char* name, EkEnvelope* envelope,
                                              const char* caption, const char* help, uint8_t* flag);
  // The editor at least as wide as its caption's title beside its caption
  // buttons (the style's caption panel), so that no button covers the title.
  static void FitCaption(EkControl* editor);
};
