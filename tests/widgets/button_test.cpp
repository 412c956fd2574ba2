// Buttons and check boxes: press, hold and click through the window's
// dispatch, the repeat timing, default-button Enter, switched states and
// bindings, the check-box toggle table and radio groups, state images and the
// overlay of a button without background.
#include "widgets/ek_button.h"

#include "controls/ek_layout.h"
#include "controls/ek_stml.h"
#include "controls/ek_window.h"
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_widgets_xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using EkTest::Place;
using Ev = EkSystemEvent;

struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

struct Clicks : EkEventTarget {
  void Click(EkOnClickParams& p) { points.push_back({p.x, p.y}); }
  std::vector<EkPoint> points;
};

// A shown, active window of 200 x 100 with a button at (10,10)-(59,29).
class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() { window = EkTest::MakeTestWindow("w", 200, 100); }
  template <class T = EkButton>
  T* Make() {
    auto* b = Place<T>(window.get(), "b", {10, 10, 59, 29}, EkContentHandle::FromText("Go"));
    b->OnButtonClick.Connect(&clicks, &Clicks::Click);
    window->ShowWindowTree();
    Send(Ev::Activation, 0, 0, 0);
    return b;
  }
  int32_t Send(int32_t type, int32_t x, int32_t y, int32_t key, uint8_t activated = 1) {
    return window->DispatchEvent(EkTest::MakeEvent(type, x, y, key, activated));
  }
  size_t ClickCount() {
    host.queue.ProcessEvents();
    return clicks.points.size();
  }
  // The release of an Enter pressed before (one that opened this window, say)
  // is taken but does not click; a press held shows pressed, its release
  // clicks once.
  void ExpectEnterClicksOnlyAfterItsOwnPress(EkButton* b) {
    const size_t before = ClickCount();
    EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 13), 1);
    EXPECT_EQ(ClickCount(), before);
    EXPECT_EQ(Send(Ev::KeyDown, 0, 0, 13), 1);
    uint8_t state = 0;
    b->GetStateFlags(state);
    EXPECT_NE(state & 8, 0);
    EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 13), 1);
    EXPECT_EQ(ClickCount(), before + 1);
    b->GetStateFlags(state);
    EXPECT_EQ(state & 8, 0);
  }

  EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  Clicks clicks;
};

TEST_F(ButtonTest, PressHoldsAndOnlyAReleaseOnTheButtonClicks) {
  EkButton* b = Make();
  Send(Ev::LeftDown, 20, 20, 0);
  EXPECT_EQ(window->focusedControl, b);
  EXPECT_EQ(window->captureChild, b);
  EXPECT_NE(b->Options() & EkButton::HeldByPointer, 0);
  uint8_t state = 0;
  b->GetStateFlags(state);
  EXPECT_NE(state & 8, 0);
  Send(Ev::LeftUp, 120, 80, 0);  // outside
  EXPECT_EQ(b->Options() & EkButton::HeldByPointer, 0);
  EXPECT_FALSE(b->GetFlag(EkControlFlag::leftPressed));
  EXPECT_EQ(window->captureChild, nullptr);
  EXPECT_EQ(ClickCount(), 0u);
  b->GetStateFlags(state);
  EXPECT_EQ(state & 8, 0);

  Send(Ev::LeftDown, 20, 20, 0);
  Send(Ev::LeftUp, 21, 22, 0);
  ASSERT_EQ(ClickCount(), 1u);
  EXPECT_EQ(clicks.points[0].x, 21);
  // A right release after only a left press does nothing.
  Send(Ev::RightUp, 21, 22, 0);
  EXPECT_EQ(ClickCount(), 1u);
}

// A window dragged by its body (a gradient header's window is) must not take
// a press on a button for the start of a move.
TEST_F(ButtonTest, APressOnAButtonOfAWindowDraggedByItsBodyClicks) {
  window->SetFlag(EkControlFlag::movable, true);
  window->SetFlag(EkControlFlag::captionDragOnly, false);
  EkButton* b = Make();
  Send(Ev::LeftDown, 20, 20, 0);
  EXPECT_FALSE(window->GetFlag(EkControlFlag::moving));
  EXPECT_EQ(window->captureChild, b);
  Send(Ev::LeftUp, 21, 22, 0);
  EXPECT_EQ(ClickCount(), 1u);
  // The body itself still moves the window.
  Send(Ev::LeftDown, 150, 80, 0);
  EXPECT_TRUE(window->GetFlag(EkControlFlag::moving));
  Send(Ev::LeftUp, 150, 80, 0);
}

TEST_F(ButtonTest, SwitchableButtonsToggleAndModalValuesEndTheRun) {
  EkButton* b = Make();
  b->Options() |= EkButton::Switchable;
  b->OnClick(1, 1);
  EXPECT_TRUE(b->IsSwitched());
  b->OnClick(1, 1);
  EXPECT_FALSE(b->IsSwitched());
  EXPECT_EQ(b->OnChanged.PendingCount(), 0);  // no handler: nothing queued

  // An outside flag is read and written in place; an assigned own value goes
  // into the current storage; an unassigned one returns to the own byte.
  uint8_t outside = 1;
  b->BindSwitchedFlag(EkValueBinding<uint8_t>(&outside));
  EXPECT_TRUE(b->IsSwitched());
  b->SetSwitched(false);
  EXPECT_EQ(outside, 0);
  b->BindSwitchedFlag(EkValueBinding<uint8_t>(uint8_t{1}));
  EXPECT_EQ(outside, 1);
  b->BindSwitchedFlag(EkValueBinding<uint8_t>());
  EXPECT_EQ(b->switchedFlag, &b->ownSwitched);
  EXPECT_FALSE(b->IsSwitched());

  // The radio form through a shared value.
  int32_t shared = 0;
  b->groupValue = &shared;
  b->switchedValue = 3;
  b->SetSwitched(true);
  EXPECT_EQ(shared, 3);
  b->SetSwitched(true);  // already switched, not unswitchable
  EXPECT_EQ(shared, 3);
  b->Options() |= EkButton::Unswitchable;
  b->SetSwitched(true);
  EXPECT_EQ(shared, -1);
  b->groupValue = nullptr;

  auto dialog = std::make_unique<EkWindow>(nullptr, "d", "d", 0);
  dialog->minClientSize = {50, 30};
  auto* ok = Place<EkButton>(dialog.get(), "ok", {0, 0, 20, 10}, EkContentHandle::FromText("Ok"));
  ok->modalValue = 1;
  host.windowSystem.modalScripts.push_back([&](EkWindowClient*) { ok->OnClick(0, 0); });
  EXPECT_EQ(dialog->ShowModal(window.get()), 1);
}

TEST_F(ButtonTest, SwitchedContentShowsOnlyWhileSwitched) {
  EkButton* b = Make();
  EkContentHandle normal = b->GetContent();
  // Switched without a switched content: the normal content.
  b->SetSwitched(true);
  EXPECT_TRUE(b->GetContent().SharesWith(normal));

  EkContentHandle stop = EkContentHandle::FromText("Stop");
  b->SetSwitchedContent(stop);
  EXPECT_NE(b->Options() & EkButton::ShowSwitchedContent, 0);
  EkContentHandle shown = b->GetContent();
  EXPECT_EQ(shown->text.Utf8(), "Stop");
  EXPECT_EQ(shown->alignment, 0);  // prepared like the normal content
  b->SetSwitched(false);
  EXPECT_TRUE(b->GetContent().SharesWith(normal));
  b->SetSwitched(true);
  b->DisableSwitchedContent();
  EXPECT_TRUE(b->GetContent().SharesWith(normal));
  // An empty switched content counts as none.
  b->SetSwitchedContent(EkContentHandle());
  EXPECT_TRUE(b->GetContent().SharesWith(normal));
}

TEST_F(ButtonTest, RepeaterClicksOnItsScheduleUntilEitherInputLetsGo) {
  auto* r = Make<EkRepeaterButton>();
  r->MakeDefaultButton();
  EXPECT_EQ(r->font, 1);
  host.windowSystem.screenMouse = {20, 20};
  Send(Ev::LeftDown, 20, 20, 0);
  std::vector<int32_t> times{0};
  int32_t now = 0;
  for (int tick = 0; tick < 4; ++tick) {
    now += host.windowSystem.timers.at(r);
    r->RedrawNow();
    times.push_back(now);
  }
  EXPECT_EQ(times, (std::vector<int32_t>{0, 200, 380, 542, 687}));
  EXPECT_EQ(ClickCount(), 5u);
  for (int tick = 0; tick < 30; ++tick) r->RedrawNow();
  EXPECT_EQ(host.windowSystem.timers.at(r), 40);

  // Enter while the mouse holds it does not restart the repeat.
  Send(Ev::KeyDown, 0, 0, 13);
  EXPECT_NE(r->Options() & EkButton::HeldByKey, 0);
  EXPECT_EQ(host.windowSystem.timers.at(r), 40);
  EXPECT_EQ(ClickCount(), 35u);
  // Letting go of the key stops it, though the mouse still holds it.
  Send(Ev::KeyUp, 0, 0, 13);
  EXPECT_EQ(host.windowSystem.timers.count(r), 0u);
  Send(Ev::LeftUp, 20, 20, 0);
  EXPECT_EQ(ClickCount(), 35u);

  // Held by the key alone: clicks at once, the release stops it.
  Send(Ev::KeyDown, 0, 0, 13);
  EXPECT_EQ(host.windowSystem.timers.at(r), 200);
  Send(Ev::LeftDown, 20, 20, 0);  // the key holds it already
  Send(Ev::LeftUp, 20, 20, 0);
  EXPECT_EQ(host.windowSystem.timers.count(r), 0u);
  EXPECT_EQ(ClickCount(), 36u);
}

TEST_F(ButtonTest, DefaultButtonClicksOnTheReleaseOfAnEnterItSawPressed) {
  EkButton* b = Make();
  // The focus elsewhere: Enter reaches the button only as the default button.
  auto* other = Place<EkControl>(window.get(), "other", {100, 10, 140, 29});
  other->SetFlag(EkControlFlag::tabStop, true);
  other->SetFocus();
  ASSERT_EQ(window->focusedControl, other);
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 13), 0);  // not the default button yet
  b->MakeDefaultButton();
  ExpectEnterClicksOnlyAfterItsOwnPress(b);
}

TEST(CheckBoxTest, ToggleTable) {
  EkTestControlHost host;
  struct Case {
    bool threeState;
    uint8_t start;
    std::vector<uint8_t> states;
  };
  for (const Case& c : {Case{true, 0, {1, 2, 0}}, Case{false, 0, {1, 0}}, Case{false, 2, {0}}}) {
    EkCheckBox box(nullptr, "box", EkContentHandle::FromText("x"), EkValueBinding<uint8_t>(c.start));
    if (c.threeState) box.Options() |= EkCheckBox::ThreeState;
    for (uint8_t expected : c.states) {
      box.Toggle();
      EXPECT_EQ(box.GetState(), expected);
    }
  }
  EkCheckBox clamped(nullptr, "c", EkContentHandle::FromText("x"), EkValueBinding<uint8_t>(uint8_t{7}));
  EXPECT_EQ(clamped.GetState(), 2);
  EXPECT_EQ(clamped.controlType, EkControlType::CheckBox);
}

TEST(CheckBoxTest, GroupsKeepOneBoxOn) {
  EkTestControlHost host;
  EkControl root(nullptr, "root");
  auto* a = new EkCheckBox(&root, "a", EkContentHandle::FromText("a"), EkValueBinding<uint8_t>(uint8_t{0}));
  auto* b = new EkCheckBox(&root, "b", EkContentHandle::FromText("b"), EkValueBinding<uint8_t>(uint8_t{1}));
  auto* c = new EkCheckBox(&root, "c", EkContentHandle::FromText("c"), EkValueBinding<uint8_t>(uint8_t{1}));
  EkButtonGroup group;
  group.Add(a);
  EXPECT_EQ(group.current, nullptr);
  group.Add(b);  // the first box that is on becomes current
  EXPECT_EQ(group.current, b);
  group.Add(c);  // on, but the group has a current member
  EXPECT_EQ(c->GetState(), 0);
  EXPECT_EQ(group.current, b);
  c->Toggle();  // a grouped box that changes becomes the chosen one
  EXPECT_EQ(c->GetState(), 1);
  EXPECT_EQ(b->GetState(), 0);
  EXPECT_EQ(group.current, c);
  // A box bound to an outside byte reads it in place.
  uint8_t outside = 0;
  a->SetValue(EkValueBinding<uint8_t>(&outside));
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(c->GetState(), 0);
  delete a;  // leaves the group
  EXPECT_EQ(group.members.Count(), 2);
  EXPECT_EQ(group.current, nullptr);
}

TEST(CheckBoxTest, StateImagesAndTheIconRoom) {
  EkTestControlHost host;
  host.style.metrics[18] = 14;
  EkCheckBox box(nullptr, "box", EkContentHandle::FromText("x"));
  box.images[0] = {11, 1};  // state 1
  box.images[1] = {10, 0};  // state 0
  uint8_t selector = 0;
  EXPECT_EQ(box.GetStateImage(0, selector), 10);
  EXPECT_EQ(box.GetStateImage(1, selector), 11);
  EXPECT_EQ(selector, 1);
  for (int32_t bad : {3, -1}) {
    try {
      box.GetStateImage(bad, selector);
      ADD_FAILURE() << bad;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), "Invalid checkbox state to get image to.");
    }
  }
  EkRect frame{0, 0, 99, 19}, client{2, 2, 97, 17};
  box.AdjustClientRects(frame, client);
  // The icon and a gap of a sixth of it, so the text stands clear of the mark.
  EXPECT_EQ(frame.left, 16);
  EXPECT_EQ(client.left, 18);
}

// Blends as the fill's Alphablend does.
uint8_t Blend(uint8_t s, uint8_t d, int32_t a) { return static_cast<uint8_t>((s * a + d * (255 - a)) >> 8); }

TEST(ButtonOverlayTest, NoBackgroundButtonPaintsOnlyItsOverlay) {
  EkTestControlHost host;
  host.style.colors[1] = EkColor{10, 20, 200, 200};  // b, g, r, a
  struct Case {
    bool pressed, hovered, enabled;
    bool inverted;
    int32_t alpha;  // -1: nothing drawn
  };
  // Pressed: (200 + 1) * 230 / 256 = 180, then (180 + 1) * 255 / 256 = 180;
  // hovered: 201 * 30 / 256 = 23, then 24 * 255 / 256 = 23; disabled: * 128.
  for (const Case& k : {Case{false, false, true, false, -1}, Case{true, false, true, true, 180},
                        Case{false, true, true, false, 23}, Case{true, false, false, true, 90}}) {
    EkButton b(nullptr, "b", EkContentHandle::FromText("x"));
    b.controlType = EkControlType::NoBackground;
    b.sizex = 4;
    b.sizey = 3;
    if (k.pressed) b.Options() |= EkButton::HeldByPointer;
    b.SetFlag(EkControlFlag::hovered, k.hovered);
    b.SetFlag(EkControlFlag::enabled, k.enabled);
    EkBitmap image(4, 3, false);
    image.SetAll(EkColor{100, 100, 100, 255});
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(&b, &host.style);
    drawer.bitmap = &image;
    b.PaintBackground(&drawer);
    EXPECT_EQ(b.GetFlag(EkControlFlag::highlighted), k.pressed);
    EkColor c = host.style.colors[1];
    if (k.inverted) c = EkColor{245, 235, 55, 0};
    EkColor expected = k.alpha < 0
                           ? EkColor{100, 100, 100, 255}
                           : EkColor{Blend(c.b, 100, k.alpha), Blend(c.g, 100, k.alpha), Blend(c.r, 100, k.alpha), 255};
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        EkColor got = image.Pixels()[y * 4 + x];
        EXPECT_EQ(EkColor::ToHexText(got).Utf8(), EkColor::ToHexText(expected).Utf8())
            << k.pressed << k.hovered << k.enabled << " at " << x << "," << y;
      }
  }
}

// ---- Standard buttons, focused-button Enter, check-box input, rows.

TEST(StdButtonTest, KindsGiveCaptionIconAndModalValue) {
  EkTestControlHost host;
  struct Case {
    EkStdButton kind;
    const char* caption;
    int32_t icon;
    int32_t modalValue;
  } cases[] = {
      {EkStdButton::Ok, "Ok", EkStdIcon::Ok, 1},           {EkStdButton::Cancel, "Cancel", EkStdIcon::Cancel, 2},
      {EkStdButton::Close, "Close", EkStdIcon::Cancel, 2}, {EkStdButton::Yes, "Yes", EkStdIcon::Ok, 3},
      {EkStdButton::No, "No", EkStdIcon::Cancel, 4},       {EkStdButton::Process, "Process", EkStdIcon::Process, 0},
  };
  for (const Case& c : cases) {
    EkButton b(nullptr, "b", c.kind);
    EkContentHandle content = b.GetContent();
    EXPECT_EQ(content->text.Utf8(), c.caption);
    EXPECT_EQ(content->imageIndex, c.icon) << c.caption;
    EXPECT_EQ(b.modalValue, c.modalValue) << c.caption;
    EXPECT_EQ(b.controlType, EkControlType::Button);
  }
  EXPECT_THROW(EkButton(nullptr, "b", static_cast<EkStdButton>(6)), EkException);
}

// A dialog whose script clicks one of its standard buttons: the run's result.
TEST_F(ButtonTest, StandardButtonsEndTheRunWithTheirValueAndProcessLeavesItOpen) {
  for (EkStdButton kind : {EkStdButton::Ok, EkStdButton::No, EkStdButton::Process}) {
    auto dialog = std::make_unique<EkWindow>(nullptr, "d", "d", 0);
    dialog->minClientSize = {50, 30};
    auto* button = Place<EkButton>(dialog.get(), "b", {0, 0, 20, 10}, kind);
    button->OnButtonClick.Connect(&clicks, &Clicks::Click);
    auto* close = Place<EkButton>(dialog.get(), "close", {25, 0, 45, 10}, EkStdButton::Cancel);
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      button->OnClick(0, 0);
      // A button without a modal value left the run going: end it another way.
      if (dialog->IsWindowVisible()) close->OnClick(0, 0);
    });
    const int32_t expected = kind == EkStdButton::Ok ? 1 : kind == EkStdButton::No ? 4 : 2;
    EXPECT_EQ(dialog->ShowModal(window.get()), expected);
    ClickCount();  // while the dialog lives
  }
  EXPECT_EQ(clicks.points.size(), 3u);
}

TEST_F(ButtonTest, AFocusedButtonClicksOnlyOnTheReleaseOfAnEnterItSawPressed) {
  EkButton* b = Make();
  b->SetFocus();
  ASSERT_EQ(window->focusedControl, b);
  ExpectEnterClicksOnlyAfterItsOwnPress(b);
}

// Enter and Space on the focused control: a button is held on key-down and
// clicks once on key-up; Space alone toggles a check box and selects a
// radio. Space never reaches a default button that lacks the focus; Enter
// reaches it from a check box.
TEST_F(ButtonTest, EnterAndSpaceWorkTheFocusedButtonCheckBoxAndRadio) {
  EkButton* b = Make();
  auto* box = Place<EkCheckBox>(window.get(), "box", {10, 40, 89, 59}, EkContentHandle::FromText("c"));
  auto* r1 = Place<EkCheckBox>(window.get(), "r1", {100, 10, 189, 29}, EkContentHandle::FromText("r1"),
                               EkValueBinding<uint8_t>(uint8_t{1}));
  auto* r2 = Place<EkCheckBox>(window.get(), "r2", {100, 40, 189, 59}, EkContentHandle::FromText("r2"));
  EkButtonGroup group;
  group.Add(r1);
  group.Add(r2);
  window->ShowWindowTree();
  for (const int32_t key : {13, 32}) {
    SCOPED_TRACE(key);
    // Button: held between the key's press and release, one click.
    b->SetFocus();
    const size_t before = ClickCount();
    EXPECT_EQ(Send(Ev::KeyDown, 0, 0, key), 1);
    uint8_t state = 0;
    b->GetStateFlags(state);
    EXPECT_NE(state & 8, 0);
    EXPECT_EQ(ClickCount(), before);
    EXPECT_EQ(Send(Ev::KeyUp, 0, 0, key), 1);
    EXPECT_EQ(ClickCount(), before + 1);
    // Check box: Space toggles on key-down, twice back to where it was;
    // Enter is left to the window (for its default button).
    const bool space = key == 32;
    box->SetFocus();
    const uint8_t was = box->GetState();
    EXPECT_EQ(Send(Ev::KeyDown, 0, 0, key), space ? 1 : 0);
    EXPECT_EQ(Send(Ev::KeyUp, 0, 0, key), space ? 1 : 0);
    EXPECT_EQ(box->GetState() != was, space);
    Send(Ev::KeyDown, 0, 0, key);
    Send(Ev::KeyUp, 0, 0, key);
    EXPECT_EQ(box->GetState(), was);
    // Radio: Space makes the focused member the selected one and it stays so.
    r2->SetFocus();
    for (int i = 0; i < 2; ++i) {
      Send(Ev::KeyDown, 0, 0, key);
      Send(Ev::KeyUp, 0, 0, key);
      EXPECT_EQ(r2->GetState(), space ? 1 : 0);
      EXPECT_EQ(r1->GetState(), space ? 0 : 1);
    }
    r1->SetFocus();
    Send(Ev::KeyDown, 0, 0, key);
    Send(Ev::KeyUp, 0, 0, key);
    EXPECT_EQ(r1->GetState(), 1);
    EXPECT_EQ(r2->GetState(), 0);
  }
  // The default button takes Enter from elsewhere in the window, never Space.
  b->MakeDefaultButton();
  auto* other = Place<EkControl>(window.get(), "other", {0, 70, 40, 89});
  other->SetFlag(EkControlFlag::tabStop, true);
  other->SetFocus();
  const size_t before = ClickCount();
  Send(Ev::KeyDown, 0, 0, 32);
  Send(Ev::KeyUp, 0, 0, 32);
  EXPECT_EQ(ClickCount(), before);
  Send(Ev::KeyDown, 0, 0, 13);
  Send(Ev::KeyUp, 0, 0, 13);
  EXPECT_EQ(ClickCount(), before + 1);
  box->SetFocus();
  const uint8_t ticked = box->GetState();
  Send(Ev::KeyDown, 0, 0, 13);
  Send(Ev::KeyUp, 0, 0, 13);
  EXPECT_EQ(ClickCount(), before + 2);
  EXPECT_EQ(box->GetState(), ticked);
  group.Clear();
}

// Up and Down on a radio group: key sequence x the member chosen and
// focused after it. The focus never leaves the group for the button after
// it, and a disabled member is passed over.
TEST_F(ButtonTest, UpAndDownMoveTheChoiceWithinARadioGroup) {
  constexpr int32_t kUp = 38, kDown = 40;
  EkCheckBox* radios[3];
  EkButtonGroup group;
  const char* const ids[3] = {"r0", "r1", "r2"};  // ids keep a pointer to their text
  for (int32_t i = 0; i < 3; ++i) {
    radios[i] =
        Place<EkCheckBox>(window.get(), ids[i], {10, 10 + 20 * i, 89, 29 + 20 * i}, EkContentHandle::FromText("r"));
    group.Add(radios[i]);
  }
  auto* after = Place<EkButton>(window.get(), "after", {100, 10, 149, 29}, EkContentHandle::FromText("Next"));
  window->ShowWindowTree();
  Send(Ev::Activation, 0, 0, 0);
  struct Case {
    const char* name;
    int32_t start;
    std::vector<int32_t> keys;
    int32_t disabled;  // a member disabled, or -1
    int32_t chosen;    // and focused
  };
  const Case cases[] = {
      {"Down chooses the next", 0, {kDown}, -1, 1},
      {"Down from the last goes round to the first", 2, {kDown}, -1, 0},
      {"Up from the first goes round to the last", 0, {kUp}, -1, 2},
      {"Down Down Up", 0, {kDown, kDown, kUp}, -1, 1},
      {"a disabled member is passed over", 0, {kDown}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i < 3; ++i) radios[i]->SetEnabled(i != c.disabled);
    radios[c.start]->SetValue(EkValueBinding<uint8_t>(uint8_t{1}));
    radios[c.start]->SetFocus();
    for (int32_t key : c.keys) {
      EXPECT_EQ(Send(Ev::KeyDown, 0, 0, key), 1);
      EXPECT_EQ(Send(Ev::KeyUp, 0, 0, key), 1);
    }
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->GetState(), i == c.chosen ? 1 : 0) << i;
    EXPECT_EQ(group.current, radios[c.chosen]);
    EXPECT_TRUE(radios[c.chosen]->IsFocused());
    EXPECT_FALSE(after->IsFocused());
  }
  group.Clear();
}

TEST_F(ButtonTest, CheckBoxTogglesByClickOnItsShapeAndBySpace) {
  auto* box = Place<EkCheckBox>(window.get(), "box", {10, 40, 89, 59}, EkContentHandle::FromText("c"));
  box->Options() |= EkCheckBox::ThreeState;
  window->ShowWindowTree();
  Send(Ev::Activation, 0, 0, 0);
  struct Step {
    int32_t type, x, y, key;
    int32_t handled;
    uint8_t state;
  } steps[] = {
      {Ev::LeftDown, 20, 45, 0, 1, 1},  {Ev::LeftUp, 20, 45, 0, 1, 1},
      {Ev::KeyDown, 0, 0, 32, 1, 2},    {Ev::KeyUp, 0, 0, 32, 1, 2},
      {Ev::KeyDown, 0, 0, 13, 0, 2},    {Ev::KeyUp, 0, 0, 13, 0, 2},
      {Ev::LeftDown, 20, 45, 0, 1, 0},  {Ev::LeftUp, 20, 45, 0, 1, 0},
      {Ev::LeftDown, 150, 90, 0, 0, 0},  // beside the box: no toggle
  };
  Changes changes;
  box->OnChanged.Connect(&changes, &Changes::Changed);
  for (const Step& s : steps) {
    int32_t handled = Send(s.type, s.x, s.y, s.key);
    if (s.type != Ev::LeftUp && s.x < 100) {
      EXPECT_EQ(handled, s.handled) << s.type;
    }
    EXPECT_EQ(box->GetState(), s.state) << s.type << " " << s.key;
  }
  host.queue.ProcessEvents();
  EXPECT_EQ(changes.count, 3);
}

TEST(CheckBoxTest, ClickingTheCheckedMemberOfAGroupKeepsItCheckedAndPostsAChange) {
  EkTestControlHost host;
  EkControl root(nullptr, "root");
  auto* a = new EkCheckBox(&root, "a", EkContentHandle::FromText("a"), EkValueBinding<uint8_t>(uint8_t{1}));
  auto* b = new EkCheckBox(&root, "b", EkContentHandle::FromText("b"));
  EkButtonGroup group;
  group.Add(a);
  group.Add(b);
  Changes changes;
  a->OnChanged.Connect(&changes, &Changes::Changed);
  a->Toggle();
  host.queue.ProcessEvents();
  EXPECT_EQ(a->GetState(), 1);
  EXPECT_EQ(b->GetState(), 0);
  EXPECT_EQ(changes.count, 1);
}

TEST(CheckBoxTest, TheMinimalSizeMakesRoomForTheIcon) {
  EkTestControlHost host;
  host.style.metrics[EkStdSize::CheckBoxIconSize] = 14;
  EkTest::EkFontDouble font;
  host.style.fonts[0] = &font;
  EkCheckBox box(nullptr, "box", EkContentHandle::FromText("ab"));
  EkButton plain(nullptr, "plain", EkContentHandle::FromText("ab"));
  int32_t w = 0, h = 0, pw = 0, ph = 0;
  box.GetContentMinimalSize(w, h);
  plain.GetContentMinimalSize(pw, ph);
  EXPECT_EQ(w, pw + 16);
  EXPECT_EQ(h, std::max(ph, 14));
}

TEST_F(ButtonTest, ButtonRowsPutTheirButtonsAtTheBottomWithTheFirstAsDefault) {
  EkButtonRow row = EkOkCancelButtonRow::Create(window.get(), true);
  ASSERT_NE(row.layout, nullptr);
  EXPECT_EQ(row.first->GetID().Utf8(), "okbutton");
  EXPECT_EQ(row.second->GetID().Utf8(), "cancelbutton");
  EXPECT_EQ(row.layout->controls.Count(), 2);
  EXPECT_NE(dynamic_cast<EkLayoutBottom*>(row.layout), nullptr);
  EXPECT_EQ(row.first->layoutBorder.width, 20);
  EXPECT_NE(row.first->Options() & EkButton::DefaultButton, 0);
  EXPECT_EQ(row.second->Options() & EkButton::DefaultButton, 0);
  EXPECT_EQ(row.second->modalValue, 2);

  EkButtonRow single = EkOkCancelButtonRow::Create(window.get(), false);
  EXPECT_EQ(single.second, nullptr);
  EkButtonRow close = EkCloseButtonRow::Create(window.get());
  EXPECT_EQ(close.first->GetID().Utf8(), "closebutton");
  EXPECT_EQ(close.first->modalValue, 2);
  EXPECT_NE(close.first->Options() & EkButton::DefaultButton, 0);
  EXPECT_EQ(close.first->layoutBorder.width, 20);
}

// An OK/Cancel row in a modal window: Enter clicks OK, Escape cancels.
TEST_F(ButtonTest, AnOkCancelRowAnswersEnterAndEscape) {
  struct Case {
    int32_t key;
    int32_t result;
  } cases[] = {{13, 1}, {27, 2}};
  for (const Case& c : cases) {
    auto dialog = std::make_unique<EkWindow>(nullptr, "d", "d", 0);
    dialog->minClientSize = {100, 40};
    dialog->SetFlag(EkControlFlag::closeOnEscape, true);
    EkOkCancelButtonRow::Create(dialog.get(), true);
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      // The focus on no button: the keys go through the window.
      dialog->focusedControl = nullptr;
      dialog->DispatchEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, c.key));
      dialog->DispatchEvent(EkTest::MakeEvent(Ev::KeyUp, 0, 0, c.key));
    });
    EXPECT_EQ(dialog->ShowModal(window.get()), c.result) << c.key;
  }
}

TEST(ButtonOverlayTest, FaintAndHiddenOverlays) {
  EkTestControlHost host;
  host.style.colors[1] = EkColor{10, 20, 200, 200};
  struct Case {
    uint8_t options;
    bool pressed;
    int32_t alpha;  // -1: nothing drawn
  } cases[] = {
      {EkButton::FaintBackground, false, 7},  // (200 + 1) * 10 / 256 = 7, then 8 * 255 / 256 = 7
      {EkButton::FaintBackground, true, 180},
      {EkButton::NoBackground, true, -1},
      {EkButton::NoBackground | EkButton::FaintBackground, false, -1},
  };
  for (const Case& k : cases) {
    EkButton b(nullptr, "b", EkContentHandle::FromText("x"));
    b.controlType = EkControlType::NoBackground;
    b.sizex = 2;
    b.sizey = 2;
    b.Options() |= k.options;
    if (k.pressed) b.Options() |= EkButton::HeldByPointer;
    EkBitmap image(2, 2, false);
    image.SetAll(EkColor{100, 100, 100, 255});
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(&b, &host.style);
    drawer.bitmap = &image;
    b.PaintBackground(&drawer);
    EkColor c = k.pressed ? EkColor{245, 235, 55, 0} : host.style.colors[1];
    EkColor expected = k.alpha < 0
                           ? EkColor{100, 100, 100, 255}
                           : EkColor{Blend(c.b, 100, k.alpha), Blend(c.g, 100, k.alpha), Blend(c.r, 100, k.alpha), 255};
    EXPECT_EQ(EkColor::ToHexText(image.Pixels()[3]).Utf8(), EkColor::ToHexText(expected).Utf8())
        << int(k.options) << k.pressed;
  }
}

TEST(EscapeSTMLTest, EscapedTextParsesBackToItself) {
  for (const char* text : {"a<b&c", "<b>x</b>", "\"q\" 'a' >"}) {
    EkSTML document;
    document.Parse(EkEscapeSTML(text));
    std::string back;
    for (EkSTMLItem* item : document.items)
      if (auto* paragraph = dynamic_cast<EkSTMLParagraph*>(item))
        for (EkSTMLRun* run : paragraph->runs) back += run->text.Utf8();
    EXPECT_EQ(back, text);
  }
}

}  // namespace
