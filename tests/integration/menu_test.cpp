// Pop-up menus run modally on the real window layer (headless, or X11 with
// EK_WINDOW_HOST=x11), played with keys and clicks: a choice made in a
// sub-menu ends the top menu's run with it and hides the whole chain; a
// click on a foreign window cancels the chain.
#include "tests/integration/wired_fixture.h"

#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/widgets/fixed_content.h"
#include "widgets/menus/ek_menu.h"

namespace EkTest {
namespace {

class MenuRunTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    style->metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    renderer.drawer = &measure;
    top = std::make_unique<EkMenu>(nullptr, "top");
    sub = new EkMenu(nullptr, "sub");
    for (int32_t v : {20, 21}) sub->AddItem(new EkMenuItem(Box(60, 10), v));
    auto* opener = new EkMenuItem(Box(60, 10), 0);
    opener->SubMenu = sub;
    opener->OwnsSubMenu = 1;
    top->AddItem(opener);
    top->AddItem(new EkMenuItem(Box(60, 10), 10));
  }
  void TearDown() override {
    top.reset();
    WiredFixture::TearDown();
  }

  // Keys go to the window focused when they are pressed, so each menu gets
  // its own once it shows. The menu opens at the pointer, which would select
  // the item under it on the next move: the pointer goes away first.
  static void On(const char* menu, std::function<void(ekos::Handle)> play) {
    ekos::script::Match match;
    match.name = menu;
    ekos::script::AddTrigger(match, {RunAction([play = std::move(play)](ekos::Handle hwnd) {
                                       ekos::script::Move(1200, 800);
                                       play(hwnd);
                                     })});
  }

  EkFixedStyleDrawer measure{1, 1};
  std::unique_ptr<EkMenu> top;
  EkMenu* sub = nullptr;
};

TEST_F(MenuRunTest, AChoiceInASubMenuEndsTheTopMenusRun) {
  On("top", [](ekos::Handle) { ekos::script::KeyPress(ekos::VK_RIGHT); });
  On("sub", [](ekos::Handle) {
    for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_RETURN}) ekos::script::KeyPress(vk);
  });
  EXPECT_EQ(top->ShowModal(nullptr), 1);
  EXPECT_EQ(top->ChosenValue, 21);
  EXPECT_EQ(top->ChosenItem, sub->GetItemAt(1));
  EXPECT_FALSE(top->IsWindowVisible());
  EXPECT_FALSE(sub->IsWindowVisible());
  EXPECT_EQ(ekos::script::PendingTriggers(), 0u);

  // Shown again, Escape in the sub-menu cancels the whole chain.
  On("top", [](ekos::Handle) { ekos::script::KeyPress(ekos::VK_RIGHT); });
  On("sub", [](ekos::Handle) { ekos::script::KeyPress(ekos::VK_ESCAPE); });
  EXPECT_EQ(top->ShowModal(nullptr), 2);
  EXPECT_EQ(top->ChosenValue, -1);
  EXPECT_FALSE(sub->IsWindowVisible());
}

TEST_F(MenuRunTest, AClickOnAForeignWindowCancelsTheChain) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "foreign windows are the headless host's";
  ekos::script::AddForeignWindow(u"elsewhere", {1500, 900, 1600, 1000});
  ekos::script::Move(10, 10);
  On("top", [](ekos::Handle) { ekos::script::KeyPress(ekos::VK_RIGHT); });
  On("sub", [](ekos::Handle) {
    ekos::script::Move(1550, 950);
    ekos::script::Click(ekos::script::Left);
  });
  EXPECT_EQ(top->ShowModal(nullptr), 2);
  EXPECT_EQ(top->ChosenValue, -1);
  EXPECT_FALSE(top->IsWindowVisible());
  EXPECT_FALSE(sub->IsWindowVisible());
}

}  // namespace
}  // namespace EkTest
