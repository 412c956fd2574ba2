// Content data: measures, drawing, XML attributes, copies and handles; the
// content controls built on it.
#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_font_double.h"
#include "tests/controls/ek_recording_drawer.h"
#include "tests/support/ek_test_style.h"
#include "values/ek_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::EkRecordingDrawer;

// Font 7 x 12; icon "ok" 10 x 20; spacing metrics 3 (x) and 4 (y); borders 2 (x) and 1 (y).
class Content : public ::testing::Test {
 protected:
  // Each font slot gets the same font, so a measured width doesn't depend on which font a content
  // picks: n characters are 7 * n wide and each line is 12 high.
  Content() : font_(7, 12), icon_(10, 20, true) {
    for (auto& f : drawer_.fonts) f = &font_;
    drawer_.ownFont = &font_;
    drawer_.icons[EkStdIcon::Ok] = &icon_;
    drawer_.metrics[EkStdSize::XSpaceInEkContent] = 3;
    drawer_.metrics[EkStdSize::YSpaceInEkContent] = 4;
    drawer_.metrics[EkStdSize::XBorderInEkContent] = 2;
    drawer_.metrics[EkStdSize::YBorderInEkContent] = 1;
  }

  EkSize Size(const EkContentHandle& h) {
    EkSize s;
    h->GetSize(h, &drawer_, s.width, s.height);
    return s;
  }

  // The drawer keeps the addresses of the font and the icon. Members are destroyed in reverse
  // order, so drawer_ has to stay below the two objects it points to.
  EkTest::EkFontDouble font_;
  EkBitmap icon_;
  EkRecordingDrawer drawer_;
};

TEST_F(Content, TextAndImageMeasures) {
  struct Case {
    int32_t placement;
    // Sizes include the borders of both sides, 2 * 2 across and 2 * 1 down. Placements 0 and 1 put
    // the image beside the text, 66 x 22; placements 2 and 3 stack them, 53 x 38, where the wider
    // text sets the width.
    EkSize size;          // GetSize
    int32_t minWidth;     // GetMinimumWidth
    int32_t minHeight;    // GetMinimumHeight
    int32_t heightAt100;  // GetHeightForWidth(100)
    int32_t usedAt100;
  };
  // "abc def": 49 x 12, widest word 21; image 10 x 20.
  const Case cases[] = {
      {0, {10 + 3 + 49 + 4, 20 + 2}, 10 + 3 + 21 + 4, 20 + 2, 20 + 2, 10 + 3 + 49 + 4},
      {1, {10 + 3 + 49 + 4, 20 + 2}, 10 + 3 + 21 + 4, 20 + 2, 20 + 2, 10 + 3 + 49 + 4},
      {2, {49 + 4, 20 + 4 + 12 + 2}, 21 + 4, 20 + 4 + 12 + 2, 20 + 4 + 12 + 2, 49 + 4},
      {3, {49 + 4, 20 + 4 + 12 + 2}, 21 + 4, 20 + 4 + 12 + 2, 20 + 4 + 12 + 2, 49 + 4},
  };
  for (const Case& c : cases) {
    EkContentHandle h = EkContentHandle::FromTextAndStdIcon("abc def", EkStdIcon::Ok, c.placement);
    // With no text flags the text may wrap, so the minimum width counts the widest word, 10 + 3 +
    // 21 + 4 = 38, and not the whole line, which gives 66.
    h->textAlignment = 0;
    EXPECT_EQ(Size(h), c.size) << c.placement;
    EXPECT_EQ(h->GetMinimumWidth(h, &drawer_), c.minWidth) << c.placement;
    EXPECT_EQ(h->GetMinimumHeight(h, &drawer_), c.minHeight) << c.placement;
    // Reset for each case, so that a width left by the case before can't pass the check. The
    // result is the width the content needs, 66 or 53, not the 100 it was offered.
    int32_t used = 0;
    EXPECT_EQ(h->GetHeightForWidth(h, &drawer_, 100, &used), c.heightAt100) << c.placement;
    EXPECT_EQ(used, c.usedAt100) << c.placement;
  }
  // Narrow: the text wraps beside the image; above it, under the image and the spacing.
  EkContentHandle beside = EkContentHandle::FromTextAndStdIcon("abc def", EkStdIcon::Ok, 1);
  beside->textAlignment = 0;
  // Of the 38 offered, borders, icon and spacing take 17 and leave 21, room for one word per line.
  // Two lines are 24 high, more than the icon's 20, so the text sets the height.
  EXPECT_EQ(beside->GetHeightForWidth(beside, &drawer_, 4 + 13 + 21), 24 + 2);
  // The way back: 26 less the borders leaves 24, two lines, and the narrowest text that fits two
  // lines is 21 wide.
  EXPECT_EQ(beside->GetWidthForHeight(beside, &drawer_, 26), 4 + 13 + 21);
  EkContentHandle above = EkContentHandle::FromTextAndStdIcon("abc def", EkStdIcon::Ok, 3);
  above->textAlignment = 0;
  // Stacked, the icon and the spacing use up height first: 50 - 2 - 20 - 4 = 24, again two lines,
  // so the width is 21 plus the borders.
  EXPECT_EQ(above->GetWidthForHeight(above, &drawer_, 2 + 24 + 24), 4 + 21);
}

TEST_F(Content, TextMeasures) {
  // Single line: the whole line; wrapping: the widest word.
  EkContentHandle single = EkContentHandle::FromText("ab cdef", 0x18);
  // The two flag values differ in bit 0x10, which keeps a text on a single line. Without it the
  // minimum width is that of "cdef", 4 * 7 = 28.
  EkContentHandle wrapping = EkContentHandle::FromText("ab cdef", 0x08);
  EXPECT_EQ(single->GetMinimumWidth(single, &drawer_), 49 + 4);
  EXPECT_EQ(wrapping->GetMinimumWidth(wrapping, &drawer_), 28 + 4);
  EXPECT_FALSE(single->CanWrap(&drawer_));
  EXPECT_TRUE(wrapping->CanWrap(&drawer_));
  // An empty text with the text flag: one line high in GetSize only.
  EkContentHandle empty = EkContentHandle::FromText("");
  EXPECT_EQ(Size(empty), (EkSize{4, 12 + 2}));
  EXPECT_EQ(empty->GetMinimumWidth(empty, &drawer_), 4);
  EXPECT_EQ(empty->GetMinimumHeight(empty, &drawer_), 2);
  EXPECT_EQ(empty->GetHeightForWidth(empty, &drawer_, 50), 2);
  EXPECT_EQ(empty->GetWidthForHeight(empty, &drawer_, 50), 4);
  EXPECT_TRUE(empty->IsEmpty(empty));
  // No text and no image: the borders only.
  EkContentHandle none = EkContentHandle::Create();
  // Create sets no text flag, so no line is reserved: the height is 2, against 14 for the empty
  // text above. IsEmpty is true for both, as it doesn't go by the measured size.
  EXPECT_EQ(Size(none), (EkSize{4, 2}));
  EXPECT_TRUE(none->IsEmpty(none));
  // A provider's text is the one shown and measured.
  EkContentHandle provided = EkContentHandle::FromText("x");
  // The provider wins over the stored text: four characters measure 28, where the stored "x" would
  // give 7.
  provided->SetTextProvider([](const EkContentHandle&) { return EkString("abcd"); });
  EXPECT_EQ(Size(provided), (EkSize{28 + 4, 12 + 2}));
}

TEST_F(Content, PaintCallbackMeasuresEmptyAndAloneDraws) {
  EkContentHandle h = EkContentHandle::FromText("text");
  std::vector<EkRect> painted;
  // With a callback set, the text "text" is neither measured nor drawn. The callback gets the
  // rectangle already reduced by the borders.
  h->SetPaintCallback([&](const EkContentHandle&, EkDrawer*, const EkRect& r) { painted.push_back(r); });
  EXPECT_EQ(Size(h), (EkSize{4, 2}));
  EXPECT_EQ(h->GetHeightForWidth(h, &drawer_, 300), 2);
  h.Draw(&drawer_, EkRect{0, 0, 99, 49});
  ASSERT_EQ(painted.size(), 1u);
  // Rectangles include their right and bottom edges, so 0..99 less 2 on each side is 2..97, and
  // 0..49 less 1 is 1..48.
  EXPECT_EQ(painted[0], (EkRect{2, 1, 97, 48}));
  EXPECT_TRUE(drawer_.calls.empty());
}

TEST_F(Content, DrawPlacesTextAndImage) {
  struct Case {
    // A recorded image call reads as image width, alignment after "f", alpha after "a", then the
    // rectangle. The image keeps its own size along the placement axis and the text gets the rest.
    int32_t placement;
    std::vector<std::string> calls;
  };
  // Rectangle (0, 0, 99, 49) less the borders: (2, 1, 97, 48); spacing 3 across, 4 down.
  const Case cases[] = {
      {0, {"Text\"ab\"8(2,1,84,48) 302010ff op1", "Fitted10f0a255(88,1,97,48) 00000000 op1"}},
      {1, {"Fitted10f0a255(2,1,11,48) 00000000 op1", "Text\"ab\"8(15,1,97,48) 302010ff op1"}},
      {2, {"Text\"ab\"8(2,1,97,24) 302010ff op1", "Fitted10f0a255(2,29,97,48) 00000000 op1"}},
      {3, {"Fitted10f0a255(2,1,97,20) 00000000 op1", "Text\"ab\"8(2,25,97,48) 302010ff op1"}},
      {7, {}},
  };
  for (const Case& c : cases) {
    drawer_.calls.clear();
    EkContentHandle h = EkContentHandle::FromTextAndStdIcon("ab", EkStdIcon::Ok, c.placement);
    h.Draw(&drawer_, EkRect{0, 0, 99, 49});
    EXPECT_EQ(drawer_.calls, c.calls) << c.placement;
  }
}

TEST_F(Content, AlignmentPlacesTheContentBox) {
  // Clip calls are recorded in this test, which makes the text call the second entry; the later
  // checks therefore read calls[1].
  drawer_.recordClip = true;
  EkContentHandle h = EkContentHandle::FromText("ab");
  h.Draw(&drawer_, EkRect{0, 0, 99, 49});
  // Alignment 5: the whole rectangle; the clip is set to it and restored.
  EXPECT_EQ(drawer_.calls,
            (std::vector<std::string>{"Clip(0,0,99,49)", "Text\"ab\"8(2,1,97,48) 302010ff op1", "Clip(0,0,999,999)"}));
  // Alignment 0: a box of the measured 18 x 14, centred.
  drawer_.calls.clear();
  // The box starts at (100 - 18) / 2 = 41 and (50 - 14) / 2 = 18, covers 41..58 by 18..31, and the
  // borders reduce it to the text rectangle 43..56 by 19..30.
  h->alignment = 0;
  h.Draw(&drawer_, EkRect{0, 0, 99, 49});
  EXPECT_EQ(drawer_.calls[1], "Text\"ab\"8(43,19,56,30) 302010ff op1");
  // Left, bottom: the box keeps the left and right edges and sits at the bottom.
  drawer_.calls.clear();
  // At the bottom the box is 14 high and covers 36..49; less the borders the text gets 37..48.
  h->alignment = 9;
  h.Draw(&drawer_, EkRect{0, 0, 99, 49});
  EXPECT_EQ(drawer_.calls[1], "Text\"ab\"8(2,37,97,48) 302010ff op1");
  // Alignment 2 is right, centred vertically: 99 - 30 + 1 = 70 across, and (10 - 5) / 2 rounds
  // down to 2, which leaves the odd pixel below the box.
  EXPECT_EQ(EkAlignRect(2, 0, 0, 99, 9, 30, 5), (EkRect{70, 2, 99, 6}));
}

TEST_F(Content, ColoursAlphasAndMasks) {
  EkContentHandle h = EkContentHandle::FromText("a");
  // Index -1 selects the explicit textColor; with the default index 0 the drawer's colour 302010ff
  // is used, as in the tests above.
  h->textColorIndex = -1;
  h->textColor = EkColor{1, 2, 3, 255};
  h->textAlpha = 128;
  h.Draw(&drawer_, EkRect{0, 0, 9, 9});
  // The recorded colour lists the first three fields in reverse, so {1, 2, 3} prints as 030201.
  // The alpha is textAlpha, 128 = 0x80.
  EXPECT_EQ(drawer_.calls[0], "Text\"a\"8(2,1,7,8) 03020180 op1");
  // An alpha mask is rendered in the mask colour and drawn opaque; images take the state alpha.
  drawer_.calls.clear();
  drawer_.stateAlpha = 127;
  // The handle below gets the mask's address, so the mask is declared first and outlives it.
  EkAlphaMask mask;
  mask.Allocate(4, 4);
  EkContentHandle masked = EkContentHandle::Create();
  masked->SetAlphaMask(&mask);
  masked->imageAlignment = 1;
  masked.Draw(&drawer_, EkRect{0, 0, 9, 9});
  EkContentHandle icon = EkContentHandle::FromStdIcon(EkStdIcon::Ok, 8);
  icon.Draw(&drawer_, EkRect{0, 0, 29, 29});
  // With the state alpha at 127 the mask still goes out at 255, while the icon goes out at 127.
  EXPECT_EQ(drawer_.calls, (std::vector<std::string>{"Fitted4f1a255(2,1,7,8) 00000000 op1",
                                                     "Fitted10f8a127(2,1,27,28) 00000000 op1"}));
}

TEST_F(Content, STMLContent) {
  EkContentHandle h = EkContentHandle::Create();
  // This is the single-line bit. The document parsed by SetSTML takes it over as singleLine, which
  // is also why CanWrap is false.
  h->textAlignment = 0x10;
  h->SetSTML("<b>ab</b> cd");
  ASSERT_NE(h->stml, nullptr);
  EXPECT_EQ(h->stml->singleLine, 1);
  // Tags have no width: "ab cd" is five characters, 35.
  EXPECT_EQ(Size(h), (EkSize{35 + 4, 12 + 2}));
  EXPECT_FALSE(h->CanWrap(&drawer_));
  h.Draw(&drawer_, EkRect{0, 0, 99, 49});
  // Four mask calls, as many as there are letters in "ab cd" without the blank.
  EXPECT_EQ(drawer_.With("Mask").size(), 4u);
  // Malformed mark-up throws and keeps what was parsed.
  EkContentHandle bad = EkContentHandle::Create();
  EXPECT_THROW(bad->SetSTML("ab<"), EkException);
  EXPECT_NE(bad->stml, nullptr);
}

TEST_F(Content, XmlAttributes) {
  // Loads a fresh content from the given attributes. An invalid value throws out of the lambda, so
  // the failing cases wrap the call to it.
  auto load = [](const std::vector<std::pair<const char*, const char*>>& attributes) {
    EkXmlItem element(nullptr, "static");
    for (const auto& [name, value] : attributes) element.SetAttribute(name, value);
    EkContentHandle h = EkContentHandle::Create();
    EkContentData::ReplaceFromXml(h, element);
    return h;
  };
  // When both image attributes are present the icon wins, and the text is loaded beside it.
  EkContentHandle both = load({{"icon", "ok"}, {"bitmap", "question"}, {"text", "t"}});
  EXPECT_EQ(both->imageKind, EkContentData::ImageStdIcon);
  EXPECT_EQ(both->imageIndex, EkStdIcon::Ok);
  EXPECT_EQ(both->text.Utf8(), "t");
  // An unknown bitmap name gives index 0 without an exception, unlike an unknown icon name, which
  // throws.
  EkContentHandle bitmap = load({{"bitmap", "nosuch"}});
  EXPECT_EQ(bitmap->imageKind, EkContentData::ImageStdBitmap);
  EXPECT_EQ(bitmap->imageIndex, 0);
  try {
    load({{"icon", "nosuch"}});
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Invalid EkStdIcon identifier to parse (nosuch).");
  }
  EXPECT_THROW(load({{"font", "huge"}}), EkException);
  EXPECT_THROW(load({{"alignment", "middle"}}), EkException);
  // One border attribute makes the borders explicit; the other axis keeps the style's.
  EkContentHandle border = load({{"borderx", "7"}});
  int32_t bx = 0, by = 0;
  border->GetBorders(&drawer_, bx, by);
  EXPECT_EQ(bx, 7);
  EXPECT_EQ(by, 1);
  // The mark-up wins over the text attribute, so HasText stays clear. The unclosed <b> is accepted
  // here, whereas a tag cut off in the middle throws. "left" contributes 1 to the alignment and
  // "center" adds no bit.
  EkContentHandle misc = load({{"stml", "<b>x"},
                               {"text", "ignored"},
                               {"font", "bold"},
                               {"alignment", "left,center"},
                               {"spacebetweentextandbitmap", "9"}});
  EXPECT_EQ(misc->flags & (EkContentData::HasSTML | EkContentData::HasText), EkContentData::HasSTML);
  EXPECT_EQ(misc->fontIndex, EkStdFont::Bold);
  EXPECT_EQ(misc->alignment, 1);
  EXPECT_EQ(misc->textImageSpacing, 9);
}

TEST_F(Content, DefaultsResetAndValueContent) {
  EkContentHandle h = EkContentHandle::Create();
  EXPECT_EQ(h->textAlignment, 8);
  EXPECT_EQ(h->alignment, 5);
  EXPECT_EQ(h->imagePlacement, 1);
  EXPECT_EQ(h->fontIndex, -1);
  h->SetText("a");
  h->SetBorders(3, 4);
  h->textColor = EkColor{9, 9, 9, 9};
  h->alignment = 0;
  h->fontIndex = 2;
  // Reset drops the text and puts the font index back to -1, but borders, alignment and colours
  // stay. The values set above differ from the defaults so that kept and reset fields can be told
  // apart.
  h->Reset();
  EXPECT_EQ(h->flags, EkContentData::ExplicitBorders);
  EXPECT_EQ(h->fontIndex, -1);
  EXPECT_EQ(h->alignment, 0);
  EXPECT_EQ(h->borderY, 4);
  EXPECT_EQ(h->textColor.a, 9);
  // A value's alignment is read as text flags: 8 is left, centred vertically.
  EkValueContent value;
  value.text = "12 dB";
  EkContentHandle v = EkContentHandle::FromValueContent(value);
  EXPECT_EQ(v->textAlignment, 8);
  v.Draw(&drawer_, EkRect{0, 0, 99, 19});
  EXPECT_EQ(drawer_.calls.back(), "Text\"12 dB\"8(2,1,97,18) 302010ff op1");
}

TEST_F(Content, CopiesShareOwnedImagesAndCloneOwnedParts) {
  // Counts its living instances in an int outside, which shows when a content clones or deletes
  // its painter. Its measures, 5 x 6 and height equal to width, can't be mistaken for those of the
  // 3 x 3 image.
  struct Painter : EkContentPainter {
    explicit Painter(int* live) : live_(live) { ++*live_; }
    // Written by hand because an implicit copy would not count itself, and its destructor would
    // then take the count below zero.
    Painter(const Painter& o) : EkContentPainter(o), live_(o.live_) { ++*live_; }
    ~Painter() override { --*live_; }
    EkContentPainter* Clone() const override { return new Painter(*this); }
    void Draw(const EkContentHandle&, EkDrawer*, const EkRect&) override {}
    void GetSize(const EkContentHandle&, EkDrawer*, int32_t& w, int32_t& h) override { w = 5, h = 6; }
    bool CanWrap(EkDrawer*) override { return true; }
    int32_t GetWidthForHeight(const EkContentHandle&, EkDrawer*, int32_t height) override { return height; }
    int32_t GetHeightForWidth(const EkContentHandle&, EkDrawer*, int32_t width, int32_t* used) override {
      if (used != nullptr) *used = width;
      return width;
    }
    int32_t GetMinimumWidth(const EkContentHandle&, EkDrawer*) override { return 1; }
    int32_t GetMinimumHeight(const EkContentHandle&, EkDrawer*) override { return 2; }
    int* live_;
  };
  // Declared outside the block, since painters destroyed at the end of the block still write to
  // it.
  int live = 0;
  {
    EkContentData original;
    original.SetOwnedBitmap(new EkBitmap(3, 3, true));
    original.SetPainter(new Painter(&live), true);
    original.SetSTMLDocument(nullptr);  // Reset drops the painter and the image
    EXPECT_EQ(live, 0);
    original.SetOwnedBitmap(new EkBitmap(3, 3, true));
    original.SetPainter(new Painter(&live), true);
    auto copy = std::make_unique<EkContentData>(original);
    EkContentData assigned;
    assigned = *copy;
    // One painter each for original, copy and assigned, as copying clones the painter. The image
    // isn't cloned: the three contents share one object, hence a use count of 3.
    EXPECT_EQ(live, 3);
    EXPECT_EQ(original.ownedImage.use_count(), 3);
    EXPECT_NE(copy->painter, original.painter);
    copy.reset();
    EXPECT_EQ(original.ownedImage.use_count(), 2);
    EkContentHandle h = EkContentHandle::Create();
    *h = original;
    EXPECT_EQ(Size(h), (EkSize{5 + 4, 6 + 2}));
    EXPECT_TRUE(h->CanWrap(&drawer_));
    // The painter is asked with the inner width, 20 - 4 = 16, answers 16, and the borders add 2.
    EXPECT_EQ(h->GetHeightForWidth(h, &drawer_, 20), 16 + 2);
  }
  EXPECT_EQ(live, 0);
}

TEST(ContentHandle, CountsAndCopyOnWrite) {
  EkContentHandle a = EkContentHandle::FromText("one");
  EkContentHandle b = a;
  EXPECT_EQ(a.UseCount(), 2);
  EXPECT_TRUE(b.SharesWith(a));
  // The data is shared until this call gives b its own copy. Without it, the SetText below would
  // change the text seen through a as well.
  b.MakeUnique();
  EXPECT_FALSE(b.SharesWith(a));
  EXPECT_EQ(a.UseCount(), 1);
  b->SetText("two");
  EXPECT_EQ(a->text.Utf8(), "one");
  b.MakeUnique();  // already its own
  EXPECT_EQ(b.UseCount(), 1);
  b.Assign(a);
  EXPECT_EQ(a.UseCount(), 2);
  // Assigning a handle to itself must leave the count alone; a release without a matching acquire
  // would free content that is still in use.
  b.Assign(b);
  EXPECT_EQ(a.UseCount(), 2);
  b.Release();
  // With a dot this asks whether the handle refers to any content; the IsEmpty reached through the
  // arrow asks about the content itself.
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(a.UseCount(), 1);
}

// Run under ThreadSanitizer too: the count is changed from two threads at once.
TEST(ContentHandle, CopiesFromTwoThreads) {
  EkContentHandle shared = EkContentHandle::FromText("shared");
  // Both threads read the same handle and copy from it. A round adds two references and drops two:
  // another gives up its own by Release and is then destroyed empty, copy does so in its
  // destructor.
  auto churn = [&shared] {
    for (int i = 0; i < 20000; ++i) {
      EkContentHandle copy = shared;
      EkContentHandle another(copy);
      another.Release();
    }
  };
  std::thread first(churn), second(churn);
  first.join();
  second.join();
  // A lost increment or decrement would leave a count other than 1 or free the text too early. It
  // is read after both joins, when no thread changes it any more.
  EXPECT_EQ(shared.UseCount(), 1);
  EXPECT_EQ(shared->text.Utf8(), "shared");
}

class ContentControls : public Content {
 protected:
  // Controls measure with a drawer they get from the style's renderer, so the renderer is given
  // the fixture's drawer. host_ is destroyed before the base class's drawer_, which it points to.
  ContentControls() { host_.style.testRenderer.drawer = &drawer_; }
  EkTest::EkTestControlHost host_;
};

TEST_F(ContentControls, ReplaceFromXmlChangesOnlyItsControl) {
  EkPanel root(nullptr, "root", false);
  EkContentHandle shared = EkContentHandle::FromText("old");
  auto* first = new EkStatic(&root, "first", shared);
  auto* second = new EkStatic(&root, "second", shared);
  // One reference for the local handle and one for each control. The controls are not deleted
  // here, as the root panel deletes its children.
  EXPECT_EQ(shared.UseCount(), 3);
  EkXmlItem element(nullptr, "static");
  element.SetAttribute("text", "new");
  first->LoadFromXml(element);
  EXPECT_EQ(first->GetContent()->text.Utf8(), "new");
  EXPECT_EQ(second->GetContent()->text.Utf8(), "old");
  // The first control moved to a content of its own, so the local handle and the second control
  // are left.
  EXPECT_EQ(shared.UseCount(), 2);
  // Setting the content it already shows keeps one reference for the control.
  second->SetContent(second->GetContent());
  EXPECT_EQ(shared.UseCount(), 2);
  // The white content is the control's own copy.
  second->SetWhiteContent(true);
  EXPECT_EQ(shared->textColorIndex, 0);
  EXPECT_EQ(second->GetContent()->textColorIndex, -1);
  EXPECT_EQ(second->GetContent()->borderX, 8);
  EXPECT_EQ(shared.UseCount(), 1);
}

TEST_F(ContentControls, MeasuresAndPaint) {
  EkPanel root(nullptr, "root", false);
  auto* label = new EkStatic(&root, "label", EkContentHandle::FromText("ab cdef", 0));
  int32_t w = 0, h = 0;
  // Not plastic, the label asks for its whole line although the text may wrap; once it is plastic
  // the widest word is enough.
  label->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 49 + 4);
  EXPECT_EQ(h, 12 + 2);
  label->SetFlag(EkControlFlag::plastic, true);
  label->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 28 + 4);
  // Axis 0 takes a width and returns a height: 32 holds "cdef" with the borders, so the text needs
  // two lines. Axis 1 goes the other way, from 26 back to 32.
  EXPECT_EQ(label->ComputePlasticSize(0, 28 + 4), 24 + 2);
  EXPECT_EQ(label->ComputePlasticSize(1, 26), 28 + 4);
  // Every measuring drawer goes back to the renderer.
  int created = 0, deleted = 0;
  for (const std::string& c : host_.style.testRenderer.calls) {
    created += c.rfind("CreateDrawer", 0) == 0;
    deleted += c.rfind("DeleteDrawer", 0) == 0;
  }
  // Two calls of GetContentMinimalSize and two of ComputePlasticSize, with one drawer each.
  EXPECT_EQ(created, 4);
  EXPECT_EQ(deleted, 4);
  label->frameRect = EkRect{0, 0, 59, 19};
  label->Paint(&drawer_);
  EXPECT_EQ(drawer_.With("Text"), (std::vector<std::string>{"Text\"ab cdef\"0(2,1,57,18) 302010ff op1"}));
  // Highlighted: an inverted shape-colour fill at the state alpha.
  label->sizex = 60;
  label->sizey = 20;
  label->SetFlag(EkControlFlag::highlighted, true);
  drawer_.calls.clear();
  label->PaintBackground(&drawer_);
  EXPECT_EQ(drawer_.calls, (std::vector<std::string>{"Fill(0,0,59,19) 9fafbfff op1"}));
}

}  // namespace
