// F1 help and the viewer window on the real window layer: which key opens
// which page, the Help button's page of a window without help, the viewer's
// title, size and ways out, failures passing through, and goldens of a help
// page window through the test style and through the built-in skin.
#include "controls/ek_content.h"
#include "controls/ek_window.h"
#include "core/ek_exception.h"
#include "core/ek_startup.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_contrast.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/dialogs/ek_help_window.h"
#include "controls/ek_panel_gradient.h"
#include "widgets/ek_scroller.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/menus/ek_menu.h"
#include "widgets/menus/ek_menu_bar.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EkTest {
namespace {

// Runs help pages and the viewer as a user meets them and checks what is left behind or painted. A
// help window runs inside the call that opens it, so each test queues what happens to the window
// first, as a DialogResponder answer or a trigger on the name "help", and checks results after the
// call returns. HelpTest works on a plain panel window with a fixed test font and covers
// behaviour: which window appears, its title and text, and exceptions. The HelpSkinTest cases
// paint through the built-in skin and judge the shots, by golden image or by measured contrast.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Answer = DialogResponder::Answer;

// A content whose measuring fails.
class FailingPainter : public EkContentPainter {
 public:
  EkContentPainter* Clone() const override { return new FailingPainter(*this); }
  void Draw(const EkContentHandle&, EkDrawer*, const EkRect&) override {}
  void GetSize(const EkContentHandle&, EkDrawer*, int32_t&, int32_t&) override { Fail(); }
  // Does not throw, so the failure comes from a size query and not from the question whether the
  // content wraps.
  bool CanWrap(EkDrawer*) override { return true; }
  int32_t GetWidthForHeight(const EkContentHandle&, EkDrawer*, int32_t) override { Fail(); }
  int32_t GetHeightForWidth(const EkContentHandle&, EkDrawer*, int32_t, int32_t*) override { Fail(); }
  int32_t GetMinimumWidth(const EkContentHandle&, EkDrawer*) override { Fail(); }
  int32_t GetMinimumHeight(const EkContentHandle&, EkDrawer*) override { Fail(); }

 private:
  // Being noreturn lets the overrides that return int32_t consist of this call alone, with no
  // value to return.
  [[noreturn]] static void Fail() { throw EkException(EkString("cannot measure")); }
};

// Fails earlier than FailingPainter does: while the control's help information is collected,
// before there is a content to measure.
class ThrowingHelp : public EkControl {
 public:
  using EkControl::EkControl;
  void StoreHelpInfo(EkXmlItem&) override { throw EkException(EkString("no help today")); }
};

// The style and the renderer are given pointers to this fixture's own font and measurer. Members
// are destroyed only after TearDown has run, so those pointers stay valid while the window and the
// base fixture are taken down.
class HelpTest : public WiredFixture {
 protected:
  void SetUp() override {
    // Must come first: the lines below write into the style and the renderer that the base fixture
    // provides.
    WiredFixture::SetUp();
    // The measurer is constructed with null pointers, so it needs its style before the window is
    // built and shown.
    measurer.style = style;
    renderer.drawer = &measurer;
    style->fonts[0] = &font;
    style->fonts[1] = &font;
    style->fonts[5] = &font;
    style->colors[0] = EkColor{0x10, 0x10, 0x10, 0xFF};
    style->typeDefaultSize[EkControlType::Button] = {40, 16};
    window = MakePanelWindow("app");
    window->SetFlag(EkControlFlag::autoSaveState, false);
    window->Show(nullptr);
    Drain();
  }
  void TearDown() override {
    // The reverse of SetUp: the window goes while the base fixture it was built on is still up.
    window.reset();
    WiredFixture::TearDown();
  }
  // F1 with the pointer at (x, y) of the window and the modifiers held.
  void PressF1(int32_t x, int32_t y, uint8_t modifiers = 0) {
    // The pointer is placed as well as passed in the events, so both sources name the same
    // control. The code 112 (0x70) is the F1 virtual key. If a page opens, this method returns
    // only after the page has closed, so its answer must be queued beforehand.
    window->SetCursorPosition(x, y);
    window->DispatchEvent(MakeEvent(EkSystemEvent::KeyDown, x, y, 112, 0, modifiers));
    window->DispatchEvent(MakeEvent(EkSystemEvent::KeyUp, x, y, 112, 0, modifiers));
  }

  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  EkFontDouble font{4, 8};
  std::unique_ptr<EkWindow> window;
  DialogResponder responder;
};

TEST_F(HelpTest, F1OverAControlWithoutHelpShowsNothing) {
  const int32_t before = windows->WindowCount();
  PressF1(20, 20);  // over "a" inside "left": neither has help
  // Compared with the earlier count and not with zero, because SetUp has already shown the "app"
  // window.
  EXPECT_EQ(windows->WindowCount(), before);
  EXPECT_EQ(responder.Infos().size(), 0u);
}

TEST_F(HelpTest, TheHelpButtonOfAWindowWithoutHelpSaysSo) {
  responder.ExpectId("help", Answer::Key(Answer::Enter));
  window->OnHelpButtonClick();
  // Nothing pending means that a window named "help" did appear and took the Enter. The exact
  // lists below also rule out a second dialog.
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(responder.Infos(), (std::vector<std::string>{"Sorry, no help is defined for this control."}));
  EXPECT_EQ(responder.Titles(), (std::vector<std::string>{"Information"}));
}

TEST_F(HelpTest, F1WithOrWithoutModifiersOpensThePageAndOkOrEnterClosesIt) {
  left->SetHelpText("the left panel");
  struct Case {
    uint8_t modifiers;
    Answer answer;
  } cases[] = {
      {0, Answer::Key(Answer::Enter)},
      {EkSystemEvent::CtrlKey, Answer::ClickOn("okbutton")},
      {EkSystemEvent::ShiftKey, Answer::Key(Answer::Enter)},
  };
  for (const Case& c : cases) {
    // Starts at 0 for each case, so the check for at least 400 also fails when the trigger finds
    // no matching window.
    int32_t width = 0;
    ekos::script::Match match;
    match.name = "help";
    // The width is read while the page is up, since the window is gone once PressF1 returns. The
    // trigger gets a native handle, so the window list is searched for the window that owns it.
    ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle hwnd) {
                               for (EkWindowClient* w : windows->GetWindows())
                                 if (system->GetNativeHandle(w) == hwnd) width = w->GetEffectiveSize().width;
                             })});
    responder.ExpectId("help", c.answer);
    PressF1(65, 40, c.modifiers);  // over "left" itself
    EXPECT_EQ(responder.Pending(), 0u) << int(c.modifiers);
    EXPECT_GE(width, 400);
  }
  // One title per case: no key combination opened two pages or none.
  EXPECT_EQ(responder.Titles(), (std::vector<std::string>{"Information", "Information", "Information"}));
}

TEST_F(HelpTest, TheViewersTextAnswersWithTheViewersHelp) {
  auto* viewer = new EkViewer(window.get(), "viewer", EkContentHandle::FromText("text"), false);
  // The casts give both pointers one type, which the braced list needs. The inner text control
  // comes first, and its page must name the viewer, not itself, as the control that has the help.
  for (EkControl* part : {static_cast<EkControl*>(viewer->text), static_cast<EkControl*>(viewer)}) {
    const EkHelpPage page = EkBuildHelpPage(part);
    EXPECT_TRUE(page.hasContent) << part->GetID().Utf8();
    EXPECT_EQ(page.helpControl, viewer);
    EXPECT_NE(page.text.Utf8().find("Mouse wheel"), std::string::npos);
  }
}

TEST_F(HelpTest, FailuresPassThroughWithNoWindowLeft) {
  const int32_t before = windows->WindowCount();
  // A marker different from the -1 put back below: if the failing call changed the cursor and did
  // not restore it, the check after the throw would see another value.
  windows->forcedCursor = 3;
  EkContentHandle failing = EkContentHandle::Create();
  failing->SetPainter(new FailingPainter(), true);
  EXPECT_THROW(EkShowHelpText(failing, window.get()), EkException);
  EXPECT_EQ(windows->WindowCount(), before);
  EXPECT_EQ(windows->forcedCursor, 3);
  windows->forcedCursor = -1;

  // The second way to fail, through the control's own help information instead of the content's
  // measuring.
  auto* thrower = new ThrowingHelp(window.get(), "thrower");
  EXPECT_THROW(EkShowControlHelp(0, thrower), EkException);
  EXPECT_EQ(windows->WindowCount(), before);
}

TEST_F(HelpTest, GoldenHelpPage) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  window->SetHelpText("An <name>example</name> window.");
  EkBitmap image;
  ekos::script::Match match;
  match.name = "help";
  // The order of the actions matters: the image is grabbed first, then Enter closes the page,
  // which lets EkShowControlHelp return.
  ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle hwnd) {
                                     for (EkWindowClient* w : windows->GetWindows())
                                       if (system->GetNativeHandle(w) == hwnd) system->GrabWindowImage(w, image);
                                   }),
                                   ekos::script::Action(ekos::script::Action::Enter)});
  EkShowControlHelp(1, window.get());
  // Skipped only here, after the page has opened and closed, so that part runs on every host and
  // just the comparison of pixels is left out.
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  EXPECT_TRUE(MatchesGolden(image, "help_page"));
}

using HelpSkinTest = SkinWindowsTest;

// The help page a window with this help text shows, as painted; the page is
// closed by Enter once shot.
EkBitmap HelpPageShot(EkWindowSystemMSWindows* system, const char* help) {
  // This window is never shown. It only carries the help text and lives until the page opened for
  // it has closed.
  auto window = std::make_unique<EkWindow>(nullptr, "app", "app", 1);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  window->SetHelpText(help);
  EkBitmap image;
  ekos::script::Match match;
  match.name = "help";
  ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle hwnd) {
                                     for (EkWindowClient* w : EkWindows::Instance()->GetWindows())
                                       if (system->GetNativeHandle(w) == hwnd) system->GrabWindowImage(w, image);
                                   }),
                                   ekos::script::Action(ekos::script::Action::Enter)});
  EkShowControlHelp(1, window.get());
  return image;
}

TEST_F(HelpSkinTest, GoldenHelpPage) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  const EkBitmap image = HelpPageShot(system, "An <name>example</name> window.");
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  EXPECT_TRUE(MatchesGolden(image, "help_page_skin"));
}

// The box around the pixels that pass the test, inclusive; empty when none.
template <class Test>
EkRect BoxOf(const EkBitmap& image, Test test) {
  // Starts inside out, so the first passing pixel sets all four sides. In a 10 by 8 image, pixels
  // (3,2) and (7,5) give {3,2,7,5}; with none passing the box stays {10,8,-1,-1}, and left greater
  // than right marks it as empty.
  EkRect box{image.width, image.height, -1, -1};
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if (test(image.Pixels()[y * image.width + x])) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// The help page's coloured texts (a name in red, key names in green) stand
// 4.5:1 out of the page they are painted on, read from the painted pixels.
TEST_F(HelpSkinTest, ColouredHelpTextsReachFourAndAHalfToOne) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const FrozenTimedLooks frozen;
  // The ink tests ask for a margin between channels instead of one exact colour, so blended edge
  // pixels can count while greys, with equal channels, do not. For the red test (200,100,90)
  // passes, as 200 exceeds 160 and 150; (120,100,90) fails, as 120 is below 160.
  struct Case {
    const char* help;
    std::function<bool(EkColor)> ink;  // the coloured text's own pixels
  } cases[] = {
      {"<name>Example</name>", [](EkColor c) { return c.r > c.g + 60 && c.r > c.b + 60; }},
      {"Press <shortcutnop>Enter</shortcutnop> or <shortcutnop>Space</shortcutnop>.",
       [](EkColor c) { return c.g > c.r + 40 && c.g > c.b + 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help);
    const EkBitmap image = HelpPageShot(system, c.help);
    const EkRect box = BoxOf(image, c.ink);
    // Stops the test when no pixel had the ink colour; the inside-out box would otherwise go on to
    // the contrast measurement.
    ASSERT_LE(box.left, box.right);
    // Widened by two pixels a side, so the page around the letters is measured along with the ink.
    EXPECT_GE(InkContrast(image, {box.left - 2, box.top - 2, box.right + 2, box.bottom + 2}), kEkMinTextContrast);
  }
}

// Text on a selected row stands 4.5:1 out of the row.
TEST_F(HelpSkinTest, TextOnASelectedRowReachesFourAndAHalfToOne) {
  const FrozenTimedLooks frozen;
  EkWindow window(nullptr, "rows", "rows", 1);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  window.SetFlag(EkControlFlag::moveToScreenCenter, false);
  auto* list = new EkListBox(&window, "list");
  list->minClientSize = {160, 80};
  for (const char* text : {"First row", "Selected row", "Third row"})
    list->AddItemValue(new EkListBoxItem(EkContentHandle::FromText(text, 8)));
  // The middle row is selected, with an unselected one on either side.
  list->SetSelectedItem(1, false);
  window.SetClientControl(list);
  Show(&window);
  const EkRect row = list->GetItemRect(1);
  // Item rectangles are relative to the list, but the shot is of the whole window, so the list's
  // position is added. With the list at (12,12) and a row {0,16,160,32}, the measured area is
  // {15,30,169,42}.
  const EkPoint at = list->GetAbsolutePosition();
  const EkBitmap image = Screen(&window);
  // Inside the row's rounded selection, clear of its edge.
  EXPECT_GE(InkContrast(image, {at.x + row.left + 3, at.y + row.top + 2, at.x + row.right - 3, at.y + row.bottom - 2}),
            kEkMinTextContrast);
  window.DestroyWindowTree();
}

// A menu bar's highlighted entry, chosen by keys or under the pointer, and the
// highlighted row of the menu it drops: the label stands 4.5:1 out of the
// highlight fill painted under it.
TEST_F(HelpSkinTest, TextOnAHighlightedMenuEntryReachesFourAndAHalfToOne) {
  const FrozenTimedLooks frozen;
  EkWindow window(nullptr, "bar", "bar", 1);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  window.SetFlag(EkControlFlag::moveToScreenCenter, false);
  auto* bar = new EkMenuBar(&window, "bar");
  for (const char* text : {"File", "Edit"}) {
    auto* menu = new EkMenu(nullptr, EkString());
    menu->AddItem(new EkMenuItem(EkString("Open"), -1, 1));
    menu->AddItem(new EkMenuItem(EkString("Save"), -1, 2));
    bar->AddEntry(new EkMenuBar::Item(EkContentHandle::FromText(text, 0), menu, true, true));
  }
  bar->minClientSize = {200, 22};
  window.SetClientControl(bar);
  Show(&window);
  // Inside the entry's face, clear of its rim.
  auto entryContrast = [&] {
    // Each call takes a new shot, because the same entry is measured twice, once for each way of
    // highlighting it.
    const EkRect r = bar->GetEntryRect(0);
    const EkPoint at = bar->GetAbsolutePosition();
    return InkContrast(Screen(&window), {at.x + r.left + 3, at.y + r.top + 3, at.x + r.right - 3, at.y + r.bottom - 3});
  };
  bar->SelectEntry(0);
  Drain();
  EXPECT_GE(entryContrast(), kEkMinTextContrast) << "highlighted by keys";
  {
    const EkRect r = bar->GetEntryRect(0);
    // The middle of the entry across and 10 down, inside the bar's height of 22. The point is in
    // window coordinates and is converted below, since the scripted pointer moves in screen
    // coordinates.
    ekos::POINT p{bar->GetAbsolutePosition().x + (r.left + r.right) / 2, bar->GetAbsolutePosition().y + 10};
    ekos::ClientToScreen(Hwnd(&window), &p);
    ekos::script::Move(p.x, p.y);
    Drain();
    // The entry was already current from the keys' part, so the move must not have taken the
    // highlight away before the second shot.
    ASSERT_EQ(bar->CurrentEntry, 0);
    EXPECT_GE(entryContrast(), kEkMinTextContrast) << "under the pointer";
  }
  EkMenu* menu = bar->Entries[0]->Menu;
  // The menu is opened by a direct call and not by a click, so the bar's mode, which is 0 while no
  // menu is down, is set by hand first.
  bar->DropDownMode = 1;
  bar->OpenEntryMenu(0);
  Drain();
  menu->SetSelectedItem(1, false);
  Drain();
  const EkRect row = menu->GetItemRect(1);
  // No offset is added here: the dropped menu is a window of its own, and its shot and its item
  // rectangles share one origin.
  EXPECT_GE(InkContrast(Screen(menu), {row.left + 3, row.top + 2, row.right - 3, row.bottom - 2}), kEkMinTextContrast)
      << "the dropped menu's highlighted row";
  // The menu is closed, and what that causes is handled, before the bar's window is destroyed.
  menu->Cancel();
  Drain();
  window.DestroyWindowTree();
}

// The selected tab's face is the same highlight fill: its label too.
TEST_F(HelpSkinTest, TextOnASelectedTabReachesFourAndAHalfToOne) {
  const FrozenTimedLooks frozen;
  EkWindow window(nullptr, "tabs", "tabs", 1);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  window.SetFlag(EkControlFlag::moveToScreenCenter, false);
  auto* tabs = new EkTabSet(&window, "tabs", false);
  tabs->AddTab(EkContentHandle::FromText("First", 0), nullptr);
  tabs->AddTab(EkContentHandle::FromText("Second", 0), nullptr);
  tabs->minClientSize = {200, 24};
  window.SetClientControl(tabs);
  Show(&window);
  // No tab was selected by the test, so this confirms that the first one is, before its rectangle
  // is measured as the highlighted face.
  ASSERT_EQ(tabs->GetSelected(), 0);
  // As with the list row, the rectangle is relative to the control and is shifted by its position,
  // then drawn in by 3 to miss the rim: at (0,0) a tab {0,0,50,24} is measured as {3,3,47,21}.
  const EkRect tab = tabs->GetTabRect(0);
  const EkPoint at = tabs->GetAbsolutePosition();
  EXPECT_GE(InkContrast(Screen(&window),
                        {at.x + tab.left + 3, at.y + tab.top + 3, at.x + tab.right - 3, at.y + tab.bottom - 3}),
            kEkMinTextContrast);
  window.DestroyWindowTree();
}

}  // namespace
}  // namespace EkTest
