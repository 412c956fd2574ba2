// Envelope presets (payload, reading, refusals, preview icon, small drawing)
// and the two envelope editors: the embedded control and the modal window
// run with scripted input.
#include "editors/ek_envelope_editor.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "editors/ek_envelope_graph.h"
#include "editors/ek_graph_editor.h"
#include "editors_test_util.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ev = EkSystemEvent;
using Pt = EkEnvelopePoint;
using editors_test::AddPoints;
using editors_test::Attribute;
using editors_test::ExceptionMessage;
using editors_test::ParseXml;

// Keeps the sender of each change in order of arrival, so tests can check how many came and from
// whom.
struct Sink : EkEventTarget {
  void Changed(EkOnNotifyParams& p) { senders.push_back(p.sender); }
  std::vector<EkObject*> senders;
};

// An edited envelope behind a lock that records whether it is held when the
// owner hears of a change.
struct RecordingTarget : EkEnvelopePresetBase, EkSynchronizer {
  // The struct is its own lock: Acquire and Release only count the nesting, and NotifyChanged
  // stores that count, so a recorded 0 means that the lock was free at that moment.
  EkEnvelope* GetEnvelope() override { return &envelope; }
  EkSynchronizer* GetLock() override { return this; }
  void NotifyChanged() override { heldAtNotify.push_back(depth); }
  int32_t Acquire(int32_t) override {
    ++depth;
    return 0;
  }
  void Release() override { --depth; }

  EkEnvelope envelope;
  int depth = 0;
  std::vector<int> heldAtNotify;
};

// The names come in list order, so comparing them with kPresetButtons also checks the order of the
// buttons.
std::vector<std::string> CaptionButtonNames(EkControl* c) {
  std::vector<std::string> names;
  for (EkCaptionButton* b : c->captionButtons) names.push_back(b->name.Utf8());
  return names;
}

const std::vector<std::string> kPresetButtons = {"presetbutton", "presetprevious", "presetnext"};

// Compares the points exactly, without tolerance. Ranges, grid and drawing mode are left out, so a
// test that cares about them has to check them itself.
bool SamePoints(const EkEnvelope& a, const EkEnvelope& b) {
  if (a.Points.Count() != b.Points.Count()) return false;
  for (int32_t i = 0; i < a.Points.Count(); ++i) {
    const Pt& p = *a.Points[i];
    const Pt& q = *b.Points[i];
    if (p.x != q.x || p.y != q.y || p.c != q.c || p.cx != q.cx || p.Flags != q.Flags || p.Type != q.Type ||
        p.SmoothingType != q.SmoothingType || p.SmoothX1 != q.SmoothX1 || p.SmoothX2 != q.SmoothX2)
      return false;
  }
  return true;
}

class EnvelopePresetTest : public ::testing::Test {
 protected:
  // Sets a fixed Shape colour, the one the graph is drawn with, before a test makes an icon.
  EnvelopePresetTest() { host.style.colors[EkStdColor::Shape] = {30, 60, 120, 255}; }
  EkTest::EkTestControlHost host;
  RecordingTarget target;
};

TEST_F(EnvelopePresetTest, SavingWritesTheRangesBeforeTheEnvelope) {
  AddPoints(target.envelope, {{0.25, 0.5}});
  EkXmlItem preset(nullptr, "preset");
  EXPECT_TRUE(target.SavePreset(preset, 0, nullptr, false));
  // Numbers are written with twelve decimals, and the default range is 0..1 on both axes.
  for (const char* name : {"minx", "miny"}) EXPECT_EQ(Attribute(preset, name), "0.000000000000");
  for (const char* name : {"maxx", "maxy"}) EXPECT_EQ(Attribute(preset, name), "1.000000000000");
  // The drawing mode is left out while it is 0 and written once it is 1, as the second save shows.
  EXPECT_EQ(Attribute(preset, "DrawingMode"), "<none>");
  ASSERT_NE(preset.FindSubItem("Point"), nullptr);
  EXPECT_EQ(Attribute(*preset.FindSubItem("Point"), "x"), "0.250000000000");
  target.envelope.DrawingMode = 1;
  EkXmlItem drawing(nullptr, "preset");
  target.SavePreset(drawing, 0, nullptr, false);
  EXPECT_EQ(Attribute(drawing, "DrawingMode"), "1");
  // A depth of zero after both saves means that each Acquire was matched by a Release.
  EXPECT_EQ(target.depth, 0);
}

TEST_F(EnvelopePresetTest, LoadingKeepsTheRangesAndNotifiesAfterTheLock) {
  // Saved from an envelope of y range -1..1.
  RecordingTarget signedSource;
  signedSource.envelope.MinY = -1;
  AddPoints(signedSource.envelope, {{0.1, -0.8}, {0.9, 0.6}});
  EkXmlItem preset(nullptr, "preset");
  signedSource.SavePreset(preset, 0, nullptr, false);

  // Loading succeeds although the preset was saved for another y range. The target keeps its own
  // range 0..1 and the points are clamped to it, so -0.8 becomes 0 and 0.6 stays.
  EXPECT_TRUE(target.LoadPreset(preset));
  ASSERT_EQ(target.envelope.Points.Count(), 2);
  EXPECT_EQ(target.envelope.MinY, 0.0);
  EXPECT_EQ(target.envelope.Points[0]->y, 0.0);
  EXPECT_EQ(target.envelope.Points[1]->y, 0.6);
  // There is one entry, and it is 0: a load notifies once, after the lock has been released.
  EXPECT_EQ(target.heldAtNotify, (std::vector<int>{0}));
  EkContentHandle content = EkContentHandle::Create();
  // The icon is stricter than the load: the preset's miny of -1 differs from the target's 0, so no
  // icon is made and the content keeps no image.
  EXPECT_FALSE(target.MakePresetIcon(preset, content, nullptr));
  EXPECT_EQ(content->image, nullptr);

  // A preset without points is valid and empties the envelope.
  auto empty = ParseXml("<preset/>");
  EXPECT_TRUE(target.LoadPreset(*empty));
  EXPECT_EQ(target.envelope.Points.Count(), 0);
}

TEST_F(EnvelopePresetTest, APresetWithoutRangesFitsRangesOfSixDecimals) {
  auto preset = ParseXml("<preset><Point x=\"0.5\" y=\"0.5\"/></preset>");
  EkContentHandle content = EkContentHandle::Create();
  EXPECT_TRUE(target.MakePresetIcon(*preset, content, nullptr));
  EXPECT_NE(content->image, nullptr);
  // 0.1234567 needs a seventh decimal, so a preset that names no ranges no longer fits this
  // target.
  target.envelope.MaxX = 0.1234567;
  EkContentHandle other = EkContentHandle::Create();
  EXPECT_FALSE(target.MakePresetIcon(*preset, other, nullptr));
  EXPECT_EQ(other->image, nullptr);
}

TEST_F(EnvelopePresetTest, RefusedPresetsChangeNothingAndGetNoIcon) {
  std::string many = "<preset>";
  // So many points are refused as well. The case's empty error text means that some exception is
  // required, whatever its message.
  for (int i = 0; i < 70000; ++i) many += "<Point x=\"0.5\" y=\"0.5\"/>";
  many += "</preset>";
  struct Case {
    std::string xml;
    const char* error;  // of LoadPreset; null: it loads
  } cases[] = {
      {"<preset><Point x=\"nan\" y=\"0.5\"/></preset>", "Invalid number (nan) in attribute (x)."},
      {many, ""},
      {"<preset minx=\"nan\"><Point x=\"0.5\" y=\"0.5\"/></preset>", nullptr},
      {"<preset minx=\"inf\"/>", nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts from the same single point, so a refused load that had already cleared or
    // replaced the points would show.
    target.envelope.Points.Clear();
    AddPoints(target.envelope, {{0.2, 0.3}});
    auto preset = ParseXml(c.xml.c_str());
    // The preset is parsed outside the lambda, so only an exception from LoadPreset is captured.
    std::string error = ExceptionMessage([&] { target.LoadPreset(*preset); });
    // A range that is no finite number does not stop a load, but below it still costs the preset
    // its icon.
    if (c.error == nullptr) {
      EXPECT_EQ(error, "<no exception>");
    } else {
      EXPECT_NE(error, "<no exception>");
      if (*c.error != 0) {
        EXPECT_EQ(error, c.error);
      }
      ASSERT_EQ(target.envelope.Points.Count(), 1);
      EXPECT_EQ(target.envelope.Points[0]->x, 0.2);
    }
    EkContentHandle content = EkContentHandle::Create();
    EXPECT_FALSE(target.MakePresetIcon(*preset, content, nullptr)) << c.xml.substr(0, 40);
    EXPECT_EQ(content->image, nullptr);
  }
}

TEST_F(EnvelopePresetTest, GoldenIcon) {
  auto window = EkTest::MakeTestWindow("w", 100, 100);
  AddPoints(target.envelope, {{0.0, 0.1, EkEnvelopePointType::Mode1, 0.5}, {0.6, 0.9}, {1.0, 0.3}});
  EkXmlItem preset(nullptr, "preset");
  // Saved from the same target, so the ranges match and an icon can be made.
  target.SavePreset(preset, 0, nullptr, false);
  EkContentHandle content = EkContentHandle::FromText("row");
  // The second handle shares the text content, which lets the test see that the image goes into a
  // copy and the original stays without one.
  EkContentHandle shared = content;
  ASSERT_TRUE(target.MakePresetIcon(preset, content, window.get()));
  EXPECT_FALSE(content.SharesWith(shared));  // a shared content is copied first
  EXPECT_EQ(shared->image, nullptr);
  auto* icon = dynamic_cast<EkBitmap*>(content->image);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 48);
  EXPECT_EQ(icon->height, 48);
  EXPECT_TRUE(EkTest::MatchesGolden(*icon, "editors_preset_envelope_icon"));
}

TEST_F(EnvelopePresetTest, DrawNeedsAnAreaAndARange) {
  EkEnvelope e;
  AddPoints(e, {{0.0, 0.0}, {1.0, 1.0}});
  struct Case {
    int32_t width, height;
    double maxY;
    bool draws;
  } cases[] = {{2, 20, 1, false}, {20, 2, 1, false}, {20, 20, 0, false}, {4, 4, 1, true}, {20, 20, 1, true}};
  for (const Case& c : cases) {
    EkTest::EkFixedStyleDrawer drawer(c.width, c.height);
    drawer.target.SetAll(EkColor{255, 255, 255, 255});
    drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    e.MaxY = c.maxY;
    EkEnvelopeGraph::Draw(e, &drawer, EkColorOp::Alphablend);
    bool drew = false;
    // The surface starts white and the curve colour is black, so a red value below 255 at any
    // pixel means that something was drawn.
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) drew = drew || drawer.GetPixel(x, y).r != 255;
    EXPECT_EQ(drew, c.draws) << c.width << " x " << c.height;
  }
  // MaxY on row 0, MinY on row h, from column 1.
  EkTest::EkFixedStyleDrawer drawer(22, 12);
  drawer.target.SetAll(EkColor{255, 255, 255, 255});
  drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
  // Sets the range again so that this part does not depend on the last row of the table.
  e.MaxY = 1;
  EkEnvelopeGraph::Draw(e, &drawer, EkColorOp::Copy);
  // The line rises from the lower left to the upper right: both ends are black, and column 0 stays
  // white.
  EXPECT_EQ(drawer.GetPixel(1, 10).r, 0);
  EXPECT_EQ(drawer.GetPixel(20, 1).r, 0);
  EXPECT_EQ(drawer.GetPixel(0, 10).r, 255);
}

TEST_F(EnvelopePresetTest, ManagerSetupNamesTheTypeAndFile) {
  EkEnvelopeGraph graph;
  auto window = EkTest::MakeTestWindow("w", 100, 100);
  EkEnvelopeGraphPresetManager manager;
  manager.Setup(&graph, window.get());
  EXPECT_EQ(manager.typeName.Utf8(), "ekenvelope");
  // The file name is the type name followed by "presets.xml".
  EXPECT_EQ(manager.PresetsFileName().Utf8(), "ekenvelopepresets.xml");
  EXPECT_EQ(manager.target, &graph);
  EXPECT_EQ(manager.owner, window.get());
  // Applying a preset has to work for a graph that has no lock.
  graph.Lock = nullptr;
  auto preset = ParseXml("<preset><Point x=\"0.5\" y=\"0.25\"/></preset>");
  Sink sink;
  graph.ChangedEvent.Connect(&sink, &Sink::Changed);
  EXPECT_TRUE(manager.ApplyPreset(*preset));
  // Pending events are processed before the sink is read, so a change delivered through the queue
  // is counted too.
  host.queue.ProcessEvents();
  EXPECT_EQ(graph.Envelope->Points.Count(), 1);
  // Exactly one change arrives, sent by the graph; the cast makes both sides pointers to the same
  // EkObject base.
  EXPECT_EQ(sink.senders, (std::vector<EkObject*>{static_cast<EkObject*>(&graph)}));
}

// ---- The editors.

class EnvelopeEditorTest : public ::testing::Test {
 protected:
  // A press, a move and a release of the left button through the window's
  // dispatch, at editor pixels.
  static void Drag(EkGraphEditor* e, EkPoint from, EkPoint to) {
    // Events carry window coordinates, so the editor's absolute position is added to the editor
    // pixels.
    EkPoint at = e->GetAbsolutePosition();
    e->DispatchEvent(EkTest::MakeEvent(Ev::LeftDown, at.x + from.x, at.y + from.y));
    // The move states that the left button is held, which makes it part of a drag and not a plain
    // hover.
    e->DispatchEvent(EkTest::MakeEvent(Ev::MouseMove, at.x + to.x, at.y + to.y, 0, 0, Ev::LeftButton));
    e->DispatchEvent(EkTest::MakeEvent(Ev::LeftUp, at.x + to.x, at.y + to.y));
  }
  static void DoubleClick(EkGraphEditor* e, EkPoint p) {
    EkPoint at = e->GetAbsolutePosition();
    e->DispatchEvent(EkTest::MakeEvent(Ev::LeftDoubleClick, at.x + p.x, at.y + p.y));
    // The release ends the gesture, so the next one does not start with the button down.
    e->DispatchEvent(EkTest::MakeEvent(Ev::LeftUp, at.x + p.x, at.y + p.y));
  }
  // Uses the graph's own rounding, so that a press lands on the pixel where the point is drawn.
  static EkPoint PixelOf(EkEnvelopeGraph& g, const Pt& p) { return {g.RoundX(p.x), g.RoundY(p.y)}; }

  EkTest::EkTestControlHost host;
};

TEST_F(EnvelopeEditorTest, ControlWithoutEnvelopeIsDisabledAndShowsTheUnitRange) {
  auto window = EkTest::MakeTestWindow("w", 400, 300);
  auto* control = new EkEnvelopeEditorControl(window.get(), "env", nullptr);
  EXPECT_FALSE(control->IsEnabled());
  // Given no envelope, the graph holds one of its own, which is where the unit range below comes
  // from.
  EXPECT_TRUE(control->graph.HasFlags(EkEnvelopeGraph::OwnsEnvelope));
  EkGraphEditor* e = control->graphEditor;
  EXPECT_EQ(e->GetID().Utf8(), "Graph");
  EXPECT_EQ(e->controlType, EkControlType::NoBackground);
  EXPECT_EQ(e->minClientSize, (EkSize{300, 200}));
  EXPECT_TRUE(e->HasOption(EkGraphEditor::kXZoomable));
  EXPECT_EQ(std::vector<double>({e->xmin, e->xmax, e->ymin, e->ymax}), (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(control->presets.typeName.Utf8(), "ekenvelope");
  EXPECT_EQ(control->presets.owner, control);
  EXPECT_EQ(CaptionButtonNames(control), kPresetButtons);
}

TEST_F(EnvelopeEditorTest, ControlEditsTheOwnersEnvelopeAndForwardsChanges) {
  EkEnvelope envelope;
  envelope.MinY = -1;
  AddPoints(envelope, {{0.2, -0.5}, {0.8, 0.5}});
  {
    auto window = EkTest::MakeTestWindow("w", 400, 300);
    // The window owns the control and destroys it at the end of this block, before the envelope is
    // checked for the last time.
    auto* control = new EkEnvelopeEditorControl(window.get(), "env", &envelope);
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_EQ(control->graph.Envelope, &envelope);
    EXPECT_EQ(control->graphEditor->ymin, -1.0);
    EXPECT_EQ(control->graphEditor->ymax, 1.0);
    // Showing the window lays out its controls; the plot rectangle is needed for the pixel
    // positions below.
    window->ShowWindowTree();
    Sink sink;
    control->OnChanged.Connect(&sink, &Sink::Changed);
    EkGraphEditor* e = control->graphEditor;
    ASSERT_GT(e->plotRect.right, e->plotRect.left);
    // Drags the first point to the middle of the plot, x = 0.5. That is still left of the second
    // point at 0.8, so the order of the points does not change.
    Drag(e, PixelOf(control->graph, *envelope.Points[0]),
         {e->plotRect.left + (e->plotRect.right - e->plotRect.left) / 2, e->plotRect.top + 10});
    host.queue.ProcessEvents();
    // The tolerance allows for a position that can only be set in whole pixels.
    EXPECT_NEAR(envelope.Points[0]->x, 0.5, 0.01);
    ASSERT_FALSE(sink.senders.empty());
    // The control passes the change on with its graph as the sender, not itself.
    for (EkObject* sender : sink.senders) EXPECT_EQ(sender, static_cast<EkObject*>(&control->graph));
  }
  EXPECT_EQ(envelope.Points.Count(), 2);  // the control is gone, the envelope is not
}

TEST_F(EnvelopeEditorTest, WindowCancelGivesBackTheOpeningEnvelope) {
  EkEnvelope envelope;
  // Values other than the defaults, so that a cancel which restored only the positions of the
  // points would be noticed.
  envelope.MaxX = 2;
  envelope.SnapToGridY = 1;
  AddPoints(envelope, {{0.0, 0.1}, {1.0, 0.9, EkEnvelopePointType::Free1, 0.25}, {2.0, 0.4}});
  envelope.Points[1]->SmoothX1 = 0.3;
  const EkEnvelope opening = envelope;
  auto preset = ParseXml("<preset DrawingMode=\"1\"><Point x=\"0.5\" y=\"0.5\"/><Point x=\"1.5\" y=\"1\"/></preset>");

  // The number is the result ShowModal returns: 2 for cancel, 1 for OK. Both runs start from the
  // opening envelope and make the same three edits.
  for (int32_t button : {2, 1}) {
    envelope = opening;
    EkEnvelopeEditor w("envelope", "Envelope", &envelope);
    EXPECT_FALSE(w.GetFlag(EkControlFlag::saveSubControlState));
    EXPECT_EQ(w.captionFlags, 8);
    EXPECT_EQ(w.graphEditor->GetID().Utf8(), "graph");
    EXPECT_EQ(w.graphEditor->xmax, 2.0);
    EXPECT_EQ(w.presets.typeName.Utf8(), "ekenvelope");
    EXPECT_EQ(CaptionButtonNames(&w), kPresetButtons);
    Sink sink;
    w.OnChanged.Connect(&sink, &Sink::Changed);
    size_t edits = 0;
    // The script is queued first and runs inside ShowModal, where it plays the user; it has to
    // press a button at the end so that the modal loop can finish.
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      EkGraphEditor* e = w.graphEditor;
      EkEnvelopeGraph& g = w.graph;
      const EkRect& p = e->plotRect;
      ASSERT_GT(p.right, p.left);
      Drag(e, PixelOf(g, *envelope.Points[1]), {p.left + 30, p.top + 20});
      ++edits;
      // Three quarters of the range 0..2 is x = 1.5, to the right of the moved middle point, so
      // the new point gets index 2 and the next double click removes that same one.
      DoubleClick(e, {p.left + (p.right - p.left) * 3 / 4, p.top + 5});  // inserts
      ++edits;
      ASSERT_EQ(envelope.Points.Count(), 4);
      DoubleClick(e, PixelOf(g, *envelope.Points[2]));  // deletes
      ++edits;
      EXPECT_EQ(envelope.Points.Count(), 3);
      host.queue.ProcessEvents();
      // Several moves may report more than once, so only a minimum of one change per edit is
      // required.
      EXPECT_GE(sink.senders.size(), edits);
      if (button == 2) {
        // The preset replaces the points and also sets the drawing mode, so cancel has more to
        // undo than the mouse edits.
        w.presets.ApplyPreset(*preset);
        EXPECT_EQ(envelope.DrawingMode, 1);
        w.cancelButton->OnClick(0, 0);
      } else {
        w.okButton->OnClick(0, 0);
      }
    });
    const EkEnvelope before = envelope;
    EXPECT_EQ(w.ShowModal(nullptr), button);
    if (button == 2) {
      // SamePoints covers the points only, hence the separate checks of range, drawing mode and
      // grid.
      EXPECT_TRUE(SamePoints(envelope, opening));
      EXPECT_EQ(envelope.MaxX, 2.0);
      EXPECT_EQ(envelope.DrawingMode, 0);
      EXPECT_EQ(envelope.SnapToGridY, 1);
    } else {
      // OK keeps the edits: the insertion and the deletion cancel out, which leaves three points
      // with the middle one moved.
      EXPECT_FALSE(SamePoints(envelope, opening));
      EXPECT_EQ(envelope.Points.Count(), 3);
    }
  }
}

}  // namespace
