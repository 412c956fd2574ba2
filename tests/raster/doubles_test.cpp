// The shared GUI doubles do what the suites above them rely on.
#include "tests/common/ek_control_double.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_window_system_double.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using EkTest::EkControlDouble;
using EkTest::EkRendererDouble;
using EkTest::EkStyleDouble;
using EkTest::EkWindowSystemDouble;

// Drives the control, window system, style and renderer doubles mainly through the interfaces
// production code uses, then reads the results back from their public fields. The control and
// window system doubles log calls as text in `calls`, so a test can compare arguments and order in
// one go. Answers are set beforehand through plain fields such as `dispatchAnswer` or
// `modalScripts`. The numbers show that rectangles include their right and bottom edges.
TEST(ControlDouble, RecordsEventsAndCalls) {
  EkControlDouble window("main");
  EkSystemEvent event;
  event.type = EkSystemEvent::LeftDown;
  event.x = 3;
  event.y = 4;
  event.modifiers = EkSystemEvent::LeftButton | EkSystemEvent::ShiftKey;
  window.dispatchAnswer = 1;
  EkWindowClient& client = window;
  EXPECT_EQ(client.DispatchEvent(event), 1);
  client.SetSize(40, 30);
  ASSERT_EQ(window.events.size(), 1u);
  EXPECT_EQ(window.events[0].type, EkSystemEvent::LeftDown);
  EXPECT_EQ(window.events[0].x, 3);
  EXPECT_EQ(window.events[0].y, 4);
  // LeftButton and ShiftKey together make 0x41, so the mask has to be stored whole.
  EXPECT_EQ(window.events[0].modifiers, 0x41);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"DispatchEvent(0)", "SetSize(40,30)"}));
  EXPECT_EQ(client.GetSize(), (EkSize{40, 30}));
}

TEST(ControlDouble, FindsTheDeepestVisibleControlByRectangles) {
  // 500..699 by 300..449 makes the window 200 by 150, and the hidden child below covers it
  // completely.
  EkControlDouble window("main", {500, 300, 699, 449});  // on the screen; its own origin is (0, 0)
  EkControlDouble& panel = window.AddChild("panel", {10, 10, 109, 89});
  EkControlDouble& button = panel.AddChild("button", {5, 5, 24, 14});  // window coordinates 15..34, 15..24
  EkControlDouble& hidden = window.AddChild("hidden", {0, 0, 199, 149});
  hidden.visible = false;
  window.AddChild("late", {10, 10, 19, 19});  // under panel, which comes first
  // The pairs sit on both sides of an edge: (34, 24) is the button's last pixel and (35, 24) is
  // already the panel's. (5, 5) lies only under the hidden child, so the window answers, and it
  // also answers for (-1, 0), outside its own area.
  const struct {
    int32_t x, y;
    EkWindowClient* expected;
  } cases[] = {{15, 15, &button}, {34, 24, &button},  {35, 24, &panel}, {10, 10, &panel},
               {109, 89, &panel}, {110, 89, &window}, {5, 5, &window},  {-1, 0, &window}};
  for (const auto& c : cases) EXPECT_EQ(window.FindControlAt(c.x, c.y), c.expected) << c.x << "," << c.y;
  EXPECT_EQ(button.GetAbsolutePosition(), (EkPoint{15, 15}));
  EXPECT_EQ(button.GetWindow(), &window);
  EXPECT_EQ(button.GetLock(), window.GetLock());
  EXPECT_NE(window.GetLock(), nullptr);
}

TEST(ControlDouble, FlagDefaultsAndConfiguredAnswers) {
  EkControlDouble window("main");
  EXPECT_FALSE(window.KeepsFocus());
  EXPECT_TRUE(window.HasTextShadow());
  EXPECT_TRUE(window.CloseIfQueryAllows());
  window.closeAnswer = false;
  EXPECT_FALSE(window.CloseIfQueryAllows());
  window.collapsed = true;
  // A 0 leaves that axis at the control's own size: the width stays 100, while 20 replaces the
  // height.
  window.collapsedSize = {0, 20};
  EXPECT_EQ(window.GetEffectiveSize(), (EkSize{100, 20}));
  EXPECT_EQ(window.GetVisibleRect(), (EkRect{0, 0, 99, 19}));
}

TEST(ControlDouble, DropFilesReachTheFirstAcceptingAncestor) {
  EkControlDouble window("main");
  EkControlDouble& panel = window.AddChild("panel", {0, 0, 49, 49});
  EkControlDouble& field = panel.AddChild("field", {0, 0, 9, 9});
  // (5, 5) is inside field, which lies in panel. The search starts at field, which does not accept
  // files, and moves up to panel once that one accepts; field logs no call on the way.
  window.cursorPosition = {5, 5};
  EkList<EkString> files;
  files.Add(EkString("C:/a.txt"));
  EXPECT_FALSE(window.DropFiles(files));
  panel.acceptsFiles = true;
  EXPECT_TRUE(window.DropFiles(files));
  EXPECT_EQ(panel.calls.back(), "OnDropFiles(1)");
  EXPECT_TRUE(field.calls.empty());
}

TEST(WindowSystemDouble, WorkAreasOfTheMonitors) {
  EkWindowSystemDouble system;
  EXPECT_EQ(system.GetWorkArea(nullptr), (EkRect{0, 0, 1919, 1039}));
  system.monitors.push_back({{1920, 0, 3199, 1023}, {1920, 0, 3199, 993}});
  // (5000, 10) is on neither monitor and gets the area of the second, whose right edge 3199 is
  // nearest. (1919, 1079) is 40 rows below the first work area's bottom edge and still gets that
  // area.
  EkPoint onSecond{2000, 500}, rightOfAll{5000, 10}, onFirst{1919, 1079};
  EXPECT_EQ(system.GetWorkArea(&onSecond), (EkRect{1920, 0, 3199, 993}));
  EXPECT_EQ(system.GetWorkArea(&rightOfAll), (EkRect{1920, 0, 3199, 993}));
  EXPECT_EQ(system.GetWorkArea(&onFirst), (EkRect{0, 0, 1919, 1039}));
}

TEST(WindowSystemDouble, RecordsCallsAndRunsModalScripts) {
  EkWindowSystemDouble system;
  EkControlDouble dialog("dialog");
  EkWindowSystem& ws = system;
  ws.CreateSystemWindow(&dialog, "Question", 0, {10, 20}, {300, 200}, 0);
  ws.MoveSystemWindow(&dialog, {50, 60});
  // The script runs inside RunModal, so its EndModal entries follow RunModal in the log. The first
  // result wins: the 7 is logged but modalResult stays 5.
  system.modalScripts.push_back([&](EkWindowClient* control) {
    ws.EndModal(control, 5);
    ws.EndModal(control, 7);
  });
  ws.RunModal(&dialog);
  EXPECT_EQ(dialog.modalResult, 5);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"CreateSystemWindow(dialog,Question,0,10,20,300,200,0)",
                                                    "MoveSystemWindow(dialog,50,60)", "RunModal(dialog)",
                                                    "EndModal(dialog,5)", "EndModal(dialog,7)"}));
  // The move keeps the created size 300 x 200, so the inclusive corner is 50 + 299 = 349 and 60 +
  // 199 = 259.
  EXPECT_EQ(ws.GetSystemWindowRect(&dialog), (EkRect{50, 60, 349, 259}));
  EXPECT_EQ(dialog.GetStoredPosition(), (EkPoint{50, 60}));
  EXPECT_NE(ws.GetNativeHandle(&dialog), nullptr);
  ws.DestroySystemWindow(&dialog);
  EXPECT_EQ(ws.GetNativeHandle(&dialog), nullptr);
}

TEST(StyleDouble, AnswersFromItsTables) {
  EkStyleDouble style;
  EkControlDouble edit("edit");
  edit.controlType = 13;
  style.textShadowAlpha[13] = 40;
  style.scaleX = 1.5;
  EXPECT_EQ(style.GetMetric(10), 255);
  EXPECT_EQ(style.GetMetric(11), 128);
  EXPECT_EQ(style.GetTextShadowAlpha(&edit), 40);
  // No shadow alpha was set for type 21, so the answer is 255.
  edit.controlType = 21;
  EXPECT_EQ(style.GetTextShadowAlpha(&edit), 255);
  // -3 * 1.5 is -4.5 and comes out as -4, not -5.
  EXPECT_EQ(style.ScaleX(-3), -4);
  EXPECT_EQ(style.ScaleY(7), 7);
  EXPECT_EQ(style.GetRenderer(&edit), &style.rendererDouble);
}

TEST(RendererDouble, DeletedThroughTheInterfaceRunsItsDestructor) {
  bool destroyed = false;
  auto* renderer = new EkRendererDouble;
  renderer->destroyed = &destroyed;
  // The owner holds the base type, so reset() reaches the double's destructor only if EkRenderer's
  // destructor is virtual. The flag lives on the stack and outlasts the renderer that writes to
  // it.
  std::unique_ptr<EkRenderer> owner(renderer);
  owner.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
