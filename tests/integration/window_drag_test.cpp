// A window dragged by its header on the window host: it ends where the
// pointer was released by (100, 50), whether each move is handled as it
// comes or the program is busy and all of them wait behind the release.
#include "tests/integration/wired_fixture.h"

#include "controls/ek_panel_gradient.h"

namespace EkTest {
namespace {

class WindowDragTest : public WiredFixture {};

TEST_F(WindowDragTest, AWindowDraggedByItsHeaderEndsWhereThePointerWasReleased) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy: the moves wait behind the release" : "each move handled as it comes");
    auto w = std::make_unique<EkWindow>(nullptr, "dragged", "dragged", 1);
    w->minClientSize = {200, 120};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    w->SetFlag(EkControlFlag::autoSaveState, false);
    EkTest::Place<EkPanelGradientBlack>(w.get(), "header", {0, 0, 199, 19}, EkContentHandle::FromText("h"), false);
    // Shown at its place at once: on the X11 host, a window shown under the
    // display's pointer (the screen's centre) reports that pointer, late,
    // over the scripted one.
    w->SetFlag(EkControlFlag::moveToScreenCenter, false);
    w->posx = 300;
    w->posy = 200;
    w->Show(nullptr);
    w->SetWindowPosition({300, 200, 499, 319});
    Drain();
    ekos::RECT before{};
    ekos::GetWindowRect(Hwnd(w.get()), &before);
    const int32_t x = before.left + 50, y = before.top + 10;
    ekos::script::Move(x, y);
    Drain();
    ekos::script::Press(ekos::script::Left);
    if (!busy) Drain();
    for (int32_t step = 1; step <= 10; ++step) {
      ekos::script::Move(x + 10 * step, y + 5 * step);
      if (!busy) Drain();
    }
    ekos::script::Release(ekos::script::Left);
    Drain();
    ekos::RECT after{};
    ekos::GetWindowRect(Hwnd(w.get()), &after);
    EXPECT_EQ(after.left - before.left, 100);
    EXPECT_EQ(after.top - before.top, 50);
    EXPECT_FALSE(w->GetFlag(EkControlFlag::moving));
    w->DestroyWindowTree();
  }
}

}  // namespace
}  // namespace EkTest
