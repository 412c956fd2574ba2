// Replacing and reading what controls show, labelled rows, gradient headers
// and list items built from STML.
#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_stml.h"
#include "controls/ek_stml_list_item.h"
#include "core/ek_exception.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using EkTest::EkTestControlHost;

std::string Text(const EkContentHandle& h) { return h->text.Utf8(); }

// SetWrappingContent has to alter the alignment bits, which would also change every other holder
// of the same content. The test gives it a content that another label already shows, then one only
// the caller holds, and tells a private copy from a change in place by SharesWith and the use
// counts.
TEST(ContentSetters, WrappingContentNeverChangesWhatOthersShow) {
  EkTestControlHost host;
  EkPanel root(nullptr, "root", false);
  EkContentHandle shared = EkContentHandle::FromText("shared", 0x18);
  auto* other = new EkStatic(&root, "other", shared);
  auto* label = new EkStatic(&root, "label", EkContentHandle::Create());
  label->SetWrappingContent(shared);
  // The setter clears bit 0x10 and keeps the rest: 0x18 becomes 0x08 here, and 0x11 becomes 0x01
  // further down.
  EXPECT_EQ(label->GetContent()->textAlignment, 0x08);
  EXPECT_EQ(Text(label->GetContent()), "shared");
  EXPECT_FALSE(label->GetContent().SharesWith(shared));
  EXPECT_EQ(other->GetContent()->textAlignment, 0x18);
  EXPECT_EQ(shared.UseCount(), 2);  // the caller and the other label

  // A content only the caller holds is changed in place and shown as it is.
  EkContentHandle own = EkContentHandle::FromText("own", 0x11);
  label->SetWrappingContent(own);
  EXPECT_TRUE(label->GetContent().SharesWith(own));
  EXPECT_EQ(own->textAlignment, 0x01);
  EXPECT_EQ(own.UseCount(), 2);

  // A control without a content has no setter.
  EXPECT_THROW(root.SetContent(own), EkException);
  EXPECT_THROW(root.SetWrappingContent(own), EkException);
  // The two throwing calls must not leave a reference behind: the holders are still the caller and
  // the label.
  EXPECT_EQ(own.UseCount(), 2);
}

TEST(ContentSetters, CaptionContentIsTheKeptOneOrAFreshTextContent) {
  EkTestControlHost host;
  EkPanel root(nullptr, "root", false);
  root.SetCaption("Settings");
  EkContentHandle made = root.GetCaptionContent();
  EXPECT_EQ(Text(made), "Settings");
  EXPECT_EQ(made->textAlignment, 0x08);
  EXPECT_EQ(made.UseCount(), 1);  // not kept
  EXPECT_EQ(root.captionContent, nullptr);

  // The panel takes over the heap-allocated handle: SetCaption below sets the pointer to null and
  // the use count falls from 2 to 1, so the handle object itself was deleted and not just
  // forgotten.
  root.captionContent = new EkContentHandle(EkContentHandle::FromStdIcon(3));
  EkContentHandle kept = root.GetCaptionContent();
  EXPECT_TRUE(kept.SharesWith(*root.captionContent));
  EXPECT_EQ(kept.UseCount(), 2);
  // A new caption drops the kept content.
  root.SetCaption("Other");
  EXPECT_EQ(root.captionContent, nullptr);
  EXPECT_EQ(kept.UseCount(), 1);
  EXPECT_EQ(Text(root.GetCaptionContent()), "Other");
}

TEST(ContentSetters, LabelledControlsMakeRowsOfOneTwoColumnGrid) {
  EkTestControlHost host;
  EkPanel root(nullptr, "root", false);
  auto* first = new EkControl(&root, "volume");
  auto* second = new EkControl(&root, "pan");
  // Given before the call so the checks below can tell what it overwrites: the width 5 becomes
  // 100, the height 7 stays.
  second->layoutRatio = {5, 7};
  EkStatic* firstLabel = root.AddLabeledControl(EkContentHandle::FromText("Volume"), first);
  EkStatic* secondLabel = root.AddLabeledControl(EkContentHandle::FromText("Pan"), second);

  // Two calls but one layout: the first makes the grid, the second finds it and only adds a row.
  ASSERT_EQ(root.layouts.Count(), 1);
  auto* grid = dynamic_cast<EkLayoutGrid*>(root.layouts[0]);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columnCount, 2);
  ASSERT_EQ(grid->rows.size(), 2u);
  EXPECT_EQ(grid->rows[0].cells[0], firstLabel);
  EXPECT_EQ(grid->rows[0].cells[1], first);
  EXPECT_EQ(grid->rows[1].cells[0], secondLabel);
  EXPECT_EQ(grid->rows[1].cells[1], second);

  EXPECT_EQ(secondLabel->GetID(), "panLabel");
  EXPECT_EQ(secondLabel->parent, &root);
  EXPECT_EQ(Text(secondLabel->GetContent()), "Pan");
  EXPECT_EQ(secondLabel->layoutRatio.width, 0);
  EXPECT_EQ(secondLabel->layoutRatio.height, 0);
  EXPECT_EQ(second->layoutRatio.width, 100);
  EXPECT_EQ(second->layoutRatio.height, 7);
  EXPECT_EQ(second->linkedControl, secondLabel);

  // With a layout already there, the last one takes the row.
  EkPanel other(nullptr, "other", false);
  new EkLayoutGrid(&other, 3, 0);
  auto* side = new EkLayoutTop(&other);
  auto* edit = new EkControl(&other, "edit");
  EkStatic* label = other.AddLabeledControl(EkContentHandle::FromText("Path"), edit);
  // Were the first layout chosen, or a new grid made, the side layout would stay empty; the count
  // of 2 and the two controls in it rule out both.
  EXPECT_EQ(other.layouts.Count(), 2);
  ASSERT_EQ(side->controls.Count(), 2);
  EXPECT_EQ(side->controls[0], label);
  EXPECT_EQ(side->controls[1], edit);
}

TEST(ContentSetters, GradientHeaderOnTopOfABorderedWindow) {
  EkTestControlHost host;
  EkPanel window(nullptr, "window", false);
  window.SetCaptionType(1);
  // Both settings start out different from what is expected at the end, so the zero caption type
  // and the cleared flag show that adding the header turned them off.
  window.SetFlag(EkControlFlag::captionDragOnly, true);
  EkPanelGradientBlack* panel = window.AddGradientHeader(EkContentHandle::FromText("Uninstall"));
  EXPECT_EQ(panel->GetID(), "gradient");
  EXPECT_EQ(panel->parent, &window);
  EXPECT_EQ(panel->font, 6);
  EXPECT_EQ(panel->GetContent()->borderX, 8);  // the black panel's own borders
  ASSERT_EQ(window.layouts.Count(), 2);
  auto* top = dynamic_cast<EkLayoutSide*>(window.layouts[0]);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->side, 1);
  ASSERT_EQ(top->controls.Count(), 1);
  EXPECT_EQ(top->controls[0], panel);
  auto* border = dynamic_cast<EkLayoutOccupyBorder*>(window.layouts[1]);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->borderLeft, 10);
  EXPECT_EQ(border->borderTop, 10);
  EXPECT_EQ(border->borderRight, 10);
  EXPECT_EQ(border->borderBottom, 10);
  EXPECT_EQ(window.captionType, 0);
  EXPECT_FALSE(window.GetFlag(EkControlFlag::captionDragOnly));
  EXPECT_TRUE(window.GetFlag(EkControlFlag::frameVariant));
}

// Builds "<b>{title}</b>", counting the builds and the selected flags seen.
class TitleItem : public EkSTMLListBoxItem<0> {
 public:
  int builds = 0;
  bool lastSelected = false;
  // Makes CreateDocument return null, to stand for an item with nothing to show.
  bool buildNothing = false;

 protected:
  EkSTML* CreateDocument(EkControl*, bool selected) override {
    ++builds;
    lastSelected = selected;
    if (buildNothing) return nullptr;
    auto* document = new EkSTML();
    document->Parse("<b>Title</b>");
    return document;
  }
};

TEST(ContentSetters, StmlListItemsBuildTheirContentOnce) {
  TitleItem item;
  EXPECT_TRUE(item.content.IsEmpty());
  EkContentHandle first = item.GetContent(nullptr, 8 | 1);
  EXPECT_EQ(item.builds, 1);
  EXPECT_TRUE(item.lastSelected);
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_NE(first->stml, nullptr);
  // Different flags, same content: they reach CreateDocument only when a build happens, so an item
  // selected later keeps what it was first built with.
  EXPECT_TRUE(item.GetContent(nullptr, 0).SharesWith(first));
  EXPECT_EQ(item.builds, 1);
  // The item's kept handle and first; the temporary from the SharesWith check is gone by the end
  // of that statement.
  EXPECT_EQ(first.UseCount(), 2);

  TitleItem empty;
  empty.buildNothing = true;
  EXPECT_TRUE(empty.GetContent(nullptr, 0).IsEmpty());
  EXPECT_FALSE(empty.lastSelected);
  empty.buildNothing = false;
  EXPECT_FALSE(empty.GetContent(nullptr, 0).IsEmpty());
  // A null document is not remembered: the first call built nothing, the second tried again and
  // succeeded, which makes two builds.
  EXPECT_EQ(empty.builds, 2);
}

}  // namespace
