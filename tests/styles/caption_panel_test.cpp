// The caption panel of the textured style with the built-in skin, in real
// windows on the headless host: which caption buttons show and where, what
// their clicks and a caption double click do, the own caption buttons, and
// what release and a new preparation leave behind.
#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "controls/ek_tooltip.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "raster/ek_drawer_contrast.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/ek_button.h"
#include "widgets/ek_widgets_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Instance = EkTexturedStyle::ControlCaptionInstance;

constexpr uint8_t kClose = EkControl::CaptionClose, kMaximize = EkControl::CaptionMaximize,
                  kMinimize = EkControl::CaptionMinimize, kHelp = EkControl::CaptionHelp;

// Answers its close question as told and counts the questions.
class AskingWindow : public EkWindow {
 public:
  explicit AskingWindow(const char* id) : EkWindow(nullptr, id, id, 1) {}
  bool QueryClose() override {
    ++asked;
    return answer;
  }
  bool answer = true;
  int32_t asked = 0;
};

class CaptionPanelTest : public EkTest::SkinWindowsTest {
 protected:
  // A captioned top-level window of 200 x 90 (client) with the given caption flags.
  template <class W = EkWindow>
  std::unique_ptr<W> MakeWindow(const char* id, uint8_t captionFlags) {
    std::unique_ptr<W> w;
    if constexpr (std::is_same_v<W, EkWindow>)
      w = std::make_unique<EkWindow>(nullptr, id, id, 1);
    else
      w = std::make_unique<W>(id);
    w->captionType = EkCaptionType::Normal;
    w->captionFlags = captionFlags;
    w->helpText = "What the window does.";
    w->minClientSize = {200, 90};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    w->SetFlag(EkControlFlag::autoSaveState, false);
    return w;
  }

  // The ids of the panel's shown buttons from the right edge leftwards.
  static std::vector<std::string> ShownFromRight(const Instance* instance) {
    std::vector<EkControl*> shown;
    for (EkControl* c : instance->panel->children)
      if (c->GetFlag(EkControlFlag::visible)) shown.push_back(c);
    std::sort(shown.begin(), shown.end(),
              [](EkControl* a, EkControl* b) { return a->GetPosition().right > b->GetPosition().right; });
    std::vector<std::string> ids;
    for (EkControl* c : shown) ids.push_back(c->id.Utf8());
    return ids;
  }
};

TEST_F(CaptionPanelTest, StandardButtonsFollowTheCaptionFlagsAndTheWindow) {
  EkBitmap background(4, 4, false);
  const struct {
    const char* name;
    uint8_t flags;
    bool withBackground;
    bool resizableY;
    std::vector<std::string> shown;
  } cases[] = {
      {"close and minimize", kClose | kMinimize, false, true, {"Close", "Minimize"}},
      {"all four", kClose | kMaximize | kMinimize | kHelp, false, true, {"Close", "Maximize", "Minimize", "Help"}},
      {"background bitmap", kClose | kMaximize | kMinimize, true, true, {"Close", "Minimize"}},
      {"not resizable both ways", kClose | kMaximize | kMinimize, false, false, {"Close", "Minimize"}},
      {"none", 0, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = MakeWindow("w", c.flags);
    if (c.withBackground) w->backgroundBitmap = &background;
    w->SetFlag(EkControlFlag::resizableY, c.resizableY);
    Show(w.get());
    const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->panel->GetFlag(EkControlFlag::visible));
    EXPECT_EQ(ShownFromRight(instance), c.shown);
    EXPECT_EQ(instance->buttonCount, static_cast<int32_t>(c.shown.size()));
    // An icon alone says nothing: every shown button has its help text.
    for (EkControl* button : {instance->close, instance->maximize, instance->minimize, instance->help}) {
      if (button == nullptr || !button->GetFlag(EkControlFlag::visible)) continue;
      EXPECT_FALSE(button->GetHelpText().IsEmpty()) << button->id.Utf8();
    }
    // The panel covers the caption band inside the content borders.
    const EkCaptionTexture& caption = style->window.Caption(EkCaptionType::Normal);
    EXPECT_EQ(instance->panel->GetPosition(), (EkRect{caption.contentleftborder, caption.contenttopborder,
                                                      w->GetEffectiveSize().width - caption.contentrightborder - 1,
                                                      caption.captionimageheight - caption.contentbottomborder - 1}));
    w->backgroundBitmap = nullptr;
  }
}

TEST_F(CaptionPanelTest, CaptionDoubleClickCollapsesAPanelAndMaximizesAWindow) {
  auto w = MakeWindow("w", kClose | kMaximize);
  auto* inner = new EkPanel(w.get(), "inner", true);
  inner->captionType = EkCaptionType::Normal;
  inner->SetFlag(EkControlFlag::collapsable, true);
  inner->posx = 10;
  inner->posy = 40;
  inner->sizex = 120;
  inner->sizey = 60;
  Show(w.get());
  const Instance* panelCaption = EkTexturedStyle::CaptionInstanceOf(inner);
  ASSERT_NE(panelCaption, nullptr);
  EXPECT_EQ(ShownFromRight(panelCaption), (std::vector<std::string>{"Collapse"}));
  DoubleClickOn(panelCaption->panel);
  EXPECT_TRUE(inner->IsCollapsed());
  DoubleClickOn(panelCaption->panel);
  EXPECT_FALSE(inner->IsCollapsed());

  const Instance* windowCaption = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(windowCaption, nullptr);
  auto* maximize = dynamic_cast<EkButton*>(windowCaption->maximize);
  ASSERT_NE(maximize, nullptr);
  DoubleClickOn(windowCaption->panel);
  EXPECT_TRUE(w->IsWindowMaximized());
  EXPECT_TRUE(maximize->IsSwitched());
  DoubleClickOn(windowCaption->panel);
  EXPECT_FALSE(w->IsWindowMaximized());
  EXPECT_FALSE(maximize->IsSwitched());
  // The button does the same.
  ClickOn(maximize);
  EXPECT_TRUE(w->IsWindowMaximized());
  EXPECT_TRUE(maximize->IsSwitched());
}

// A window keeps Minimize while a dialog of its own shows (a rebuild then, as
// a style change makes, leaves the caption as it was); a window whose owner
// waits on that dialog offers none, and gets it back when the dialog goes.
TEST_F(CaptionPanelTest, MinimizeHidesOnlyWhereTheOwnerWaitsOnAnotherWindowsDialog) {
  auto w = MakeWindow("w", kClose | kMinimize);
  Show(w.get());
  auto owned = std::make_unique<EkWindow>(w.get(), "owned", "owned", 1);
  owned->captionType = EkCaptionType::Normal;
  owned->captionFlags = kClose | kMinimize;
  owned->SetFlag(EkControlFlag::autoSaveState, false);
  owned->ShowWindowTree();
  Drain();
  const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  const Instance* ownedInstance = EkTexturedStyle::CaptionInstanceOf(owned.get());
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(ownedInstance, nullptr);
  const std::vector<std::string> both{"Close", "Minimize"}, closeOnly{"Close"};
  EXPECT_EQ(ShownFromRight(ownedInstance), both);

  auto dialog = std::make_unique<EkWindow>(w.get(), "dialog", "dialog", 1);
  dialog->captionType = EkCaptionType::Normal;
  dialog->captionFlags = kClose | kMinimize;
  dialog->SetFlag(EkControlFlag::dialog, true);
  dialog->SetFlag(EkControlFlag::autoSaveState, false);
  dialog->ShowWindowTree();
  for (EkControl* c : {static_cast<EkControl*>(w.get()), static_cast<EkControl*>(owned.get())}) c->RequestLayout();
  Drain();
  ASSERT_FALSE(w->IsNotBlockedByModal());
  EXPECT_EQ(ShownFromRight(instance), both);
  EXPECT_EQ(ShownFromRight(EkTexturedStyle::CaptionInstanceOf(dialog.get())), both);
  EXPECT_EQ(ShownFromRight(ownedInstance), closeOnly);

  dialog->HideWindowTree();
  for (EkControl* c : {static_cast<EkControl*>(w.get()), static_cast<EkControl*>(owned.get())}) c->RequestLayout();
  Drain();
  EXPECT_EQ(ShownFromRight(instance), both);
  EXPECT_EQ(ShownFromRight(ownedInstance), both);
}

// A dialog shown over a window that offers no Minimize (an installer's
// window) offers none either: minimising it would take that window along.
TEST_F(CaptionPanelTest, ADialogOffersMinimizeOnlyWhereItsOwnerDoes) {
  for (const uint8_t ownerFlags : {uint8_t{kClose | kMinimize}, uint8_t{0}}) {
    SCOPED_TRACE(int{ownerFlags});
    auto owner = MakeWindow("owner", ownerFlags);
    Show(owner.get());
    auto dialog = MakeWindow("dialog", kClose | kMinimize);
    dialog->Show(owner.get());
    Drain();
    const Instance* instance = EkTexturedStyle::CaptionInstanceOf(dialog.get());
    ASSERT_NE(instance, nullptr);
    const std::vector<std::string> offered{"Close", "Minimize"}, closeOnly{"Close"};
    EXPECT_EQ(ShownFromRight(instance), ownerFlags != 0 ? offered : closeOnly);
    dialog->HideWindowTree();
  }
}

// A caption button names itself in a tooltip once the pointer rests on it:
// not before the delay, in a window of its own below the pointer that leaves
// the window active and shows its text whole; a move off, a press, a key or
// the showing time end it, and input keeps it away until the pointer comes back.
TEST_F(CaptionPanelTest, ACaptionButtonsTooltipShowsAfterTheRestAndGoesOnInput) {
  ekos::script::UseVirtualClock(true);
  auto w = MakeWindow("w", kClose | kMinimize);
  Show(w.get());
  const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->minimize, nullptr);
  auto tip = [&] { return EkTooltipWindow::Of(w.get()); };
  auto shown = [&] { return tip() != nullptr && tip()->IsShown() && ekos::IsWindowVisible(Hwnd(tip())); };
  auto rest = [&](uint32_t ms) {
    ekos::script::Advance(ms);
    Drain();
  };

  PointAt(instance->minimize);
  rest(EkTooltipWindow::kDelayMs - 100);
  EXPECT_FALSE(shown()) << "before the delay";
  rest(200);
  ASSERT_TRUE(shown()) << "after the delay";
  EXPECT_EQ(tip()->Target(), instance->minimize);
  EXPECT_EQ(tip()->GetContent()->text.Utf8(), "Minimize");
  EXPECT_EQ(ekos::GetForegroundWindow(), Hwnd(w.get()));
  ekos::POINT pointer{};
  ekos::GetCursorPos(&pointer);
  ekos::RECT r{};
  ekos::GetWindowRect(Hwnd(tip()), &r);
  EXPECT_GE(r.top, pointer.y + EkTooltipWindow::kPointerGap);
  const EkRect work = EkControl::GetWorkArea(w.get());
  EXPECT_TRUE(r.left >= work.left && r.right - 1 <= work.right && r.bottom - 1 <= work.bottom);
  // The text whole: the window as wide as the measured text and more, and
  // around the text a margin of background alone.
  int32_t textWidth = 0, textHeight = 0;
  tip()->GetContentMinimalSize(textWidth, textHeight);
  EXPECT_GT(tip()->GetEffectiveSize().width, textWidth + 2);
  EXPECT_GT(tip()->GetEffectiveSize().height, textHeight + 2);
  const EkBitmap image = Screen(tip());
  if (const char* dump = std::getenv("EK_TOOLTIP_DUMP")) EkTest::WritePng(image, dump);
  ASSERT_GT(image.width, 20);
  ASSERT_GT(image.height, 8);
  auto at = [&](int32_t x, int32_t y) { return image.Pixels()[static_cast<size_t>(y) * image.width + x]; };
  // Inside the frame and its corner marks.
  const EkColor ground = at(2, image.height / 2);
  int32_t inked = 0;
  for (int32_t y = 2; y < image.height - 2; ++y)
    for (int32_t x = 2; x < image.width - 2; ++x) {
      const EkColor c = at(x, y);
      const bool edge = x == 2 || y == 2 || x == image.width - 3 || y == image.height - 3;
      const bool same = c.r == ground.r && c.g == ground.g && c.b == ground.b;
      if (edge) {
        EXPECT_TRUE(same) << "text at the edge " << x << "," << y;
      }
      if (!same) ++inked;
    }
  EXPECT_GT(inked, 20);

  PointAt(instance->close);
  EXPECT_FALSE(shown()) << "moved off";
  PointAt(instance->minimize);
  rest(EkTooltipWindow::kDelayMs + 100);
  ASSERT_TRUE(shown());
  // The right button: a left click would minimise the window.
  ekos::script::Press(ekos::script::Right);
  Drain();
  EXPECT_FALSE(shown()) << "pressed";
  ekos::script::Release(ekos::script::Right);
  Drain();
  rest(EkTooltipWindow::kDelayMs + 100);
  EXPECT_FALSE(shown()) << "back after a press";

  PointAt(instance->close);
  PointAt(instance->minimize);
  rest(EkTooltipWindow::kDelayMs + 100);
  ASSERT_TRUE(shown());
  ekos::script::KeyPress(ekos::VK_SHIFT);
  Drain();
  EXPECT_FALSE(shown()) << "a key";

  PointAt(instance->close);
  rest(EkTooltipWindow::kDelayMs + 100);
  ASSERT_TRUE(shown());
  EXPECT_EQ(tip()->GetContent()->text.Utf8(), "Close");
  rest(EkTooltipWindow::kShownMs + 100);
  EXPECT_FALSE(shown()) << "after the showing time";
}

TEST_F(CaptionPanelTest, CloseAsksTheWindowFirst) {
  auto w = MakeWindow<AskingWindow>("w", kClose);
  w->answer = false;
  Show(w.get());
  const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  ClickOn(instance->close);
  EXPECT_EQ(w->asked, 1);
  EXPECT_TRUE(w->IsWindowVisible());
  w->answer = true;
  ClickOn(instance->close);
  EXPECT_EQ(w->asked, 2);
  EXPECT_FALSE(w->IsWindowVisible());
}

// Own caption buttons, as a window declares them: a plain one at index 0 and
// a separated toggle at index 1.
struct OwnButtons {
  explicit OwnButtons(EkControl* w) {
    const EkTest::OwnCaptionButtons made = EkTest::AddOwnCaptionButtons(w, flag);
    plain = made.plain;
    toggle = made.toggle;
    toggle->OnItemClick.Connect(&counter, &Counter::OnItem);
  }
  struct Counter : EkEventTarget {
    void OnItem(EkOnItemParams<EkCaptionButton*>& params) { clicked.push_back(params.item); }
    std::vector<EkCaptionButton*> clicked;
  };
  static EkControl* ButtonOf(EkCaptionButton* button) {
    auto* tag = dynamic_cast<EkTexturedStyle::SpecialCaptionButtonTag*>(button->tags.Find(kEkTagSpecialCaptionButton));
    return tag != nullptr ? tag->button : nullptr;
  }
  uint8_t flag = 0;
  EkCaptionButton* plain;
  EkCaptionButton* toggle;
  Counter counter;
};

TEST_F(CaptionPanelTest, OwnButtonsArePlacedFromTheLastWithTheirGapAndToggle) {
  const struct {
    const char* name;
    uint8_t flags;
    std::vector<std::string> shown;
    int32_t gapRightOfToggle;
  } cases[] = {
      {"first placed", 0, {"Button1", "Button0"}, 0},
      {"after close", kClose, {"Close", "Button1", "Button0"}, 8},
  };
  // Each window stays open to the end: closing the last one would post the quit.
  std::vector<std::unique_ptr<EkWindow>> windows;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EkWindow* w = windows.emplace_back(MakeWindow("w", c.flags)).get();
    OwnButtons own(w);
    Show(w);
    const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ShownFromRight(instance), c.shown);
    EkControl* toggle = OwnButtons::ButtonOf(own.toggle);
    EkControl* plain = OwnButtons::ButtonOf(own.plain);
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetHelpText(), EkString("Adds."));
    EXPECT_EQ(toggle->properties.Find(kEkPropertyCaptionButton), own.toggle);
    // What lies right of the toggle: the panel's edge, or the close button
    // and its spacing, plus the gap.
    const int32_t right = instance->panel->GetEffectiveSize().width - 1;
    const int32_t edge = c.flags != 0 ? instance->close->GetPosition().left - 1 - style->GetMetric(0) - 2 : right;
    EXPECT_EQ(edge - toggle->GetPosition().right, c.gapRightOfToggle);
    ClickOn(toggle);
    EXPECT_EQ(own.flag, 1);
    EXPECT_EQ(own.counter.clicked, (std::vector<EkCaptionButton*>{own.toggle}));
    ClickOn(plain);
    EXPECT_EQ(own.counter.clicked.size(), 1u);
  }
}

TEST_F(CaptionPanelTest, ReleaseDropsEverythingAndPreparationReusesTheButtons) {
  auto w = MakeWindow("w", kClose | kMinimize);
  OwnButtons own(w.get());
  auto* text = new EkPanel(w.get(), "text", true);
  Show(w.get());
  Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  EkControl* close = instance->close;
  EkControl* ownButton = OwnButtons::ButtonOf(own.plain);
  EXPECT_TRUE(EkTexturedStyle::IsCaptionPanel(instance->panel));
  EXPECT_FALSE(EkTexturedStyle::IsCaptionPanel(close));
  EXPECT_FALSE(EkTexturedStyle::IsCaptionPanel(ownButton));
  EXPECT_FALSE(EkTexturedStyle::IsCaptionPanel(text));
  EXPECT_FALSE(EkTexturedStyle::IsCaptionPanel(w.get()));

  // Another layout pass keeps the same controls.
  w->RequestLayout();
  Drain();
  EXPECT_EQ(EkTexturedStyle::CaptionInstanceOf(w.get()), instance);
  EXPECT_EQ(instance->close, close);
  EXPECT_EQ(OwnButtons::ButtonOf(own.plain), ownButton);
  EXPECT_EQ(instance->panel->children.Count(), 4);

  w->ReleaseStyleData();
  EXPECT_EQ(w->properties.SlotOf(kEkPropertyCaptionPanel), -1);
  EXPECT_EQ(own.plain->tags.SlotOf(kEkTagSpecialCaptionButton), -1);
  EXPECT_EQ(own.toggle->tags.SlotOf(kEkTagSpecialCaptionButton), -1);
  EXPECT_EQ(w->children.Count(), 1);  // the text panel alone

  w->RequestLayout();
  Drain();
  instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(ShownFromRight(instance), (std::vector<std::string>{"Close", "Minimize", "Button1", "Button0"}));
  EXPECT_NE(OwnButtons::ButtonOf(own.plain), nullptr);
}

TEST_F(CaptionPanelTest, OnlyControlsWithACaptionTextureGetAPanel) {
  auto w = MakeWindow("w", kClose);
  auto* button = new EkButton(w.get(), "button", EkContentHandle::FromText("B"));
  button->captionType = EkCaptionType::Normal;
  Show(w.get());
  EXPECT_EQ(EkTexturedStyle::CaptionInstanceOf(button), nullptr);
  const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  w->SetCaptionType(EkCaptionType::None);
  Drain();
  EXPECT_EQ(EkTexturedStyle::CaptionInstanceOf(w.get()), instance);
  EXPECT_FALSE(instance->panel->GetFlag(EkControlFlag::visible));
}

}  // namespace

namespace {

// The captioned scenes with the built-in skin, read back from the window surface.
TEST_F(CaptionPanelTest, CaptionGoldenWindowWithItsButtonsOneHovered) {
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  auto w = MakeWindow("w", kClose | kMaximize | kMinimize | kHelp);
  w->SetCaption("Caption text");
  Show(w.get());
  const Instance* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  PointAt(instance->minimize);
  EXPECT_TRUE(instance->minimize->GetFlag(EkControlFlag::hovered));
  EXPECT_TRUE(EkTest::MatchesGolden(Screen(w.get()), "skin_caption_window"));
}

TEST_F(CaptionPanelTest, CaptionGoldenCollapsablePanelExpandedWithContentAndCollapsed) {
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  auto w = MakeWindow("w", 0);
  w->captionType = EkCaptionType::None;
  for (int32_t i = 0; i < 2; ++i) {
    auto* panel = new EkPanel(w.get(), i == 0 ? "open" : "shut", true);
    panel->captionType = EkCaptionType::Normal;
    panel->SetCaption(i == 0 ? "Expanded" : "Collapsed");
    // The open one shows a caption content (icon and text) in the caption's font and colour.
    if (i == 0)
      panel->captionContent =
          new EkContentHandle(EkContentHandle::FromTextAndStdIcon("On", EkStdIcon::Eye, EkContentData::ImageLeft));
    panel->SetFlag(EkControlFlag::collapsable, true);
    panel->SetFlag(EkControlFlag::collapsed, i == 1);
    panel->posx = 4 + i * 98;
    panel->posy = 4;
    panel->sizex = 94;
    panel->sizey = 60;
  }
  Show(w.get());
  EXPECT_TRUE(EkTest::MatchesGolden(Screen(w.get()), "skin_caption_panel"));
}

// A window with every standard caption button and, inside it, a panel with a
// short (small) caption band, a help button and an own button; built at the
// desktop scale the style was loaded for.
struct MarkScene {
  std::unique_ptr<EkWindow> window;
  EkPanel* band = nullptr;
  uint8_t flag = 0;
};

// The ink box of a caption button's mark on the painted screen: the pixels
// inside the button's frame that stand 3:1 from their row's frame-side
// pixel (the button's face is a gradient down its height).
EkRect MarkInk(const EkBitmap& screen, EkControl* button, int32_t frame) {
  const EkPoint at = button->GetAbsolutePosition();
  const EkRect inner{at.x + frame, at.y + frame, at.x + button->sizex - 1 - frame, at.y + button->sizey - 1 - frame};
  auto pixel = [&](int32_t x, int32_t y) { return screen.Pixels()[y * screen.width + x]; };
  EkRect ink{inner.right + 1, inner.bottom + 1, inner.left - 1, inner.top - 1};
  for (int32_t y = inner.top; y <= inner.bottom; ++y)
    for (int32_t x = inner.left; x <= inner.right; ++x)
      if (EkContrastRatio(pixel(x, y), pixel(inner.left, y)) >= 3)
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
  return ink;
}

// At desktop scale 2 each caption button's mark, on the window's caption and
// on a short band alike, has an ink box twice that at scale 1; at scale 1 the
// band's help mark is a glyph at least eight pixels tall (the golden shows it).
TEST_F(CaptionPanelTest, CaptionMarksFollowTheDesktopScaleAndFillShortBands) {
  const EkTest::FrozenTimedLooks frozen;
  std::map<std::string, EkSize> inks[2];
  for (int32_t k = 0; k < 2; ++k) {
    ekos::script::SetDesktopScale(k + 1.0);
    style->LoadDefinition(EkWindows::Instance());
    auto w = MakeWindow("w", kClose | kMaximize | kMinimize | kHelp);
    w->SetFlag(EkControlFlag::resizableX, true);
    w->SetFlag(EkControlFlag::resizableY, true);
    w->SetCaption("Marks");
    auto* band = new EkPanel(w.get(), "band", true);
    band->captionType = EkCaptionType::Small;
    band->captionFlags = kHelp;
    band->helpText = "What the band does.";
    band->SetCaption("Comments");
    band->SetFlag(EkControlFlag::collapsable, true);
    band->posx = style->ScaleX(4);
    band->posy = style->ScaleY(4);
    band->sizex = style->ScaleX(150);
    band->sizey = style->ScaleY(40);
    Show(w.get());
    const EkBitmap screen = Screen(w.get());
    if (k == 0) {
      const EkPoint at = band->GetAbsolutePosition();
      EkBitmap shot(band->sizex, 20, true);
      for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x)
          shot.Pixels()[y * shot.width + x] = screen.Pixels()[(at.y + y) * screen.width + at.x + x];
      EXPECT_TRUE(EkTest::MatchesGolden(shot, "skin_caption_band_marks"));
    }
    const int32_t frame = style->frames[EkControlType::CaptionButton].bordery;
    const Instance* top = EkTexturedStyle::CaptionInstanceOf(w.get());
    const Instance* short_ = EkTexturedStyle::CaptionInstanceOf(band);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(short_, nullptr);
    const std::pair<const char*, EkControl*> buttons[] = {
        {"close", top->close}, {"maximize", top->maximize}, {"minimize", top->minimize},
        {"help", top->help},   {"band help", short_->help}, {"band collapse", short_->collapse}};
    for (const auto& [name, button] : buttons) {
      ASSERT_NE(button, nullptr) << name;
      const EkRect ink = MarkInk(screen, button, frame);
      inks[k][name] = {ink.right - ink.left + 1, ink.bottom - ink.top + 1};
      EXPECT_GT(inks[k][name].width, 0) << name << " at scale " << k + 1;
    }
    w.reset();
    Drain();
  }
  ekos::script::SetDesktopScale(1.0);
  style->LoadDefinition(EkWindows::Instance());
  EXPECT_GE(inks[0]["band help"].height, 8);
  // A 16 pixel mark fitted into a 14 pixel face at scale 1 loses a pixel or
  // two of its strokes; at scale 2 it is drawn from twice as many pixels.
  for (const auto& [name, one] : inks[0]) {
    const EkSize two = inks[1][name];
    EXPECT_GE(two.width, 2 * one.width - 2) << name;
    EXPECT_LE(two.width, 2 * one.width + 2 + one.width / 4) << name;
    EXPECT_GE(two.height, 2 * one.height - 2) << name;
    EXPECT_LE(two.height, 2 * one.height + 2 + one.height / 4) << name;
  }
}

TEST_F(CaptionPanelTest, CaptionGoldenOwnButtonsOneSwitchedOneSeparated) {
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  auto w = MakeWindow("w", kClose);
  w->SetCaption("Own");
  OwnButtons own(w.get());
  own.flag = 1;
  Show(w.get());
  EXPECT_TRUE(EkTest::MatchesGolden(Screen(w.get()), "skin_caption_own"));
}

}  // namespace
