// Selectors: item rectangles, private centred item contents, items and the
// chosen index from an enumerated value, and the minimal size; the click
// handler of caption buttons' on-screen buttons.
#include "widgets/ek_selector.h"

#include "controls/ek_caption_button.h"
#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/support/ek_test_style.h"
#include "tests/widgets/fixed_content.h"
#include "values/ek_value_enum.h"
#include "widgets/ek_button.h"
#include "widgets/ek_caption_button_click.h"

#include <gtest/gtest.h>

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

}  // namespace
