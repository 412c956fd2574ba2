// Buttons and check boxes: press, hold and click through the window's
// dispatch, the repeat timing, default-button Enter, switched states and
// bindings, the check-box toggle table and radio groups, state images and the
// overlay of a button without background.
#include "widgets/ek_button.h"

#include "controls/ek_window.h"
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using EkTest::Place;
using Ev = EkSystemEvent;

struct Clicks : EkEventTarget {
  void Click(EkOnClickParams& p) { points.push_back({p.x, p.y}); }
  std::vector<EkPoint> points;
};

// A shown, active window of 200 x 100 with a button at (10,10)-(59,29).
class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() {
    window = EkTest::MakeTestWindow("w", 200, 100);
  }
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
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 13), 0);  // not the default button yet
  b->MakeDefaultButton();
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 13), 1);  // a release without its press
  EXPECT_EQ(ClickCount(), 0u);
  EXPECT_EQ(Send(Ev::KeyDown, 0, 0, 13), 1);
  uint8_t state = 0;
  b->GetStateFlags(state);
  EXPECT_NE(state & 8, 0);
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 13), 1);
  EXPECT_EQ(ClickCount(), 1u);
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
  EXPECT_EQ(frame.left, 14);
  EXPECT_EQ(client.left, 16);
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
    EkColor expected = k.alpha < 0 ? EkColor{100, 100, 100, 255}
                                   : EkColor{Blend(c.b, 100, k.alpha), Blend(c.g, 100, k.alpha),
                                             Blend(c.r, 100, k.alpha), 255};
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        EkColor got = image.Pixels()[y * 4 + x];
        EXPECT_EQ(EkColor::ToHexText(got).Utf8(), EkColor::ToHexText(expected).Utf8())
            << k.pressed << k.hovered << k.enabled << " at " << x << "," << y;
      }
  }
}

}  // namespace
