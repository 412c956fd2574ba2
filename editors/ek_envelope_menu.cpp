/*
 * Builds a modal menu of check boxes, buttons and an icon selector over one envelope, and applies
 * each choice to the points it was opened for. The constructor only lays out controls, with their
 * states read from the envelope and the first target; ExecuteMenu then shows the window. Handlers
 * that change target points go through EditTargets, which holds the graph's lock for the edit and
 * announces the change afterwards. Insert and Clear act differently: they close the window with a
 * result, and ExecuteMenu does the work once the modal loop has ended. The step sequencer replaces
 * the whole point list, so it closes the menu too.
 */
#include "editors/ek_envelope_menu.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_startup.h"
#include "core/ek_sync.h"
#include "editors/ek_curve_fits.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "editors/ek_envelope_graph.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_step_sequencer.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "widgets/ek_selector.h"

#include <algorithm>
#include <cmath>

using Pt = EkEnvelopePoint;

namespace {

// Descriptions wrap at about this many characters; the controls stand one
// below the other, so the menu stays narrow.
constexpr int32_t kInfoColumns = 45;
// The selector's icons: eight in a row.
constexpr int32_t kShownIconSize = 40;

// The comparison with the full count comes first, so the only point of a one-point envelope is
// captioned as all points, not as a single one.
EkString MenuCaption(int32_t targets, int32_t points) {
  if (targets == points) return EkTranslate("Properties of all points");
  if (targets != 1) return EkFormat(EkTranslate("Properties of {0} points"), targets);
  return EkTranslate("Point properties");
}

}  // namespace

EkEnvelopeGraphMenu::EkEnvelopeGraphMenu(EkGraphEditor* editor, EkEnvelopeGraph* graph, EkPoint pointer,
                                         EkList<EkEnvelopePoint*>& targets, bool insertAllowed)
    : EkWindowMenu("EnvelopeMenu"),
      Editor(editor),
      MenuEnvelope(graph->Envelope),
      Graph(graph),
      TargetPoints(targets),
      MenuX(pointer.x),
      MenuY(pointer.y) {
  // A window of controls with a caption, where the pop-up has neither.
  controlType = EkControlType::Window;
  SetCaption(MenuCaption(targets.Count(), graph->Envelope->Points.Count()), 2);
  // A failure while building is caught here, so the constructor still completes, with the controls
  // made up to then. Pointers to boxes not reached stay null.
  EkCatchAll("EkEnvelopeGraphMenu::EkEnvelopeGraphMenu", [&] { Build(insertAllowed); });
}

void EkEnvelopeGraphMenu::Build(bool insertAllowed) {
  const EkEnvelope& e = *MenuEnvelope;
  // LockedCount is compared with the number of targets below: the Locked box starts ticked when
  // the two are equal. With two of three targets locked it starts clear, and ticking it locks all
  // three.
  for (Pt* p : TargetPoints)
    if ((p->Flags & Pt::Locked) != 0) ++LockedCount;
  // Each control takes a top strip of its own: one below the other, at the
  // width of the widest, each description on lines of about kInfoColumns.
  auto info = [](const char* text) { return WrapInfo(EkTranslate(text), kInfoColumns); };
  auto box = [&](EkControl* parentControl, const char* id, const char* title, const char* text, bool on,
                 void (EkEnvelopeGraphMenu::*handler)(EkOnNotifyParams&)) {
    auto* b = new EkCheckBoxWithInfo(parentControl, id, EkTranslate(title), info(text),
                                     uint8_t{on ? uint8_t{1} : uint8_t{0}});
    (new EkLayoutTop(parentControl))->Add(b);
    // Connected after the box has received its initial state, so building the menu does not run
    // the handler and write to the envelope.
    b->OnChanged.Connect(this, handler);
    return b;
  };
  auto button = [&](EkControl* parentControl, const char* id, const char* title, const char* text, int32_t icon) {
    auto* b = new EkButtonWithInfo(parentControl, id, EkTranslate(title), info(text), icon);
    (new EkLayoutTop(parentControl))->Add(b);
    return b;
  };

  DrawingModeBox = box(this, "DrawingMode", "Drawing mode",
                       "Drawing mode hides smoothing and curvatures and lets you draw the shape.", e.DrawingMode != 0,
                       &EkEnvelopeGraphMenu::OnGlobalChange);
  LockedBox = box(this, "Locked", "Locked", "Locked points cannot be moved or changed.",
                  LockedCount == TargetPoints.Count(), &EkEnvelopeGraphMenu::OnLockChange);

  const char* snapInfo = "In snap to grid mode most operations are moved to the nearest grid.";
  // A snap box exists only for an axis that has a grid. Otherwise its pointer stays null, which
  // OnGlobalChange has to test before reading it.
  if (!Editor->xGrid.IsEmpty())
    SnapXBox =
        box(this, "SnaptogridX", "Snap to grid X", snapInfo, e.SnapToGridX != 0, &EkEnvelopeGraphMenu::OnGlobalChange);
  if (!Editor->yGrid.IsEmpty())
    SnapYBox =
        box(this, "SnaptogridY", "Snap to grid Y", snapInfo, e.SnapToGridY != 0, &EkEnvelopeGraphMenu::OnGlobalChange);

  if (insertAllowed) {
    EkButton* insert = button(this, "Insert", "Insert point", "Creates a point at mouse position.", EkStdIcon::Pencil);
    insert->SetEnabled(e.Points.Count() < Graph->MaxPoints);
    // A non-zero modalValue is the result ShowModal hands back when this button closes the menu;
    // ExecuteMenu compares it with the same constant.
    insert->modalValue = ResultInsert;
  }
  button(this, "StepSequencer", "Step sequencer", "Generates the envelope from step sequencer.", EkStdIcon::Process)
      ->OnButtonClick.Connect(this, &EkEnvelopeGraphMenu::OnStepSequencer);

  if (TargetPoints.IsEmpty()) {
    new EkLayoutOccupyBorder(this, 0, 2, 0, 0);
  } else {
    // The controls below show the first target's settings on behalf of all targets. Targets that
    // differ keep their own values until a control is changed, which then writes the same value to
    // each of them.
    const Pt& first = *TargetPoints[0];
    // The first and last targets stay where they are, so there is something to space out only from
    // three targets on.
    if (TargetPoints.Count() >= 3)
      button(this, "Distribute", "Distribute points", "Makes all points equally spaced.", EkStdIcon::Process)
          ->OnButtonClick.Connect(this, &EkEnvelopeGraphMenu::OnDistribute);
    button(this, "Randomize", "Randomize", "Modifies Y coordinates slightly.", EkStdIcon::Process)
        ->OnButtonClick.Connect(this, &EkEnvelopeGraphMenu::OnRandomize);
    EkButton* clear = button(this, "Clear", "Clear points", "Deletes all points.", EkStdIcon::Delete);
    clear->SetEnabled(e.Points.Count() > Graph->MinPoints);
    clear->modalValue = ResultClear;

    auto panel = [&](const char* id) {
      auto* p = new EkPanel(this, id, true);
      p->SetCaption(EkTranslate(id), 2);
      (new EkLayoutTop(this))->Add(p);
      return p;
    };
    EkPanel* curvature = panel("Curvature");
    EkColor shape;
    Editor->GetStyleColor(shape, EkStdColor::Shape);
    DrawTypeIcons(TypeIcons, shape);
    DrawTypeIcons(ShownIcons, shape, kShownIconSize);
    TypeSelector = new EkSelector(curvature, "Value", nullptr, 0);
    // Items are added in type order, so an item's index is its segment type. SetValue below and
    // OnCurvatureChange pass that index straight through as the type; reordering or skipping items
    // would break both.
    for (int32_t t = 0; t < EkEnvelopePointType::Count; ++t) {
      EkContentHandle item = EkContentHandle::FromTextAndBitmap(EkEnvelopePointType::Names[t], &ShownIcons[t], 3);
      item->alignment = 9;
      item->fontIndex = EkStdFont::Small;  // "Smooth 2" under a 40 px icon
      item->SetBorders(2, -1);             // eight in a row stay narrow
      TypeSelector->AddItem(item);
    }
    TypeSelector->SetValue(first.Type, false);
    (new EkLayoutTop(curvature))->Add(TypeSelector);
    TypeSelector->OnChanged.Connect(this, &EkEnvelopeGraphMenu::OnCurvatureChange);
    button(curvature, "Clear", "Clear curvature", "Makes the curvature default value, thus straight line.",
           EkStdIcon::Delete)
        ->OnButtonClick.Connect(this, &EkEnvelopeGraphMenu::OnClearCurvature);

    EkPanel* smoothing = panel("Smoothing");
    auto smoothingBox = [&](const char* id, const char* title, const char* text, bool on,
                            void (EkEnvelopeGraphMenu::*handler)(EkOnNotifyParams&)) {
      return box(smoothing, id, title, text, on, handler);
    };
    LockSidesBox = smoothingBox("LockSides", "Lock sides", "If enabled smoothing factor will be equal on both sides.",
                                (first.Flags & Pt::LockSides) != 0, &EkEnvelopeGraphMenu::OnLockSidesChange);
    ProportionalBox = smoothingBox("Proportional", "Proportional",
                                   "If enabled the smoothing area size will be defined by the smaller side.",
                                   (first.Flags & Pt::Proportional) != 0, &EkEnvelopeGraphMenu::OnProportionalChange);
    FasterSmoothingBox =
        smoothingBox("FasterSmoothness", "Faster smoothing",
                     "Enables slightly faster algorithm, which can however often cause unnecessary curving.",
                     first.SmoothingType == EkEnvelopeSmoothing::Mode2, &EkEnvelopeGraphMenu::OnSmoothnessCheckChange);
    button(smoothing, "Clear", "Clear smoothing", "Makes the smoothing length zero, thus disabled.", EkStdIcon::Delete)
        ->OnButtonClick.Connect(this, &EkEnvelopeGraphMenu::OnClearSmoothing);
  }
  ButtonRow = EkOkCancelButtonRow::Create(this, false);
}

// Shapes are laid out on a 64 x 64 grid with a 3 unit margin and multiplied by k. At size 40, k is
// 0.625, so the start point (3, 61) lands at (1.875, 38.125).
void EkEnvelopeGraphMenu::DrawTypeIcons(EkBitmap (&icons)[8], EkColor color, int32_t size) {
  // The array doubles as a cache: once the first icon has a width nothing is redrawn, even if the
  // colour or size passed in differs.
  if (icons[0].width > 0) return;
  const int32_t op = EkColorOp::Overlay;
  const double k = size / 64.0;
  auto exponential = [] {
    Pt a, b;
    b.x = b.y = 1;
    return EkEnvelopeComputer::ItemExponencial(a, b, 0.9);
  }();
  auto bezier = [] {
    Pt a, b;
    b.x = b.y = 1;
    return EkEnvelopeComputer::ItemBezier(a, b, 1.0, 0.2);
  }();
  EkCubicSegment cubic;
  cubic.Fit(0, 0, 2, 1, 1, 3);
  // Two units, rounded, but at least one pixel: size 64 gives 2.5, cut to 2, and size 40 gives
  // 1.75, cut to 1.
  const int32_t radius = std::max(1, static_cast<int32_t>(2 * k + 0.5));
  for (int32_t type = 0; type < EkEnvelopePointType::Count; ++type) {
    EkBitmap fresh(size, size, false);
    icons[type].Swap(fresh);
    icons[type].SetAll(EkColor{});
    EkDrawerToEkBitmap drawer;
    drawer.bitmap = &icons[type];
    drawer.MoveToF(3 * k, 61 * k);
    auto lineTo = [&](double x, double y) { drawer.LineToF(x * k, y * k, color, op); };
    auto disc = [&](double x, double y) {
      drawer.FillCircle(static_cast<int32_t>(x * k), static_cast<int32_t>(y * k), radius, color, op);
    };
    // Three rises at x 17.5, 32 and 46.5, a quarter of the 58 unit width apart. The two middle
    // levels are 0.33 and 0.66 of the height: 61 - 58 * 0.33 = 41.86.
    if (type == EkEnvelopePointType::Stairs) {
      for (auto [x, y] : {std::pair{17.5, 61.0},
                          {17.5, 41.86},
                          {32.0, 41.86},
                          {32.0, 22.72},
                          {46.5, 22.72},
                          {46.5, 3.0},
                          {61.0, 3.0}})
        lineTo(x, y);
      continue;
    }
    if (type == EkEnvelopePointType::Pulses) {
      for (auto [x, y] : {std::pair{3.0, 3.0},
                          {17.5, 3.0},
                          {17.5, 61.0},
                          {32.0, 61.0},
                          {32.0, 3.0},
                          {46.5, 3.0},
                          {46.5, 61.0},
                          {61.0, 61.0},
                          {61.0, 3.0}})
        lineTo(x, y);
      continue;
    }
    // Maps t in 0..1 to a height for the types drawn as curves. Stairs and Pulses have already
    // left the loop by continue, so default serves only the remaining types.
    auto f = [&](double t) {
      switch (type) {
        case EkEnvelopePointType::Mode1: return t * t;
        case EkEnvelopePointType::Mode2: return t * t * t * t;
        case EkEnvelopePointType::Mode3: return exponential.ValueAt(t);
        case EkEnvelopePointType::Free1: return bezier.ValueAt(t);
        default: return cubic.ValueAt(t);
      }
    };
    // Plots one short line per grid unit, from x 4 to x 60. The y axis points down, so height 0 is
    // y 61 and height 1 is y 3. For Mode1 at j = 29, t is 0.5, the height 0.25 and y 46.5.
    for (int32_t j = 1; j <= 57; ++j) {
      const double t = j / 58.0;
      lineTo(j + 3, 61 - 58 * f(t));
    }
    // Marks the middle of the curve, t = 29 / 58 = 0.5, at x 32. The y is cut to a whole grid unit
    // before scaling, so 46.5 for Mode1 becomes 46.
    if (type <= EkEnvelopePointType::Mode3) disc(29 + 3, static_cast<int32_t>(61 - 58 * f(29 / 58.0)));
    // The loop stops at x 60; this last stroke takes the curve into the top right corner.
    if (type == EkEnvelopePointType::Mode3) lineTo(61, 3);
    if (type == EkEnvelopePointType::Free1) disc(61, 50);
  }
}

// Fills lines greedily, word by word. A word longer than columns is not split and gets a line of
// its own, so a line can exceed the limit in that case.
EkString EkEnvelopeGraphMenu::WrapInfo(const EkString& text, int32_t columns) {
  EkList<EkString> words, lines;
  text.Split(u' ', words);
  EkString line;
  for (const EkString& word : words) {
    if (word.IsEmpty()) continue;
    // The 1 is the joining space. With 45 columns, a line of 40 characters still takes a word of 4
    // (45 in all), while a word of 5 would make 46 and starts a new line.
    if (!line.IsEmpty() && line.Length() + 1 + word.Length() > columns) {
      lines.Add(line);
      line = EkString();
    }
    line = line.IsEmpty() ? word : line + EkString(" ") + word;
  }
  // The loop stores a line only when the next word does not fit, so the last one is still pending
  // here.
  if (!line.IsEmpty()) lines.Add(line);
  return EkString::Join(lines, EkString("<p>"));
}

// ---- Running.

int32_t EkEnvelopeGraphMenu::ExecuteMenu() {
  int32_t result = 0;
  bool done = EkCatchAll("EkEnvelopeGraphMenu::ExecuteMenu", [&] {
    UpdateMinimalSizes();
    MoveOnScreen(Editor->GetScreenCursorPosition());
    result = ShowModal(Editor);
    if (result == ResultInsert) {
      // Uses the position stored by the constructor, because the pointer has since moved to the
      // menu's button.
      Graph->AddPointAt(Editor, MenuX, MenuY, 0);
    } else if (result == ResultClear) {
      {
        EkSynchronizerLocker locker(Graph->Lock);
        // Walks TargetPoints while deleting from Points, so the loop is not disturbed. The index
        // is looked up afresh for each target because earlier deletions shift the points behind
        // them; a target no longer in the list is passed over.
        for (Pt* p : TargetPoints) {
          if ((p->Flags & (Pt::FixedX | Pt::FixedY)) != 0) continue;
          int32_t at = MenuEnvelope->Points.IndexOf(p);
          if (at >= 0) MenuEnvelope->Points.DeleteAt(at);
        }
      }
      // The inner block has ended, so the lock is released before the change event goes out.
      PostChanged();
    }
  });
  // result is already set when the insertion or deletion starts, so done is what turns a failure
  // in that step into 0.
  return done ? result : 0;
}

void EkEnvelopeGraphMenu::PostChanged() {
  Graph->NotifyChanged();
  Editor->Invalidate();
}

// ---- Handlers.

template <class Edit>
void EkEnvelopeGraphMenu::EditTargets(const char* name, Edit&& edit) {
  EkCatchAll(name, [&] {
    {
      // Held for the edit alone and released at the end of this block, before PostChanged. A
      // return inside an edit leaves only that edit, and PostChanged still runs; an exception
      // skips it.
      EkSynchronizerLocker locker(Graph->Lock);
      edit();
    }
    PostChanged();
  });
}

// Changes one bit and leaves the others alone: with bit 4, flags of 3 become 7 when switched on
// and 3 again when switched off. It takes no lock itself, so it is called from within EditTargets.
void EkEnvelopeGraphMenu::SetTargetFlag(int32_t bit, bool on) {
  for (Pt* p : TargetPoints) p->Flags = on ? p->Flags | bit : p->Flags & ~bit;
}

// Shared by the drawing mode and snap boxes, so it copies the state of each existing box,
// whichever one changed. These switches leave the points alone; the editor is repainted, but no
// change event is sent.
void EkEnvelopeGraphMenu::OnGlobalChange(EkOnNotifyParams&) {
  EkCatchAll("EkEnvelopeGraphMenu::OnGlobalChange", [&] {
    MenuEnvelope->DrawingMode = DrawingModeBox->GetState() != 0 ? 1 : 0;
    if (SnapXBox != nullptr) MenuEnvelope->SnapToGridX = SnapXBox->GetState() != 0 ? 1 : 0;
    if (SnapYBox != nullptr) MenuEnvelope->SnapToGridY = SnapYBox->GetState() != 0 ? 1 : 0;
    Editor->Invalidate();
  });
}

void EkEnvelopeGraphMenu::OnLockChange(EkOnNotifyParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnLockChange", [&] { SetTargetFlag(Pt::Locked, LockedBox->GetState() != 0); });
}

void EkEnvelopeGraphMenu::OnLockSidesChange(EkOnNotifyParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnLockSidesChange",
              [&] { SetTargetFlag(Pt::LockSides, LockSidesBox->GetState() != 0); });
}

void EkEnvelopeGraphMenu::OnProportionalChange(EkOnNotifyParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnProportionalChange",
              [&] { SetTargetFlag(Pt::Proportional, ProportionalBox->GetState() != 0); });
}

void EkEnvelopeGraphMenu::OnSmoothnessCheckChange(EkOnNotifyParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnSmoothnessCheckChange", [&] {
    const int32_t type = FasterSmoothingBox->GetState() != 0 ? EkEnvelopeSmoothing::Mode2 : EkEnvelopeSmoothing::Mode1;
    for (Pt* p : TargetPoints) p->SmoothingType = type;
  });
}

void EkEnvelopeGraphMenu::OnCurvatureChange(EkOnNotifyParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnCurvatureChange", [&] {
    const int32_t type = TypeSelector->GetSelected();
    for (Pt* p : TargetPoints) p->Type = type;
  });
}

void EkEnvelopeGraphMenu::OnClearCurvature(EkOnClickParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnClearCurvature", [&] {
    // Only the curvature values are reset; the segment type chosen in the selector stays.
    for (Pt* p : TargetPoints) p->cx = p->c = 0;
  });
}

void EkEnvelopeGraphMenu::OnClearSmoothing(EkOnClickParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnClearSmoothing", [&] {
    for (Pt* p : TargetPoints) p->SmoothX1 = p->SmoothX2 = 0;
  });
}

void EkEnvelopeGraphMenu::OnDistribute(EkOnClickParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnDistribute", [&] {
    const int32_t n = TargetPoints.Count();
    if (n < 3) return;
    // The ends come from the order of the target list, not from a search for the smallest and
    // largest x.
    const double a = TargetPoints[0]->x, b = TargetPoints[n - 1]->x;
    // Locked and x-fixed points keep their place; normalising keeps the order.
    for (int32_t i = 1; i < n - 1; ++i)
      if ((TargetPoints[i]->Flags & (Pt::FixedX | Pt::Locked)) == 0) TargetPoints[i]->x = a + (b - a) / (n - 1) * i;
    MenuEnvelope->Normalize();
  });
}

void EkEnvelopeGraphMenu::OnRandomize(EkOnClickParams&) {
  EditTargets("EkEnvelopeGraphMenu::OnRandomize", [&] {
    const double range = MenuEnvelope->MaxY - MenuEnvelope->MinY;
    for (Pt* p : TargetPoints) {
      // Advances a linear congruential generator whose unsigned arithmetic wraps on overflow. It
      // steps before the flag test, so a skipped point uses up a number too and the other points'
      // shifts do not depend on it.
      EkRandomState = EkRandomState * 214013u + 2531011u;
      const int32_t r = static_cast<int32_t>((EkRandomState >> 16) & 0x7FFF);
      if ((p->Flags & (Pt::FixedY | Pt::Locked)) != 0) continue;
      // r runs from 0 to 32767, so the factor lies between just above -1 and exactly 1, and y
      // moves by at most a tenth of the range. With a range of 1, r = 32767 adds 0.1 and r = 16383
      // adds nothing.
      p->y += range * 0.1 * (r - 16383) / 16384;
    }
    MenuEnvelope->Normalize();
  });
}

void EkEnvelopeGraphMenu::OnStepSequencer(EkOnClickParams&) {
  EkCatchAll("EkEnvelopeGraphMenu::OnStepSequencer", [&] {
    EkEnvelopeGraph& g = *Graph;
    // A negative count means the graph has no step sequence yet. The count and values live in the
    // graph, so a later menu starts from the previous sequence. Every value is filled, not just
    // the first eight, so steps added in the editor start at BaseValue as well.
    if (g.StepCount < 0) {
      g.StepCount = 8;
      for (float& v : g.StepValues) v = static_cast<float>(g.BaseValue);
    }
    EkStepSequencerEditor steps("EnvelopeStepSequencerEditor", EkTranslate("Step sequencer"), &g.StepCount,
                                g.StepValues);
    steps.minimum = MenuEnvelope->MinY;
    steps.maximum = MenuEnvelope->MaxY;
    steps.base = g.BaseValue;
    // Any result other than 1 leaves the envelope's points as they were.
    if (steps.ShowModal(this) != 1) return;
    {
      EkSynchronizerLocker locker(g.Lock);
      EkEnvelope& e = *MenuEnvelope;
      // From here on TargetPoints refers to points that are no longer in the envelope, so none of
      // the target handlers may run again; the menu is closed below.
      e.Points.Clear();
      for (int32_t k = 0; k < g.StepCount; ++k) {
        auto* p = new Pt;
        // Each point sits at the start of its step: eight steps over 0 to 1 give 0, 0.125 and so
        // on up to 0.875, with no point at MaxX. A count of 0 never enters the loop, so there is
        // no division by zero.
        p->x = e.MinX + static_cast<double>(k) / g.StepCount * (e.MaxX - e.MinX);
        p->y = g.StepValues[k];
        p->Flags = Pt::LockSides | Pt::Proportional;
        p->Type = EkEnvelopePointType::Stairs;
        p->SmoothingType = 0;
        e.Points.Add(p);
      }
    }
    PostChanged();
    // 1 is neither ResultInsert nor ResultClear, so ExecuteMenu returns it without touching the
    // new points.
    CloseWithResult(1);
  });
}
