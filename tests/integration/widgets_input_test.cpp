// Widgets built from control-tree XML in a real window on the window host
// (headless, or X11 with EK_WINDOW_HOST=x11): a click on a tab selects it,
// shows its page, hides the other and paints the tab as selected; a dragged
// splitter bar resizes the cells on both sides.
#include "tests/integration/wired_fixture.h"

#include "controls/ek_xml_loader.h"
#include "core/ek_enum_tables.h"
#include "tests/values/value_test_util.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_widgets_xml.h"

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class WidgetsInputTest : public WiredFixture {
 protected:
  // The named child of the window, placed at rect (client coordinates).
  EkControl* Placed(EkControl* window, const char* id, EkRect rect) {
    for (EkControl* c : window->children)
      if (c->id.Utf8() == id) {
        PlaceAt(c, rect);
        return c;
      }
    ADD_FAILURE() << "no " << id;
    return nullptr;
  }
  // Moves the pointer to a client point of the window.
  void MoveTo(EkControl* window, int32_t x, int32_t y) {
    ekos::POINT p{x, y};
    ekos::ClientToScreen(Hwnd(window), &p);
    ekos::script::Move(p.x, p.y);
  }
};

TEST_F(WidgetsInputTest, ATabClickShowsItsPageAndASplitterBarResizesItsCells) {
  style->metrics[EkStdSize::VSplitterSize] = 4;
  auto window = std::make_unique<EkWindow>(nullptr, "widgets", "widgets", 1);
  window->minClientSize = {200, 120};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  auto doc = values_test::ParseXml(
      "<window><tabset id=\"tabs\" fitallbuttons=\"1\"><items><item text=\"A\"><panel id=\"pa\"/></item>"
      "<item text=\"B\"><panel id=\"pb\"/></item></items></tabset>"
      "<splitter id=\"split\" columns=\"2\"><panel id=\"left\"/><panel id=\"right\"/></splitter></window>");
  EkControl::EkXmlLoader::LoadChildren(window.get(), *doc, false);
  auto* tabs = dynamic_cast<EkTabSet*>(Placed(window.get(), "tabs", {0, 0, 199, 19}));
  EkControl* pa = Placed(window.get(), "pa", {0, 20, 99, 119});
  EkControl* pb = Placed(window.get(), "pb", {0, 20, 99, 119});
  auto* split = dynamic_cast<EkSplitter*>(Placed(window.get(), "split", {100, 20, 199, 119}));
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(split, nullptr);
  window->ShowWindowTree();
  Drain();
  ekos::Handle hwnd = Hwnd(window.get());
  EXPECT_TRUE(pa->GetFlag(EkControlFlag::visible));
  EXPECT_FALSE(pb->GetFlag(EkControlFlag::visible));
  ExpectSurface(hwnd, 50, 10, style->tabSelectedColor);
  ExpectSurface(hwnd, 150, 10, style->tabColor);

  MoveTo(window.get(), 150, 10);
  ekos::script::Click(ekos::script::Left);
  Drain();
  EXPECT_EQ(tabs->GetSelected(), 1);
  EXPECT_FALSE(pa->GetFlag(EkControlFlag::visible));
  EXPECT_TRUE(pb->GetFlag(EkControlFlag::visible));
  ExpectSurface(hwnd, 150, 10, style->tabSelectedColor);
  ExpectSurface(hwnd, 50, 10, style->tabColor);

  // Columns of 48 with the bar at 148..151; grabbed one pixel in, let go at 170.
  EkControl* right = split->children[1];
  EXPECT_EQ(right->GetPosition().left, 52);
  MoveTo(window.get(), 149, 60);
  ekos::script::Press(ekos::script::Left);
  Drain();
  MoveTo(window.get(), 170, 60);
  Drain();
  ekos::script::Release(ekos::script::Left);
  Drain();
  EXPECT_EQ(split->columns[0].size, 69.0);
  EXPECT_EQ(split->columns[1].size, 27.0);
  EXPECT_EQ(right->GetPosition().left, 73);
  EXPECT_EQ(split->draggedColumnBar, -1);
}

}  // namespace
}  // namespace EkTest
