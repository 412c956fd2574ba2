// EkEnvelopeGraphMenu: the envelope graph's context menu, a small modal
// window opened at the pointer for a list of target points: the envelope's
// switches, the points' lock, insertion, generation from a step sequence,
// distribution, randomisation, deletion, the segment type (with a drawn icon
// per type) and the smoothing options. Boxes and the type selector act at
// once; three buttons close the menu with a result ExecuteMenu carries out.
#pragma once

#include "controls/ek_window.h"
#include "core/ek_list.h"
#include "platform/ek_bitmap.h"
#include "widgets/ek_button.h"
#include "widgets/menus/ek_combo_edit.h"

#include <cstdint>

class EkEnvelope;
class EkEnvelopeGraph;
class EkGraphEditor;
class EkSelector;
struct EkEnvelopePoint;

class EkEnvelopeGraphMenu : public EkWindowMenu {
 public:
  enum Result : int32_t { ResultInsert = 10, ResultClear = 12 };

  // targets stay the caller's and must outlive the menu.
  EkEnvelopeGraphMenu(EkGraphEditor* editor, EkEnvelopeGraph* graph, EkPoint pointer, EkList<EkEnvelopePoint*>& targets,
                      bool insertAllowed);
  ~EkEnvelopeGraphMenu() override = default;

  // Shows the menu modally at the screen pointer and carries out its result:
  // 10 inserts a point where the menu was opened, 12 deletes the targets that
  // are fixed in neither axis. 0 when it failed.
  int32_t ExecuteMenu();
  // The graph's change event and a repaint of the editor.
  void PostChanged() override;
  void Paint(EkDrawer*) override {}

  void OnGlobalChange(EkOnNotifyParams&);
  void OnLockChange(EkOnNotifyParams&);
  void OnCurvatureChange(EkOnNotifyParams&);
  void OnSmoothnessCheckChange(EkOnNotifyParams&);
  void OnLockSidesChange(EkOnNotifyParams&);
  void OnProportionalChange(EkOnNotifyParams&);
  void OnDistribute(EkOnClickParams&);
  void OnRandomize(EkOnClickParams&);
  void OnClearCurvature(EkOnClickParams&);
  void OnClearSmoothing(EkOnClickParams&);
  void OnStepSequencer(EkOnClickParams&);

  // The icons of the eight segment types in colour, size x size (the drawing
  // scaled from 64 x 64).
  static void DrawTypeIcons(EkBitmap (&icons)[8], EkColor color, int32_t size = 64);
  // text broken into lines of at most about columns characters at its
  // spaces, as STML paragraphs.
  static EkString WrapInfo(const EkString& text, int32_t columns);

  EkGraphEditor* Editor;
  EkEnvelope* MenuEnvelope;
  EkEnvelopeGraph* Graph;
  EkList<EkEnvelopePoint*> TargetPoints;
  int32_t MenuX;
  int32_t MenuY;
  int32_t LockedCount = 0;
  EkCheckBoxWithInfo* DrawingModeBox = nullptr;
  EkCheckBoxWithInfo* SnapXBox = nullptr;
  EkCheckBoxWithInfo* SnapYBox = nullptr;
  EkCheckBoxWithInfo* LockedBox = nullptr;
  EkCheckBoxWithInfo* ProportionalBox = nullptr;
  EkCheckBoxWithInfo* LockSidesBox = nullptr;
  EkCheckBoxWithInfo* FasterSmoothingBox = nullptr;
  EkSelector* TypeSelector = nullptr;
  EkBitmap TypeIcons[8];
  EkBitmap ShownIcons[8];  // the selector's, smaller so that the row of eight stays narrow
  EkButtonRow ButtonRow;

 private:
  void Build(bool insertAllowed);
  // Runs an edit of the targets under the graph's lock, then PostChanged;
  // an EkException drops the edit's rest, anything else is reported as name.
  template <class Edit>
  void EditTargets(const char* name, Edit&& edit);
  void SetTargetFlag(int32_t bit, bool on);
};
