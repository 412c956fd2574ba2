/*
 * Hosts an envelope graph in two settings, a child control and a modal window, both editing the
 * caller's envelope in place through a pointer the graph does not own. Changes travel from the
 * graph's ChangedEvent to ForwardChanged of the surrounding control. The graph is a member of each
 * host, so both destructors empty the graph editor's list before that member goes.
 */
#include "editors/ek_envelope_editor.h"

#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "editors/ek_graph_editor.h"
#include "widgets/ek_button.h"

void EkEnvelopeGraphPresetManager::Setup(EkEnvelopeGraph* graphArg, EkControl* ownerArg) {
  typeName = "ekenvelope";
  target = graphArg;
  owner = ownerArg;
}

// ---- The control.

EkEnvelopeEditorControl::EkEnvelopeEditorControl(EkControl* parentArg, const EkString& name, EkEnvelope* envelope)
    : EkControl(parentArg, name) {
  graphEditor = new EkGraphEditor(this, "Graph");
  graphEditor->controlType = EkControlType::NoBackground;
  graphEditor->minClientSize = {300, 200};
  SetClientControl(graphEditor);
  if (envelope == nullptr) {
    graph.ResetPoints();
    SetEnabled(false);
  } else {
    graph.SetPoints(envelope, false);
    SetEnabled(true);
  }
  graph.ChangedEvent.Connect(static_cast<EkControl*>(this), &EkControl::ForwardChanged);
  graphEditor->AddGraph(&graph, true);
  presets.Setup(&graph, this);
  presets.CreatePresetButtons(this, true, false);
}

EkEnvelopeEditorControl::~EkEnvelopeEditorControl() {
  // The graph goes before the editor child; the editor must not reach it after.
  graphEditor->graphs.Clear();
}

// ---- The window.

EkEnvelopeEditor::EkEnvelopeEditor(const EkString& name, const EkString& caption, EkEnvelope* envelope)
    : EkWindow(nullptr, name, caption, 1) {
  SetFlag(EkControlFlag::saveSubControlState, false);
  SetCaptionType(2);
  SetCaptionFlags(CaptionHelp);
  // Copied before the graph gets the envelope, because from then on edits land directly in the
  // caller's object.
  savedEnvelope = *envelope;  // points, ranges and mode bytes
  graph.SetPoints(envelope, false);
  graph.ChangedEvent.Connect(static_cast<EkControl*>(this), &EkControl::ForwardChanged);

  graphEditor = new EkGraphEditor(this, "graph");
  graphEditor->AddGraph(&graph, true);
  graphEditor->minClientSize = {300, 200};
  SetClientControl(graphEditor);

  EkButtonRow row = EkOkCancelButtonRow::Create(this, true);
  okButton = row.first;
  cancelButton = row.second;
  presets.Setup(&graph, this);
  presets.CreatePresetButtons(this, true, false);
}

EkEnvelopeEditor::~EkEnvelopeEditor() {
  if (graphEditor != nullptr) graphEditor->graphs.Clear();
}

int32_t EkEnvelopeEditor::ShowModal(EkControl* owner) {
  int32_t result = EkWindow::ShowModal(owner);
  // Every result but 1 restores the envelope, so a new way of closing the window counts as a
  // cancel.
  if (result != 1) OnCancel();
  return result;
}

void EkEnvelopeEditor::OnCancel() {
  // Painting copies the envelope under this same lock, so it sees the edited points or the
  // restored ones, not a mixture.
  EkSynchronizerLocker locker(graph.Lock);
  *graph.Envelope = savedEnvelope;
}
