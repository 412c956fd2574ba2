// Ready-made envelope editors: EkEnvelopeEditorControl embeds an envelope
// graph in a graph editor inside another window and edits its owner's
// envelope live; EkEnvelopeEditor is a modal window that edits an envelope
// live and gives back the envelope it opened with on Cancel. Both keep
// envelope presets (type "ekenvelope").
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_window.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_graph.h"
#include "presets/ek_preset_manager.h"

#include <cstdint>

class EkButton;
class EkGraphEditor;

class EkEnvelopeGraphPresetManager : public EkPresetManagerT<EkEnvelopeGraph> {
 public:
  // Type "ekenvelope", graph edited, owner re-laid out after a preset.
  void Setup(EkEnvelopeGraph* graph, EkControl* owner);
};

class EkEnvelopeEditorControl : public EkControl {
 public:
  // Without an envelope the graph shows an empty one of its own and the
  // control is disabled; a given envelope stays its owner's.
  EkEnvelopeEditorControl(EkControl* parent, const EkString& name, EkEnvelope* envelope);
  ~EkEnvelopeEditorControl() override;

  EkEnvelopeGraphPresetManager presets;
  EkEnvelopeGraph graph;
  EkGraphEditor* graphEditor = nullptr;  // the child "Graph"
};

class EkEnvelopeEditor : public EkWindow {
 public:
  // envelope must outlive the window; it is edited in place.
  EkEnvelopeEditor(const EkString& name, const EkString& caption, EkEnvelope* envelope);
  ~EkEnvelopeEditor() override;

  // 1 after OK; 2 after Cancel (or closing), with the envelope given back.
  int32_t ShowModal(EkControl* owner) override;
  // The points, ranges and mode bytes the envelope had when the window was built.
  void OnCancel();

  EkButton* okButton = nullptr;
  EkButton* cancelButton = nullptr;
  EkEnvelopeGraphPresetManager presets;
  EkEnvelope savedEnvelope;
  EkEnvelopeGraph graph;
  EkGraphEditor* graphEditor = nullptr;  // the child "graph"
};
