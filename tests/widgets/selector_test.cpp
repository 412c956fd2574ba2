// Selectors: item rectangles, private centred item contents, items and the
// chosen index from an enumerated value, and the minimal size; the click
// handler of caption buttons' on-screen buttons.
#include "widgets/ek_selector.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/widgets/fixed_content.h"
#include "values/ek_value_enum.h"
#include "widgets/ek_button.h"
#include "widgets/ek_caption_button_click.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using EkTest::Box;
using EkTest::EkTestControlHost;
using CheckValue = EkValueEnum<EkCheckBoxState>;

struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

class SelectorTest : public ::testing::Test {
 protected:
  EkTestControlHost host;
};

TEST_F(SelectorTest, ItemsDivideTheFrameWithTheRemainderLast) {
  struct Case {
    bool vertical;
    EkRect frame;
    std::vector<EkRect> rects;
  } cases[] = {
      {false, {0, 0, 99, 9}, {{0, 0, 32, 9}, {33, 0, 65, 9}, {66, 0, 99, 9}}},
      {false, {5, 0, 14, 9}, {{5, 0, 7, 9}, {8, 0, 10, 9}, {11, 0, 14, 9}}},
      {true, {0, 10, 7, 19}, {{0, 10, 7, 12}, {0, 13, 7, 15}, {0, 16, 7, 19}}},
  };
  for (const Case& c : cases) {
    EkSelector selector(nullptr, "s", nullptr, 0);
    for (int i = 0; i < 3; ++i) selector.AddItem(Box(4, 4));
    selector.SetVertical(c.vertical);
    selector.frameRect = c.frame;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(selector.GetItemRect(i), c.rects[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(selector.GetItemRect(3), (EkRect{0, 0, -1, -1}));
    EXPECT_EQ(selector.GetItemRect(-1), (EkRect{0, 0, -1, -1}));
    EXPECT_EQ(selector.ItemAtPoint(c.rects[1].left, c.rects[1].bottom), 1);
    EXPECT_EQ(selector.ItemAtPoint(c.frame.right + 1, c.frame.top), -1);
  }
}

TEST_F(SelectorTest, AddedItemsArePrivateCentredCopies) {
  EkSelector selector(nullptr, "s", nullptr, 0);
  EkContentHandle shared = EkContentHandle::FromText("shared");
  shared->alignment = 5;
  EkContentHandle other = shared;  // another owner
  selector.AddItem(shared);
  EXPECT_EQ(shared.UseCount(), 2);
  EXPECT_EQ(other->alignment, 5);
  ASSERT_EQ(selector.items.Count(), 1);
  EXPECT_FALSE(selector.items[0].SharesWith(shared));
  EXPECT_EQ(selector.items[0]->alignment, 0);
  EXPECT_EQ(selector.items[0]->text, shared->text);
}

TEST_F(SelectorTest, ItemsAndIndexFollowTheEnumeratedValue) {
  auto* value = new CheckValue(EkValueRef<int32_t>(2));
  EkSelector selector(nullptr, "s", value, EkSelector::OwnsValue | EkSelector::Vertical);
  EXPECT_EQ(selector.Options(), EkSelector::OwnsValue);
  EXPECT_EQ(selector.controlType, EkControlType::NoBackground);
  ASSERT_EQ(selector.items.Count(), 3);
  EXPECT_EQ(selector.items[1]->text, value->GetContentForIndex(1).text);
  EXPECT_EQ(selector.GetSelected(), 2);

  Changes changes;
  selector.OnChanged.Connect(&changes, &Changes::Changed);
  selector.SetValue(EkValueBinding<int32_t>(0), true);
  selector.SetValue(EkValueBinding<int32_t>(0), true);  // unchanged: nothing
  host.queue.ProcessEvents();
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(value->Get(), 0);
  int32_t outside = 7;
  selector.SetValue(EkValueBinding<int32_t>(&outside), false);
  EXPECT_EQ(outside, 2);  // kept to the items
  EXPECT_EQ(value->Get(), 2);
  value->Set(1);
  selector.Refresh();
  EXPECT_EQ(outside, 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(changes.count, 1);

  // The owned value goes with the next one (the sanitizer build checks it).
  selector.SetEnumValue(new CheckValue(EkValueRef<int32_t>(0)));
  EXPECT_EQ(selector.items.Count(), 3);
  EXPECT_EQ(outside, 0);
}

TEST_F(SelectorTest, MinimalSizeSideBySideAndStacked) {
  EkTest::EkFixedStyleDrawer measure(1, 1);
  host.style.testRenderer.drawer = &measure;
  EkSelector selector(nullptr, "s", nullptr, 0);
  selector.AddItem(Box(10, 8));
  selector.AddItem(Box(20, 4));
  int32_t w = 0, h = 0;
  selector.GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 44);
  EXPECT_EQ(h, 10);
  selector.SetVertical(true);
  selector.GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 22);
  EXPECT_EQ(h, 20);
}

TEST(CaptionButtonClickTest, TheCaptionButtonTakesTheSwitchedStateAndFires) {
  EkTestControlHost host;
  EkPanel owner(nullptr, "owner", true);
  auto* button = new EkButton(&owner, "shown", Box(4, 4));
  button->Options() |= EkButton::Switchable;
  EkCaptionButton caption("help");
  uint8_t bound = 0;
  caption.flagPointer = &bound;
  button->properties.Insert(kEkPropertyCaptionButton, 0, reinterpret_cast<intptr_t>(static_cast<EkObject*>(&caption)));
  button->OnButtonClick.AddHandler(EkCaptionButtonClickHandler(&owner));
  struct Items : EkEventTarget {
    void Item(EkOnItemParams<EkCaptionButton*>& p) { calls.push_back({p.sender, p.item}); }
    std::vector<std::pair<EkControl*, EkCaptionButton*>> calls;
  } items;
  caption.OnItemClick.Connect(&items, &Items::Item);

  button->OnClick(1, 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(caption.assign, 1);
  ASSERT_EQ(items.calls.size(), 1u);
  EXPECT_EQ(items.calls[0].first, &owner);
  EXPECT_EQ(items.calls[0].second, &caption);
  button->OnClick(1, 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(items.calls.size(), 2u);

  // A button that carries no caption button is left alone.
  auto* plain = new EkButton(&owner, "plain", Box(4, 4));
  plain->OnButtonClick.AddHandler(EkCaptionButtonClickHandler(&owner));
  plain->OnClick(1, 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(items.calls.size(), 2u);
}

// A shown window with a selector of three items at (10, 10)-(69, 29).
class SelectorInputTest : public ::testing::Test {
 protected:
  SelectorInputTest() {
    window = EkTest::MakeTestWindow("w", 100, 50);
    selector = EkTest::Place<EkSelector>(window.get(), "sel", {10, 10, 69, 29}, nullptr, uint8_t{0});
    for (int i = 0; i < 3; ++i) selector->AddItem(EkContentHandle::Create());  // nothing drawn
    selector->OnChanged.Connect(&changes, &Changes::Changed);
    window->ShowWindowTree();
    window->DispatchEvent(EkTest::MakeEvent(EkSystemEvent::Activation, 0, 0, 0, 1));
    selector->SetFocus();
  }
  int32_t Send(int32_t type, int32_t x, int32_t y, int32_t key = 0) {
    return window->DispatchEvent(EkTest::MakeEvent(type, x, y, key));
  }
  int Posted() {
    host.queue.ProcessEvents();
    int n = changes.count;
    changes.count = 0;
    return n;
  }

  EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkSelector* selector = nullptr;
  Changes changes;
};

TEST_F(SelectorInputTest, PointerAndKeysChooseStepAndMarkTheHoveredItem) {
  using Ev = EkSystemEvent;
  struct Step {
    int32_t type, x, key;
    int32_t selected, hover, posted;
  } steps[] = {
      {Ev::MouseMove, 55, 0, 0, 2, 0},                                  // over the third item
      {Ev::LeftDown, 35, 0, 1, 1, 1},                                   // chooses the second
      {Ev::LeftUp, 35, 0, 1, 1, 0},     {Ev::KeyDown, 0, 37, 0, 1, 1},  // Left
      {Ev::KeyDown, 0, 37, 0, 1, 0},                                    // Left at the first: consumed, nothing
      {Ev::KeyUp, 0, 37, 0, 1, 0},      {Ev::KeyDown, 0, 39, 1, 1, 1},  // Right
      {Ev::KeyDown, 0, 39, 2, 1, 1},    {Ev::KeyDown, 0, 39, 2, 1, 0},  // Right at the last
      {Ev::MouseMove, 90, 0, 2, -1, 0},  // off the selector: its MouseLeave clears the hover
  };
  for (const Step& s : steps) {
    int32_t handled = Send(s.type, s.x, 20, s.key);
    if (s.type != Ev::LeftUp && s.x < 70) {
      EXPECT_EQ(handled, 1) << s.type << "/" << s.key;
    }
    EXPECT_EQ(selector->GetSelected(), s.selected) << s.type << "/" << s.key;
    EXPECT_EQ(selector->hover, s.hover) << s.type;
    EXPECT_EQ(Posted(), s.posted) << s.type << "/" << s.key;
  }
  // Up and Down are the base's: they move the focus and are not the selector's steps.
  Send(Ev::KeyDown, 0, 0, 38);
  EXPECT_EQ(selector->GetSelected(), 2);
}

TEST_F(SelectorInputTest, EmptySelectorKeepsIndexZeroAndLoadedStatesAreClampedSilently) {
  EkSelector empty(nullptr, "e", nullptr, 0);
  empty.SetValue(EkValueBinding<int32_t>(4), false);
  EXPECT_EQ(empty.GetSelected(), 0);
  EXPECT_EQ(empty.OnEvent(EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, 39)), 1);
  EXPECT_EQ(empty.GetSelected(), 0);

  EkXmlItem state(nullptr, "ControlState");
  selector->SetValue(EkValueBinding<int32_t>(1), false);
  EXPECT_TRUE(selector->SaveState(state));
  EXPECT_EQ(state.GetAttribute("selected").Utf8(), "1");
  state.SetAttribute("selected", "7");
  selector->LoadState(state);
  EXPECT_EQ(selector->GetSelected(), 2);
  EXPECT_EQ(Posted(), 0);
}

// Paints the selector on a grey canvas and reads a pixel of each item beside its content.
TEST_F(SelectorInputTest, PaintingMarksTheCurrentAndHoveredItems) {
  EkTest::EkFixedStyleDrawer canvas(60, 20);
  canvas.colors[EkStdColor::Shape] = EkColor{0x00, 0x00, 0xFF, 0xFF};  // red
  selector->frameRect = selector->clientRect = {0, 0, 59, 19};
  selector->SetValue(EkValueBinding<int32_t>(0), false);
  selector->hover = 2;
  // Focused: a faint fill at alpha 15 under all, 128 -> 134; the current item
  // at alpha 90 over it, 134 -> 176, the hovered one at 30, 134 -> 147.
  // Gradient selection: the current item runs from red at its top to the
  // shifted red (255 - 40) in its middle; the hover is not marked.
  struct Case {
    uint8_t options;
    uint8_t red[3];  // row 2 of each item
  } cases[] = {{0, {176, 134, 147}}, {EkSelector::GradientSelection, {243, 134, 134}}};
  for (const Case& c : cases) {
    selector->Options() = c.options;
    canvas.target.SetAll(EkColor{0x80, 0x80, 0x80, 0xFF});
    selector->Paint(&canvas);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(canvas.target.Pixels()[2 * 60 + 2 + 20 * i].r, c.red[i]) << int(c.options) << " item " << i;
  }
}

// The gradient's far colour: each component times t / m, m the largest, t = m - 40
// from 128 up, else m + 40; all t for black.
TEST_F(SelectorInputTest, GradientSelectionShiftsTheShapeColour) {
  struct GradientDrawer : EkTest::EkFixedStyleDrawer {
    GradientDrawer() : EkFixedStyleDrawer(60, 20) {}
    void FillRectangleGradient(int32_t, int32_t, int32_t, int32_t, EkColor, EkColor color2, int32_t, int32_t) override {
      if (calls++ == 0) far = color2;  // the first half runs towards it
    }
    EkColor far;
    int calls = 0;
  };
  struct Case {
    EkColor shape, shifted;  // b, g, r, a
  } cases[] = {
      {{0x00, 0x00, 0xFF, 0xFF}, {0x00, 0x00, 215, 0xFF}},
      {{0x80, 0x40, 0x00, 0xFF}, {88, 44, 0x00, 0xFF}},
      {{0x1E, 0x3C, 0x0A, 0xFF}, {0x1E * 100 / 60, 100, 0x0A * 100 / 60, 0xFF}},
      {{0x00, 0x00, 0x00, 0xFF}, {40, 40, 40, 0xFF}},
  };
  selector->frameRect = selector->clientRect = {0, 0, 59, 19};
  selector->Options() = EkSelector::GradientSelection;
  for (const Case& c : cases) {
    GradientDrawer canvas;
    canvas.colors[EkStdColor::Shape] = c.shape;
    selector->Paint(&canvas);
    EXPECT_EQ(EkColor::ToHexText(canvas.far).Utf8(), EkColor::ToHexText(c.shifted).Utf8());
  }
}

}  // namespace
