// A step sequence: up to 32 values, each held for one step of a cycle.
// EkBarGraph shows one as bars in a graph editor and lets the user set each
// bar by clicking or dragging; EkStepSequencerEditor is the modal window that
// edits a sequence in place (count slider, bars, OK and Cancel, presets of
// type "StepSequence").
#pragma once

#include "controls/ek_window.h"
#include "core/ek_event.h"
#include "editors/ek_graph.h"
#include "presets/ek_preset_manager.h"
#include "values/ek_value_number.h"

#include <cstdint>

class EkGraphEditor;
class EkButton;
class EkTracker;

class EkStepSequencerGraphBase {};

template <class Base>
class EkBarGraph : public Base, public EkGraph {
 public:
  EkBarGraph() = default;
  ~EkBarGraph() override = default;

  // Bars from the base line to each value, clipped to the plot; nothing for
  // fewer than one step or bars narrower than 4 pixels.
  void Paint(EkGraphEditor* editor, EkDrawer* drawer) override;
  // A left press, or a move with the left button held, sets the bar under the
  // pointer to the value at its height, clamped into minimum..maximum.
  int32_t OnMouse(EkGraphEditor* editor, const EkSystemEvent& event) override;

  float* values = nullptr;   // at least *count values (32 in every use); not owned
  int32_t* count = nullptr;  // not owned
  double minimum = 0.0;
  double maximum = 1.0;
  double base = 0.0;
  EkControl::NotifyEvent OnGraphChanged;  // posted with the graph as sender after each edit
};

extern template class EkBarGraph<EkStepSequencerGraphBase>;

// The payload of a step-sequence preset: "Count" (decimal, clamped into
// 2..32; absent keeps count) and "Item0".."Item31". A value that is no finite
// float refuses the whole preset with the reader's message and changes nothing.
void EkReadStepSequencePreset(EkXmlItem& preset, int32_t& count, float (&values)[32]);

class EkStepSequencerEditor : public EkWindow, public EkBarGraph<EkStepSequencerGraphBase>, public EkPresetBase {
 public:
  static constexpr int32_t kSteps = 32;
  static constexpr int32_t kMinimalCount = 2;

  // Edits the caller's storage live: count (clamped into 2..32) and 32 values.
  EkStepSequencerEditor(const EkString& name, const EkString& caption, int32_t* count, float* values);
  ~EkStepSequencerEditor() override;

  // 1 after OK; 2 after Cancel, with the caller's count and values as they
  // were handed in.
  int32_t ShowModal(EkControl* owner) override;

  bool LoadPreset(EkXmlItem& preset);
  // "Count" and all 32 items, once AskPresetName agreed; false when it did not.
  bool SavePreset(EkXmlItem& preset, int32_t presetCount, EkControl* window, bool replace);
  // A new preset's name asked over window (EkPresetAskName); nothing asked
  // when replacing.
  bool AskPresetName(EkXmlItem& preset, int32_t presetCount, EkControl* window, bool replace);
  bool MakePresetText(EkXmlItem& preset, EkContentHandle& content, EkControl* control);

  void OnCancel();
  void OnCountChanged(EkOnNotifyParams& params);

  EkPresetManagerT<EkStepSequencerEditor> presets;
  float savedValues[kSteps];
  int32_t savedCount;
  EkValueNumber<int, int, 1> countValue;
  EkGraphEditor* graphEditor = nullptr;
  EkTracker* countSlider = nullptr;
  EkButton* okButton = nullptr;
  EkButton* cancelButton = nullptr;
};
