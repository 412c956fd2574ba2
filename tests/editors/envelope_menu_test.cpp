// The envelope graph's context menu: what it offers for its targets, what
// its boxes and buttons do to the points, its results, the step sequencer,
// its placement, its failure handling and the type icons.
#include "editors/ek_envelope_menu.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_startup.h"
#include "core/ek_sync.h"
#include "editors/ek_envelope_graph.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_step_sequencer.h"
#include "editors_test_util.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"
#include "widgets/ek_selector.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Pt = EkEnvelopePoint;
using Type = EkEnvelopePointType;
using editors_test::AddPoints;

// The flags AddPoints gives a point when a test names none; the box test and the step sequencer
// test compare against this value to see that a point has no other flag set.
constexpr int32_t kFree = Pt::LockSides | Pt::Proportional;

// Looks at direct children only, so a button inside a group is reached by two nested calls, first
// the group and then the button. The result is nullptr when no child has the id, and the callers
// that dereference it at once rely on the menu offering that entry.
EkControl* Child(EkControl* parent, const char* id) {
  for (EkControl* c : parent->children)
    if (c->GetID().Utf8() == id) return c;
  return nullptr;
}

struct Sink : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++changes; }
  int changes = 0;
};

// A synchronizer that refuses, or one whose acquiring throws something that
// is no framework exception.
struct FailingLock : EkSynchronizer {
  // A result of 1 stands for a refused lock here, while the throwing variant raises a type that
  // does not derive from the framework's exception. The two take different ways through the menu's
  // handlers: the refusal stays silent, the foreign exception is reported.
  int32_t Acquire(int32_t) override {
    if (throwForeign) throw std::runtime_error("foreign");
    return 1;
  }
  void Release() override {}
  bool throwForeign = false;
};

class EnvelopeMenuTest : public ::testing::Test {
 protected:
  EnvelopeMenuTest() {
    host.style.colors[EkStdColor::Shape] = {20, 40, 160, 255};
    window = EkTest::MakeTestWindow("w", 400, 300);
    editor = EkTest::Place<EkGraphEditor>(window.get(), "graph", {0, 0, 299, 199});
    editor->AddGraph(&graph, true);
    window->ShowWindowTree();
    graph.ChangedEvent.Connect(&sink, &Sink::Changed);
  }
  // Members are destroyed in reverse order, so graph dies before window. Emptying the editor's
  // list first keeps the editor from holding a pointer to a graph that no longer exists.
  ~EnvelopeMenuTest() override { editor->graphs.Clear(); }

  EkEnvelope& E() { return *graph.Envelope; }
  Pt& P(int32_t i) { return *E().Points[i]; }
  // Collects the envelope's own point pointers, not copies. A list is therefore stale once its
  // points are cleared or deleted, and the tests build a new one after such a step.
  EkList<Pt*> Targets(std::initializer_list<int32_t> indexes) {
    EkList<Pt*> out;
    for (int32_t i : indexes) out.Add(E().Points[i]);
    return out;
  }
  // The menu position (120, 60) is in the graph's pixel coordinates; the insert test maps the same
  // two numbers through ValueX and ValueY to find where the new point must be.
  std::unique_ptr<EkEnvelopeGraphMenu> Menu(EkList<Pt*>& targets, bool insert = true) {
    return std::make_unique<EkEnvelopeGraphMenu>(editor, &graph, EkPoint{120, 60}, targets, insert);
  }
  // Runs the pending events first, because notifications are counted when the queue delivers them,
  // then hands out the count and resets it. A call whose result is ignored thus discards whatever
  // the setup has caused so far.
  int Changes() {
    host.queue.ProcessEvents();
    int n = sink.changes;
    sink.changes = 0;
    return n;
  }

  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkGraphEditor* editor = nullptr;
  EkEnvelopeGraph graph;
  Sink sink;
};

// The caption depends on how the targets compare with the envelope's points. One of three gives
// "Point properties", three of four are counted, and a full match reads "all points", even for one
// of one or none of none. Distribute shows up for three targets but not for one or two, since it
// needs a point between the outer ones.
TEST_F(EnvelopeMenuTest, OffersWhatFitsItsTargets) {
  struct Case {
    const char* what;
    int32_t points;
    std::vector<int32_t> targets;
    bool insert;
    const char* caption;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"one unselected point of several",
       3,
       {1},
       false,
       "Point properties",
       {"Randomize", "Curvature"},
       {"Insert", "Distribute"}},
      {"the one point of a one-point envelope", 1, {0}, false, "Properties of all points", {"Randomize"}, {"Insert"}},
      {"three selected points of four", 4, {0, 1, 2}, false, "Properties of 3 points", {"Distribute"}, {"Insert"}},
      {"empty space without selection",
       2,
       {0, 1},
       true,
       "Properties of all points",
       {"Insert", "StepSequencer"},
       {"Distribute"}},
      {"an empty envelope",
       0,
       {},
       true,
       "Properties of all points",
       {"DrawingMode", "Locked", "Insert"},
       {"Randomize", "Clear", "Curvature", "Smoothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E().Points.Clear();
    // Spreads the points over ascending x values inside 0 to 1: four of them lie at 0.1, 0.3, 0.5
    // and 0.7.
    for (int32_t i = 0; i < c.points; ++i) AddPoints(E(), {{0.1 + 0.2 * i, 0.5}});
    EkList<Pt*> targets;
    for (int32_t i : c.targets) targets.Add(E().Points[i]);
    auto menu = Menu(targets, c.insert);
    EXPECT_EQ(menu->GetCaptionContent()->text.Utf8(), c.caption);
    EXPECT_EQ(menu->GetID().Utf8(), "EnvelopeMenu");
    EXPECT_EQ(menu->controlType, EkControlType::Window);
    EXPECT_EQ(menu->captionType, 2);
    EXPECT_TRUE(menu->GetFlag(EkControlFlag::closeOnDeactivate));
    for (const char* id : c.present) EXPECT_NE(Child(menu.get(), id), nullptr) << id;
    for (const char* id : c.absent) EXPECT_EQ(Child(menu.get(), id), nullptr) << id;
    // The editor has no grid lines in this test, so there is nothing to snap to; the next test
    // adds a y line and gets just the y box.
    EXPECT_EQ(menu->SnapXBox, nullptr);
    EXPECT_EQ(menu->SnapYBox, nullptr);
    ASSERT_NE(menu->ButtonRow.first, nullptr);
    EXPECT_EQ(menu->ButtonRow.first->GetID().Utf8(), "okbutton");
    EXPECT_EQ(menu->ButtonRow.second, nullptr);
  }
}

TEST_F(EnvelopeMenuTest, LimitsDisableInsertAndClearAndGridsAddSnapBoxes) {
  // Two points with both limits at 2 leave no room in either direction: one more would exceed
  // MaxPoints, one fewer would fall below MinPoints. Only the first point is made Stairs and
  // locked, which shows how the menu sums up mixed targets.
  AddPoints(E(), {{0.2, 0.5, Type::Stairs}, {0.8, 0.5}});
  P(0).Flags |= Pt::Locked;
  editor->yGrid.Add(0.5);
  graph.MaxPoints = 2;
  graph.MinPoints = 2;
  EkList<Pt*> targets = Targets({0, 1});
  auto menu = Menu(targets);
  EXPECT_FALSE(Child(menu.get(), "Insert")->IsEnabled());
  EXPECT_FALSE(Child(menu.get(), "Clear")->IsEnabled());
  EXPECT_EQ(menu->SnapXBox, nullptr);
  ASSERT_NE(menu->SnapYBox, nullptr);
  EXPECT_EQ(menu->LockedCount, 1);
  EXPECT_EQ(menu->LockedBox->GetState(), 0);  // not every target is locked
  // With mixed types the selector shows the type of the first target.
  EXPECT_EQ(menu->TypeSelector->GetSelected(), Type::Stairs);
  EXPECT_EQ(menu->LockSidesBox->GetState(), 1);
}

TEST_F(EnvelopeMenuTest, EachBoxAndButtonActsOnEveryTargetOnce) {
  using Menu_ = EkEnvelopeGraphMenu;
  // Each row holds an action on the menu, a predicate that the two targets must satisfy
  // afterwards, and the number of change notifications. That number is 1 although two points
  // change, so a handler has to notify once per action and not once per point. DrawingMode belongs
  // to the envelope, hence its trivial predicate and its 0.
  struct Case {
    const char* what;
    std::function<void(Menu_&)> act;
    std::function<bool(const Pt&)> done;
    int changes;
  } cases[] = {
      {"Locked", [](Menu_& m) { m.LockedBox->Toggle(); }, [](const Pt& p) { return (p.Flags & Pt::Locked) != 0; }, 1},
      {"LockSides", [](Menu_& m) { m.LockSidesBox->Toggle(); },
       [](const Pt& p) { return (p.Flags & Pt::LockSides) == 0 && p.SmoothX2 == 0.25; }, 1},
      {"Proportional", [](Menu_& m) { m.ProportionalBox->Toggle(); },
       [](const Pt& p) { return (p.Flags & Pt::Proportional) == 0; }, 1},
      {"FasterSmoothness", [](Menu_& m) { m.FasterSmoothingBox->Toggle(); },
       [](const Pt& p) { return p.SmoothingType == 1; }, 1},
      {"type selector", [](Menu_& m) { m.TypeSelector->SetValue(Type::Pulses, true); },
       [](const Pt& p) { return p.Type == Type::Pulses; }, 1},
      {"Clear curvature",
       [](Menu_& m) { static_cast<EkButton*>(Child(Child(&m, "Curvature"), "Clear"))->OnClick(0, 0); },
       [](const Pt& p) { return p.c == 0 && p.cx == 0; }, 1},
      {"Clear smoothing",
       [](Menu_& m) { static_cast<EkButton*>(Child(Child(&m, "Smoothing"), "Clear"))->OnClick(0, 0); },
       [](const Pt& p) { return p.SmoothX1 == 0 && p.SmoothX2 == 0; }, 1},
      {"DrawingMode", [](Menu_& m) { m.DrawingModeBox->Toggle(); }, [](const Pt&) { return true; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E().Points.Clear();
    E().DrawingMode = 0;
    // The points start with nonzero curvature and smoothing so that the Clear buttons have
    // something to remove. SmoothX2 differs from SmoothX1, which lets the LockSides row prove that
    // unlocking keeps the stored 0.25 instead of copying 0.5 over it.
    AddPoints(E(), {{0.1, 0.2, Type::Free1, 0.5}, {0.5, 0.6, Type::Free1, 0.5}, {0.9, 0.2, Type::Free1, 0.5}});
    for (Pt* p : E().Points) {
      p->cx = 0.3;
      p->SmoothX1 = 0.5;
      p->SmoothX2 = 0.25;
    }
    // The middle point is left out on purpose; its type and flags must come through each action
    // unchanged.
    EkList<Pt*> targets = Targets({0, 2});
    auto menu = Menu(targets);
    Changes();
    c.act(*menu);
    EXPECT_EQ(Changes(), c.changes);
    EXPECT_TRUE(c.done(P(0)));
    EXPECT_TRUE(c.done(P(2)));
    EXPECT_EQ(P(1).Type, Type::Free1);  // not a target
    EXPECT_EQ(P(1).Flags, kFree);
  }
  // DrawingMode is reset to 0 at the start of each pass, so this check holds only as long as the
  // DrawingMode row stays last in the table.
  EXPECT_EQ(E().DrawingMode, 1);
}

// The outer targets stay and the inner ones get equal shares of the span: from 0 to 0.9 the four
// points are 0.9 / 3 = 0.3 apart. A locked point keeps its x but still uses up its slot. With
// index 2 locked at 0.7, index 1 goes to 0.3 and not to 0.35, the middle between its neighbours.
TEST_F(EnvelopeMenuTest, DistributeSpacesTheInnerTargetsAndKeepsLockedOnes) {
  struct Case {
    std::vector<double> xs;
    int32_t locked;  // index, or -1
    std::vector<double> expected;
  } cases[] = {
      {{0, 0.1, 0.2, 0.9}, -1, {0, 0.3, 0.6, 0.9}},
      {{0, 0.1, 0.7, 0.9}, 2, {0, 0.3, 0.7, 0.9}},
      {{0, 0.05, 0.1, 0.9}, 1, {0, 0.05, 0.6, 0.9}},
  };
  for (const Case& c : cases) {
    E().Points.Clear();
    for (double x : c.xs) AddPoints(E(), {{x, 0.5}});
    if (c.locked >= 0) P(c.locked).Flags |= Pt::Locked;
    EkList<Pt*> targets = Targets({0, 1, 2, 3});
    auto menu = Menu(targets);
    static_cast<EkButton*>(Child(menu.get(), "Distribute"))->OnClick(0, 0);
    EXPECT_EQ(Changes(), 1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(P(i).x, c.expected[i], 1e-12) << i;
  }
}

// The expected offsets equal (((s >> 16) & 0x7fff) + 1) / 32768 * 0.2 - 0.1, where s is the state
// after its step. From 0 the first step gives s = 2531011, whose upper part is 38, so the offset
// is 39 / 32768 * 0.2 - 0.1 = -0.0997620.
TEST_F(EnvelopeMenuTest, RandomizeStepsTheSharedStateForEveryTarget) {
  AddPoints(E(), {{0.1, 0.5}, {0.4, 0.5}, {0.6, 0.5}, {0.9, 0.5, Type::Mode2, 0, kFree | Pt::FixedY}});
  EkList<Pt*> targets = Targets({0, 1, 2, 3});
  auto menu = Menu(targets);
  // The state is global and shared, so it is set right before the click; otherwise the numbers
  // would depend on what ran earlier.
  EkRandomState = 0;
  static_cast<EkButton*>(Child(menu.get(), "Randomize"))->OnClick(0, 0);
  EXPECT_EQ(Changes(), 1);
  EXPECT_NEAR(P(0).y, 0.5 - 0.0997620, 1e-7);
  EXPECT_NEAR(P(1).y, 0.5 - 0.0528809, 1e-7);
  EXPECT_NEAR(P(2).y, 0.5 + 0.0296326, 1e-7);
  EXPECT_EQ(P(3).y, 0.5);  // fixed in y, though the state stepped for it
  // Repeats the generator with unsigned arithmetic, which wraps modulo 2^32. Four steps are needed
  // for a match, one of them for the point that may not move in y.
  uint32_t s = 0;
  for (int i = 0; i < 4; ++i) s = s * 214013u + 2531011u;
  EXPECT_EQ(EkRandomState, s);
}

TEST_F(EnvelopeMenuTest, ResultsInsertAtTheMenuOrClearTheFreeTargets) {
  // Clear spares the two FixedX points but removes the locked one at 0.6: Locked does not protect
  // a point from deletion here.
  AddPoints(E(), {{0.0, 0.5, Type::Mode2, 0, kFree | Pt::FixedX},
                  {0.3, 0.5},
                  {0.6, 0.5, Type::Mode2, 0, kFree | Pt::Locked},
                  {1.0, 0.5, Type::Mode2, 0, kFree | Pt::FixedX}});
  EkList<Pt*> targets = Targets({0, 1, 2, 3});
  {
    auto menu = Menu(targets);
    // ExecuteMenu does not return until the menu closes, so the click is queued as a script that
    // runs while the menu is modal. The envelope is changed by the time ExecuteMenu returns.
    host.windowSystem.modalScripts.push_back(
        [&](EkWindowClient*) { static_cast<EkButton*>(Child(menu.get(), "Clear"))->OnClick(0, 0); });
    EXPECT_EQ(menu->ExecuteMenu(), EkEnvelopeGraphMenu::ResultClear);
  }
  ASSERT_EQ(E().Points.Count(), 2);
  EXPECT_EQ(P(0).x, 0.0);
  EXPECT_EQ(P(1).x, 1.0);
  EXPECT_EQ(Changes(), 1);

  // The earlier list still names the deleted points, so the second menu gets a list of the two
  // that remain.
  EkList<Pt*> all = Targets({0, 1});
  auto menu = Menu(all);
  host.windowSystem.modalScripts.push_back(
      [&](EkWindowClient*) { static_cast<EkButton*>(Child(menu.get(), "Insert"))->OnClick(0, 0); });
  EXPECT_EQ(menu->ExecuteMenu(), EkEnvelopeGraphMenu::ResultInsert);
  ASSERT_EQ(E().Points.Count(), 3);
  EXPECT_NEAR(P(1).x, graph.ValueX(120), 1e-12);
  EXPECT_NEAR(P(1).y, graph.ValueY(60), 1e-12);
}

// Three modal scripts run in the order they were added: the first belongs to the menu and clicks
// StepSequencer twice, and each click opens an editor that takes the next script. Cancel must
// leave menu and points alone, while OK also closes the menu with result 1.
TEST_F(EnvelopeMenuTest, StepSequencerMakesStairsOnOkAndNothingOnCancel) {
  AddPoints(E(), {{0.2, 0.3}, {0.8, 0.7}});
  graph.BaseValue = 0.25;
  EkList<Pt*> targets = Targets({0, 1});
  auto menu = Menu(targets);
  EkButton* open = static_cast<EkButton*>(Child(menu.get(), "StepSequencer"));
  int32_t stepRuns = 0;
  // Cancel first: the menu stays and the envelope is as it was.
  host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
    open->OnClick(0, 0);
    host.queue.ProcessEvents();
    EXPECT_EQ(E().Points.Count(), 2);
    open->OnClick(0, 0);
    host.queue.ProcessEvents();
  });
  for (int32_t button : {2, 1})
    host.windowSystem.modalScripts.push_back([&, button](EkWindowClient* control) {
      ++stepRuns;
      auto* steps = dynamic_cast<EkStepSequencerEditor*>(static_cast<EkControl*>(control));
      // A failed ASSERT leaves only this lambda, not the test, so stepRuns is raised before it.
      ASSERT_NE(steps, nullptr);
      EXPECT_EQ(steps->GetID().Utf8(), "EnvelopeStepSequencerEditor");
      EXPECT_EQ(steps->base, 0.25);
      (button == 1 ? steps->okButton : steps->cancelButton)->OnClick(0, 0);
    });
  EXPECT_EQ(menu->ExecuteMenu(), 1);
  EXPECT_EQ(stepRuns, 2);
  EXPECT_EQ(graph.StepCount, 8);
  ASSERT_EQ(E().Points.Count(), 8);
  // The two old points are replaced by eight steps of 1 / 8 = 0.125 each, and their height is the
  // graph's BaseValue because no step was edited.
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_DOUBLE_EQ(P(k).x, k * 0.125);
    EXPECT_EQ(P(k).y, 0.25);
    EXPECT_EQ(P(k).Type, Type::Stairs);
    EXPECT_EQ(P(k).Flags, kFree);
  }
}

TEST_F(EnvelopeMenuTest, OpensInsideTheWorkAreaAtTheBottomRightCorner) {
  // Each monitor has its full area and its work area. The pointer sits in the last pixel of the
  // second monitor, 40 rows below the work area's bottom at 727, so the menu has to move up and
  // left to fit.
  host.windowSystem.monitors = {{{0, 0, 799, 599}, {0, 0, 799, 559}}, {{800, 0, 1823, 767}, {800, 0, 1823, 727}}};
  host.windowSystem.screenMouse = {1823, 767};
  AddPoints(E(), {{0.2, 0.3}, {0.8, 0.7}});
  EkList<Pt*> targets = Targets({0, 1});
  auto menu = Menu(targets);
  EkRect placed;
  host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
    EkPoint at = menu->GetStoredPosition();
    EkSize size = menu->GetEffectiveSize();
    // Rectangles include their right and bottom pixels, hence the - 1. The values are taken inside
    // the script because the menu is placed when it opens.
    placed = {at.x, at.y, at.x + size.width - 1, at.y + size.height - 1};
    menu->CloseWithResult(1);
  });
  EXPECT_EQ(menu->ExecuteMenu(), 1);
  EXPECT_GE(placed.left, 800);
  EXPECT_LE(placed.right, 1823);
  EXPECT_LE(placed.bottom, 727);
  // Rules out a menu of almost no size, which would meet the limits above without proving
  // anything.
  EXPECT_GT(placed.right - placed.left, 10);
}

TEST_F(EnvelopeMenuTest, FailuresLeaveThePointsAndReportForeignExceptions) {
  AddPoints(E(), {{0.2, 0.3}, {0.8, 0.7}});
  EkList<Pt*> targets = Targets({0, 1});
  auto menu = Menu(targets);
  std::vector<std::string> reports;
  EkSetDiagnosticSink([&](const EkString& text) { reports.push_back(text.Utf8()); });
  FailingLock lock;
  graph.Lock = &lock;
  Changes();
  static_cast<EkButton*>(Child(Child(menu.get(), "Smoothing"), "Clear"))->OnClick(0, 0);
  // Set between the click and the run of the queue, so a clear that was merely delayed would still
  // be noticed.
  P(0).SmoothX1 = 0.5;
  menu->LockSidesBox->Toggle();
  host.queue.ProcessEvents();
  EXPECT_NE(P(0).Flags & Pt::LockSides, 0);
  EXPECT_EQ(P(0).SmoothX1, 0.5);
  EXPECT_EQ(Changes(), 0);
  EXPECT_TRUE(reports.empty());

  lock.throwForeign = true;
  static_cast<EkButton*>(Child(menu.get(), "Randomize"))->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_EQ(reports, (std::vector<std::string>{"SYSTEM EXCEPTION! EkEnvelopeGraphMenu::OnRandomize"}));
  // The sink refers to the local reports, and graph belongs to the fixture and outlives lock. Both
  // are detached before the locals go, so that neither is used after its end.
  EkSetDiagnosticSink({});
  graph.Lock = nullptr;
}

TEST_F(EnvelopeMenuTest, ARightClickOnTheGraphRunsTheMenu) {
  AddPoints(E(), {{0.2, 0.3}, {0.8, 0.7}});
  std::string shown;
  host.windowSystem.modalScripts.push_back([&](EkWindowClient* control) {
    auto* menu = static_cast<EkEnvelopeGraphMenu*>(static_cast<EkControl*>(control));
    shown = menu->GetID().Utf8();
    EXPECT_EQ(menu->TargetPoints.Count(), 2);
    menu->CloseWithResult(1);
  });
  const EkRect& p = editor->plotRect;
  // Events carry absolute coordinates, so the editor's position is added to the plot's corner. The
  // click hits empty space five pixels inside the plot, and with nothing selected both points
  // become targets.
  EkPoint at = editor->GetAbsolutePosition();
  editor->DispatchEvent(EkTest::MakeEvent(EkSystemEvent::RightDown, at.x + p.left + 5, at.y + p.top + 5));
  editor->DispatchEvent(EkTest::MakeEvent(EkSystemEvent::RightUp, at.x + p.left + 5, at.y + p.top + 5));
  EXPECT_EQ(shown, "EnvelopeMenu");
  EXPECT_EQ(E().Points.Count(), 2);
}

TEST_F(EnvelopeMenuTest, GoldenTypeIcons) {
  EkBitmap icons[8];
  EkEnvelopeGraphMenu::DrawTypeIcons(icons, EkColor{40, 40, 40, 255});
  EkBitmap row(8 * 64, 64, false);
  row.SetAll(EkColor{255, 255, 255, 255});
  EkDrawerToEkBitmap drawer;
  drawer.bitmap = &row;
  // BitBlt takes inclusive edges: icon 7 fills the columns 448 to 511 of the 512 pixel row. The
  // icons are blended onto white, so their transparency shows in the golden as well.
  for (int32_t t = 0; t < 8; ++t) drawer.BitBlt(t * 64, 0, t * 64 + 63, 63, icons[t], 0, 0, 255, EkColorOp::Alphablend);
  EXPECT_TRUE(EkTest::MatchesGolden(row, "editors_menu_type_icons"));
}

}  // namespace
