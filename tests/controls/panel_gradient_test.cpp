// Gradient header panels, the multi-line label and caption buttons with content.
#include "controls/ek_caption_button.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_enum_tables.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

namespace {

using EkTest::EkTestControlHost;

// Counts the notifications, so a test can tell one from none or several.
struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

TEST(PanelGradientTest, APressPostsChangedAndTheCursorIsALink) {
  EkTestControlHost host;
  EkControl root(nullptr, "root");
  // The panel sits in a row rather than directly in the root, because the last check needs a
  // parent to answer the hit test in its place.
  auto* row = new EkControl(&root, "row");
  auto* panel = new EkPanelGradient(row, "panel", EkContentHandle::FromText("Header"));
  EXPECT_EQ(panel->controlType, EkControlType::NoBackground);
  Changes changes;
  panel->OnChanged.Connect(&changes, &Changes::Changed);
  EXPECT_EQ(panel->OnEvent(EkTest::MakeEvent(EkSystemEvent::LeftDown)), 1);
  EXPECT_EQ(panel->OnEvent(EkTest::MakeEvent(EkSystemEvent::RightDown)), 0);
  // The press only posts the notification, so it arrives when the queue is processed. A count of 1
  // shows that the right button, answered with 0, has posted nothing.
  host.queue.ProcessEvents();
  EXPECT_EQ(changes.count, 1);
  EkCursor* cursor = nullptr;
  EXPECT_EQ(panel->HitTest(3, 3, cursor), 4);
  panel->SetFlag(EkControlFlag::partOfParent, true);
  EXPECT_EQ(panel->HitTest(3, 3, cursor), 0);  // the row's answer
}

TEST(PanelGradientTest, BlackPanelsShowWhiteTextAndTheLabelWraps) {
  EkTestControlHost host;
  EkControl root(nullptr, "root");
  EkContentHandle shared = EkContentHandle::FromText("Title");
  auto* black = new EkPanelGradientBlack(&root, "black", shared, true);
  EXPECT_EQ(EkColor::ToHexText(black->colors[0]).Utf8(), EkColor::ToHexText(EkColor{0x40, 0x40, 0x40, 0xff}).Utf8());
  EXPECT_EQ(black->colors[1].a, 0xff);
  // The black panel shows a copy with its own colour and border. Writing to the shared content
  // instead would also change the other places that use it, which the last check on shared rules
  // out.
  EkContentHandle shown = black->GetContent();
  EXPECT_FALSE(shown.SharesWith(shared));  // the shared content stays as it was
  EXPECT_EQ(shown->textColorIndex, -1);
  EXPECT_EQ(shown->textColor.r, 255);
  EXPECT_EQ(shown->borderX, 8);
  EXPECT_EQ(shared->textColorIndex, 0);

  auto* label = new EkStaticMultiLine(&root, "label", "Long text", 0x19);
  // Of the alignment 0x19 passed in, the label keeps 0x09: the bit 0x10 is removed, the others
  // stay.
  EXPECT_EQ(label->GetContent()->textAlignment, 0x09);
  EXPECT_EQ(label->layoutRatio.width, 100);
}

TEST(CaptionButtonTest, FlagsAndTheBoundFlag) {
  uint8_t pinned = 1;
  // Built from a pointer, the reference binds the button to the caller's variable, so pinned has
  // to live as long as the button uses it.
  EkCaptionButton bound("pin", EkContentHandle::FromStdIcon(EkStdIcon::Pencil), true, EkValueRef<uint8_t>(&pinned));
  EXPECT_EQ(bound.flags, EkCaptionButton::Visible | EkCaptionButton::SavedWithState | EkCaptionButton::Unswitchable |
                             EkCaptionButton::Enabled);
  EXPECT_EQ(bound.flagPointer, &pinned);
  // Built from a value, there is no outside variable: the button stores the 1 in ownFlag and
  // points flagPointer at its own member. The third argument, false here, leaves out
  // SavedWithState.
  EkCaptionButton own("x", EkContentHandle::FromText("x"), false, EkValueRef<uint8_t>(uint8_t{1}));
  EXPECT_EQ(own.flagPointer, &own.ownFlag);
  EXPECT_EQ(own.ownFlag, 1);
  EXPECT_EQ(own.flags & EkCaptionButton::SavedWithState, 0);
}

}  // namespace
