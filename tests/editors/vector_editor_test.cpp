// The vector-2D editor: value sources, clicks and drags, painting, state,
// XML and help.
#include "editors/ek_vector_editor.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "editors_test_util.h"
#include "raster/ek_system_event.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Ev = EkSystemEvent;
using editors_test::ExceptionMessage;
using editors_test::ParseXml;
using Binding = EkValueBinding<EkVector2>;

// Counts the editor's change notifications.
struct ChangeCounter : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int32_t count = 0;
};

class VectorEditorTest : public ::testing::Test {
 protected:
  VectorEditorTest() {
    window = EkTest::MakeTestWindow("w", 200, 200);
    editor = EkTest::Place<EkVector2DEditor>(window.get(), "vector", {10, 20, 10 + 63, 20 + 39});
    window->ShowWindowTree();
    editor->OnChanged.Connect(&changes, &ChangeCounter::Changed);
  }
  // A local point of the editor as a window event.
  int32_t Send(int32_t type, int32_t x, int32_t y, uint8_t modifiers = 0) {
    // The event goes through the window and not straight to the editor, so presses, moves and
    // releases reach the editor by the window's own routing.
    EkPoint at = editor->GetAbsolutePosition();
    return window->DispatchEvent(EkTest::MakeEvent(type, at.x + x, at.y + y, 0, 0, modifiers));
  }
  EkVector2 Value() { return editor->GetValue(); }

  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkVector2DEditor* editor = nullptr;
  ChangeCounter changes;
};

TEST_F(VectorEditorTest, ValueTextsAreReadNormalisedAndNonFiniteOnesRefused) {
  struct Case {
    const char* value;
    double x, y;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"3,4", 0.6, 0.8, nullptr},
      {"3;4", 0.6, 0.8, nullptr},
      {"-5", -1.0, 0.0, nullptr},
      {"1e308,1e308", std::sqrt(0.5), std::sqrt(0.5), nullptr},  // the length overflows, the direction does not
      {"1e-320,0", 1.0, 0.0, nullptr},
      {"0,0", 0.0, 0.0, nullptr},
      {"nan,1", 0, 0, "Invalid number (nan) in attribute (value)."},
      {"1;inf", 0, 0, "Invalid number (inf) in attribute (value)."},
      {"2,1e400", 0, 0, "Invalid number (1e400) in attribute (value)."},
  };
  for (const Case& c : cases) {
    // Starts each case from a known pair, so that a refused text can be seen to leave both
    // components alone, even when only the second is bad. Accepted texts are scaled to length 1:
    // 3,4 has length 5 and becomes 0.6, 0.8. In -5 the second number is missing and counts as 0.
    editor->SetValue(Binding(EkVector2{0.0, -1.0}));
    auto element = ParseXml(std::string("<vector2deditor value=\"") + c.value + "\"/>");
    std::string error = ExceptionMessage([&] { editor->LoadFromXml(*element); });
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.value;
      EXPECT_EQ(Value(), (EkVector2{0.0, -1.0})) << c.value;
    } else {
      EXPECT_EQ(error, "<no exception>") << c.value;
      EXPECT_NEAR(Value().x, c.x, 1e-12) << c.value;
      EXPECT_NEAR(Value().y, c.y, 1e-12) << c.value;
    }
  }
}

TEST_F(VectorEditorTest, BindingsSwitchStorageAndNormaliseWhatTheyReach) {
  EXPECT_EQ(Value(), (EkVector2{1.0, 0.0}));  // the own pair's start
  EkVector2 outside{3.0, -4.0};
  // A pointer binding makes the editor work on outside itself, so outside has to live for as long
  // as it stays bound.
  editor->SetValue(Binding(&outside));
  EXPECT_EQ(editor->vectorTarget, &outside);
  EXPECT_DOUBLE_EQ(outside.x, 0.6);  // normalised in place
  EXPECT_DOUBLE_EQ(outside.y, -0.8);

  // A given pair is written into the outside storage; one equal within
  // 1e-50 is no change (a denormalised pair would otherwise be scaled up).
  editor->SetValue(Binding(EkVector2{0.0, 2.0}));
  EXPECT_EQ(outside, (EkVector2{0.0, 1.0}));
  outside = {1e-60, 0.0};
  editor->SetValue(Binding(EkVector2{0.0, 0.0}));
  EXPECT_EQ(outside, (EkVector2{1e-60, 0.0}));

  // An empty binding returns to the own pair, untouched meanwhile.
  editor->SetValue(Binding());
  // The editor has let go of outside here, which matters because that local ends before the
  // fixture's editor does.
  EXPECT_EQ(editor->vectorTarget, &editor->ownVector);
  EXPECT_EQ(Value(), (EkVector2{1.0, 0.0}));

  EkVector2DEditor bound(nullptr, "bound", Binding(&outside));
  EXPECT_EQ(bound.vectorTarget, &outside);
  // Given a pair and not an address, the constructor keeps it in the editor's own storage, scaled
  // from length 7 to 1.
  EkVector2DEditor given(nullptr, "given", Binding(EkVector2{0.0, -7.0}));
  EXPECT_EQ(given.GetValue(), (EkVector2{0.0, -1.0}));
  EXPECT_EQ(given.vectorTarget, &given.ownVector);
}

TEST_F(VectorEditorTest, PressesAndDragsPointTheVectorFromTheClientCentre) {
  const EkRect& c = editor->clientRect;
  // Halved in whole pixels: a client of 0..63 by 0..39 has its centre at 31, 19.
  const int32_t cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  struct Case {
    bool yUp;
    int32_t dx, dy;
    double x, y;
  } cases[] = {
      {false, 0, 0, 0.0, 0.0},  // the centre: a zero pair stays zero
      {false, 0, 10, 0.0, 1.0}, {true, 0, 10, 0.0, -1.0}, {false, 6, -8, 0.6, -0.8}, {true, -6, -8, -0.6, 0.8},
  };
  // Rows grow downwards on the screen, so YUp flips the sign of y. The offset 6, -8 has length 10
  // and gives 0.6, -0.8, while -6, -8 with YUp gives -0.6, 0.8.
  for (const Case& k : cases) {
    editor->Options() = k.yUp ? EkVector2DEditor::YUp : 0;
    changes.count = 0;
    EXPECT_EQ(Send(Ev::LeftDown, cx + k.dx, cy + k.dy), 1);
    // Ends the press before the next case starts. The release may not post a change of its own,
    // since exactly one is expected below.
    Send(Ev::LeftUp, cx + k.dx, cy + k.dy);
    host.queue.ProcessEvents();
    EXPECT_NEAR(Value().x, k.x, 1e-12) << k.dx << "," << k.dy;
    EXPECT_NEAR(Value().y, k.y, 1e-12) << k.dx << "," << k.dy;
    EXPECT_EQ(changes.count, 1);
  }

  // A move follows the pointer only while the left button is held on the editor.
  editor->Options() = 0;
  Send(Ev::LeftDown, cx + 5, cy);
  Send(Ev::MouseMove, cx, cy - 5, Ev::LeftButton);
  EXPECT_EQ(Value(), (EkVector2{0.0, -1.0}));
  Send(Ev::LeftUp, cx, cy - 5);
  // This move comes after the release and carries no button. If the editor followed it, the pair
  // would become -1, 0.
  Send(Ev::MouseMove, cx - 5, cy);
  EXPECT_EQ(Value(), (EkVector2{0.0, -1.0}));
  // Other buttons pass to the control's own handling.
  Send(Ev::RightDown, cx + 5, cy);
  EXPECT_EQ(Value(), (EkVector2{0.0, -1.0}));
}

TEST_F(VectorEditorTest, PaintsTheCircleOfTheShorterSideAndTheDirection) {
  int32_t w = 0, h = 0;
  editor->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  // The minimum of 64 by 64 is cleared first so that it cannot hold the editor above 40 rows; the
  // client rectangle is then worked out anew from the new size.
  editor->minimalSize = {};
  editor->SetSize(64, 40);
  editor->UpdateClientRects();
  // Ends the test on a mismatch, because the pixel positions below are worked out from this
  // rectangle.
  ASSERT_EQ(editor->clientRect, (EkRect{0, 0, 63, 39}));

  editor->SetValue(Binding(EkVector2{1.0, 1.0}));
  EkTest::EkFixedStyleDrawer drawer(64, 40);
  drawer.target.SetAll(EkColor{255, 255, 255, 255});
  drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
  editor->Paint(&drawer);
  // Centre (31, 19), radius 20: the circle's leftmost pixel is column 11.
  EXPECT_LT(drawer.GetPixel(11, 19).r, 255);
  EXPECT_EQ(drawer.GetPixel(10, 19).r, 255);
  EXPECT_EQ(drawer.GetPixel(31 + 21, 19).r, 255);
  // Ten columns and ten rows from the centre is about 14.1 pixels away, so the point lies on the
  // diagonal of 1, 1 and inside the radius of 20.
  EXPECT_EQ(drawer.GetPixel(31 + 10, 19 + 10).r, 0);  // the line, in the full colour, downwards without y up
  EXPECT_TRUE(EkTest::MatchesGolden(drawer.target, "editors_vector_64x40"));
}

TEST_F(VectorEditorTest, StateKeepsThePairAndRefusesNonFiniteNumbers) {
  editor->SetValue(Binding(EkVector2{3.0, 4.0}));
  EkXmlItem saved(nullptr, "vector");
  EXPECT_TRUE(editor->SaveState(saved));
  EXPECT_EQ(editors_test::Attribute(saved, "x"), "0.600000000000");
  EXPECT_EQ(editors_test::Attribute(saved, "y"), "0.800000000000");

  EkVector2DEditor other(nullptr, "other");
  other.LoadState(saved);
  EXPECT_NEAR(other.GetValue().x, 0.6, 1e-15);
  EXPECT_NEAR(other.GetValue().y, 0.8, 1e-15);

  // Missing components default to the current ones with six decimals, normalised again.
  editor->vectorTarget->x = 0.12345678;
  editor->vectorTarget->y = 0.0;
  EkXmlItem empty(nullptr, "vector");
  editor->LoadState(empty);
  EXPECT_EQ(Value(), (EkVector2{1.0, 0.0}));
  editor->vectorTarget->x = 0.3;
  editor->vectorTarget->y = 0.4000004;
  // Here 0.4000004 is taken as 0.400000, which makes the pair 3 to 4. Unrounded, x would come out
  // near 0.5999996 and miss the tolerance.
  editor->LoadState(empty);
  EXPECT_NEAR(Value().x, 0.6, 1e-15);
  EXPECT_NEAR(Value().y, 0.8, 1e-15);

  // Each text has one bad number. The second has a valid x of 1, yet x is still 0.6 afterwards, so
  // both numbers are checked before x is stored.
  for (const char* xml : {"<v x=\"nan\" y=\"1\"/>", "<v x=\"1\" y=\"-inf\"/>"}) {
    auto item = ParseXml(xml);
    EXPECT_NE(ExceptionMessage([&] { editor->LoadState(*item); }).find("Invalid number"), std::string::npos) << xml;
    EXPECT_NEAR(Value().x, 0.6, 1e-15) << xml;
  }
}

TEST_F(VectorEditorTest, HelpNamesTheEditorAndItsGesture) {
  EkXmlItem help(nullptr, "help");
  editor->StoreHelpInfo(help);
  EXPECT_EQ(editors_test::Attribute(help, "controlname"), "Vector editor");
  EXPECT_EQ(editors_test::Attribute(help, "control"), "Vector editor is a simple control used to specify a 2D vector.");
  EkXmlItem* line = help.FindSubItem("controlitem");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetText().Utf8(),
            "<control>Click/drag using left mouse button</control> to set the vector direction.");
}

}  // namespace
