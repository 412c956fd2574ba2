// The built-in skin: what the library holds, how it loads at every resize
// factor, how the main colours recolour it, and its icons, pictures and
// cursors as a golden image.
#include "core/ek_enum_tables.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "raster/ek_drawer_bitmap.h"
#include "streams/ek_resource_library.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_builtin_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

using EkTest::EkTestBuiltinSkin;

// Loads the skin library into EkTexturedStyle objects and compares the resulting sizes, flags and
// pixels with expected values. The tests that vary a setting keep one order: library first, then
// the configuration with its factors or colour, then LoadDefinition, after which the style's
// textures, icons and sizes are checked. AllSets flattens a style's textures into one list in a
// fixed order, so that one loop can check them all or pair two styles by index. The desktop scale
// is global state of the scripted window host, so the test that changes it also puts it back.
class BuiltinSkin : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; a failed assertion here is fatal, since the
  // tests load a skin that has fonts.
  static void SetUpTestSuite() { ASSERT_TRUE(EkFreeTypeInitialize()); }
};

// Width and height of a TGA entry, checked to be 32-bit.
EkSize TgaSize(EkResource& resource) {
  // The TGA header is 18 bytes long. It starts out zeroed, so if nothing were read the depth would
  // be 0 and the check for 32 would fail.
  uint8_t head[18] = {};
  resource.Open().Read(head, 18);
  EXPECT_EQ(head[16], 32) << resource.id.Utf8();
  // Width and height are little-endian 16-bit values at bytes 12 and 14: bytes 16, 0 give 16, and
  // 0, 1 would give 256. The shift binds tighter than the or, so no brackets are needed.
  return {head[12] | head[13] << 8, head[14] | head[15] << 8};
}

TEST_F(BuiltinSkin, LibraryHoldsEveryStandardImageAndEveryNamedId) {
  EkTexturedStyle style;
  EkTest::LoadBuiltinSkinLibrary(style);
  EkResourceLibrary& library = *style.GetResources();
  const struct {
    const char* prefix;
    const char* const* names;
    // The side is the expected width and height in pixels of each image in the group.
    int32_t count, side;
  } groups[] = {{"icon", EkStdIcon::Names, EkStdIcon::Count, 16},
                {"bitmap", EkStdBitmap::Names, EkStdBitmap::Count, 32},
                {"cursor", EkStdCursor::Names, EkStdCursor::Count, 32}};
  for (const auto& g : groups) {
    EXPECT_EQ(library.Resources().Count() > 0, true);
    int32_t found = 0;
    // rfind with start position 0 can match only at the very beginning, which makes this a
    // starts-with test.
    for (EkResource* r : library.Resources()) found += r->id.Utf8().rfind(g.prefix, 0) == 0 ? 1 : 0;
    // The count must be exact, so an additional library entry whose id begins with one of these
    // prefixes fails here even if every standard name is present.
    EXPECT_EQ(found, g.count) << g.prefix;
    for (int32_t i = 0; i < g.count; ++i) {
      EkResource& r = library.Find(EkString(g.prefix) + g.names[i]);
      EXPECT_EQ(TgaSize(r), EkSize(g.side, g.side)) << r.id.Utf8();
      if (std::strcmp(g.prefix, "cursor") == 0) {
        EXPECT_TRUE(r.entry->HasAttribute("hotx"));
        EXPECT_TRUE(r.entry->HasAttribute("hoty"));
      }
    }
  }
  // Collects each id the skin's index refers to; a set, because several elements may name the same
  // image.
  std::set<std::string> named;
  EkXmlTreeIterator walk;
  walk.Begin(&library.Index());
  while (EkXmlItem* item = walk.Next()) {
    if (item->GetName() == "image" && item->HasAttribute("id")) named.insert(item->GetAttribute("id").Utf8());
    if (item->GetParent() != nullptr && item->GetParent()->GetName() == "fonts")
      named.insert(item->GetAttribute("id").Utf8());
    // A check box names its three state images in attributes of its own rather than through an id.
    if (item->GetName() == "controlcheckbox")
      for (const char* a : {"iconon", "iconoff", "icongrayed"}) named.insert(item->GetAttribute(a).Utf8());
  }
  // Guards the loop below, which would pass without checking anything if the walk had found no
  // ids.
  EXPECT_GT(named.size(), 50u);
  for (const std::string& id : named) EXPECT_TRUE(library.Has(EkString::FromUtf8(id))) << id;
  EXPECT_EQ(library.Find("face").compressed, 0);
}

// Every texture set of the style.
std::vector<const EkTextureSet*> AllSets(const EkTexturedStyleTextures& t) {
  // The pointers lead into the style passed in, so that style must outlive the list. Keep the
  // order independent of the style's content: the desktop scale test compares entry i of one style
  // with entry i of another.
  std::vector<const EkTextureSet*> sets;
  for (const EkFramedTexture* f : {&t.window, &t.panel, &t.control, &t.menu, &t.edit}) {
    sets.push_back(&f->image);
    for (const EkCaptionTexture& c : f->captions) sets.push_back(&c.texture);
  }
  for (const EkButtonTexture* b : {&t.button, &t.captionbutton}) sets.push_back(&b->image);
  for (const EkCheckTexture* c : {&t.checkbox, &t.radiobutton})
    for (const EkTextureSet* s : {&c->image, &c->on, &c->off, &c->grayed}) sets.push_back(s);
  for (const EkValueTexture* v : {&t.tracker, &t.progressbar}) sets.insert(sets.end(), {&v->image, &v->selector});
  // The tracker's value button is added here because the loop above sees the tracker only as an
  // EkValueTexture and takes just the image and selector.
  sets.insert(sets.end(), {&t.tracker.valuebutton, &t.rotator.image, &t.rotator.selector, &t.rotator.valuebutton});
  for (const EkScrollBarTexture* s : {&t.hscrollbar, &t.vscrollbar}) sets.insert(sets.end(), {&s->image, &s->locator});
  for (const EkItemTexture* i : {&t.tabset, &t.menubar})
    sets.insert(sets.end(), {&i->image, &i->item, &i->selecteditem});
  for (const EkSelectorTexture* s : {&t.listSelector, &t.menuSelector})
    sets.insert(sets.end(), {&s->selector, &s->selecteditem});
  sets.insert(sets.end(), {&t.splitter.vimage, &t.splitter.himage});
  return sets;
}

TEST_F(BuiltinSkin, LoadsAtEveryResizeFactor) {
  const struct { const char *x, *y; } factors[] = {{"1", "1"}, {"0.8", "0.8"}, {"1.5", "1.0"}, {"2.0", "2.0"}};
  for (const auto& f : factors) {
    EkTexturedStyle style;
    EkTest::LoadBuiltinSkinLibrary(style);
    EkXmlItem config;
    config.SetAttribute("ResizeX", f.x);
    config.SetAttribute("ResizeY", f.y);
    // The qualified call runs the base class version even if the textured style overrides it. It
    // has to come before LoadDefinition, which builds the images with the factors set here.
    style.EkBaseStyle::LoadConfiguration(config);
    ASSERT_EQ(EkTest::MessageOf([&] { style.LoadDefinition(nullptr); }), "(no exception)") << f.x << "/" << f.y;
    // The condition groups as (smaller than 16 or factor at least 1.5). At 0.8 the scaled width is
    // below 16 and is expected as it is, at 1.5 it is 24, at 2.0 it is 32, and at 1 both branches
    // give 16.
    EXPECT_EQ(style.icons[EkStdIcon::Ok].width, style.ScaleX(16) < 16 || style.resizeX >= 1.5 ? style.ScaleX(16) : 16);
    // The remaining checks run for the unscaled style alone, the first row of the table.
    if (std::strcmp(f.x, "1") != 0) continue;
    for (int32_t t = 0; t < EkControlType::Count; ++t) {
      EXPECT_GE(style.defaultSizes[t].width, style.minimalSizes[t].width) << t;
      EXPECT_GE(style.defaultSizes[t].height, style.minimalSizes[t].height) << t;
    }
    for (const EkTextureSet* set : AllSets(style)) EXPECT_EQ(set->states[EkTextureSet::Normal].loaded, 1);
    EXPECT_GE(style.defaultSizes[EkControlType::CheckBox].width, style.metrics[EkStdSize::CheckBoxIconSize]);
  }
}

// At a desktop scale of 2 every length of the skin is twice what it is at 1,
// font lines included; the configuration's factors keep their meaning on top.
TEST_F(BuiltinSkin, TheDesktopScaleDoublesEveryLength) {
  ASSERT_TRUE(ekos::InstallWindowHost("headless"));
  // Loads a style under the given desktop scale and sets the scale back to 1 before returning. The
  // checks further down therefore also show that a style keeps the scale it was loaded with:
  // ScaleX(10) still gives 20 for the second style.
  auto load = [](double scale, const char* resize) {
    ekos::script::SetDesktopScale(scale);
    auto style = std::make_unique<EkTexturedStyle>();
    EkTest::LoadBuiltinSkinLibrary(*style);
    EkXmlItem config;
    config.SetAttribute("ResizeX", resize);
    config.SetAttribute("ResizeY", resize);
    style->EkBaseStyle::LoadConfiguration(config);
    style->LoadDefinition(nullptr);
    ekos::script::SetDesktopScale(1.0);
    return style;
  };
  const auto one = load(1.0, "1"), two = load(2.0, "1");
  for (int32_t m = 0; m < EkBaseStyle::kMetrics; ++m) {
    // These three metrics are not pixel lengths and must be equal at both scales; the others must
    // double.
    const bool length =
        m != EkStdSize::AlphaEnabled && m != EkStdSize::AlphaDisabled && m != EkStdSize::ScrollerLayoutSpace;
    EXPECT_EQ(two->metrics[m], (length ? 2 : 1) * one->metrics[m]) << EkStdSize::Names[m];
  }
  for (int32_t t = 0; t < EkControlType::Count; ++t) {
    EXPECT_EQ(two->defaultSizes[t], EkSize(2 * one->defaultSizes[t].width, 2 * one->defaultSizes[t].height)) << t;
    EXPECT_EQ(two->minimalSizes[t], EkSize(2 * one->minimalSizes[t].width, 2 * one->minimalSizes[t].height)) << t;
    const EkFrameData& a = one->frames[t];
    const EkFrameData& b = two->frames[t];
    EXPECT_EQ(std::vector<int32_t>({b.borderx, b.bordery, b.contentoffsetx, b.contentoffsety}),
              std::vector<int32_t>({2 * a.borderx, 2 * a.bordery, 2 * a.contentoffsetx, 2 * a.contentoffsety}))
        << t;
  }
  for (int32_t f = 0; f < EkBaseStyle::kFonts; ++f) {
    EXPECT_EQ(two->fonts[f].lineHeight, 2 * one->fonts[f].lineHeight) << EkStdFont::Names[f];
    EXPECT_EQ(two->fonts[f].ascent, 2 * one->fonts[f].ascent) << EkStdFont::Names[f];
  }
  const std::vector<const EkTextureSet*> setsOne = AllSets(*one), setsTwo = AllSets(*two);
  for (size_t i = 0; i < setsOne.size(); ++i) {
    const EkTextureState& a = setsOne[i]->states[EkTextureSet::Normal];
    const EkTextureState& b = setsTwo[i]->states[EkTextureSet::Normal];
    // Fatal on a mismatch, because the loop below indexes both lists with the same k.
    ASSERT_EQ(a.images.Count(), b.images.Count()) << i;
    for (int32_t k = 0; k < a.images.Count(); ++k) {
      const EkTextureItem& x = *a.images[k];
      const EkTextureItem& y = *b.images[k];
      EXPECT_EQ(EkSize(y.bitmap.width, y.bitmap.height), EkSize(2 * x.bitmap.width, 2 * x.bitmap.height)) << i;
      EXPECT_EQ(std::vector<int32_t>({y.settings.minw, y.settings.minh, y.settings.hcorner, y.settings.vcorner}),
                std::vector<int32_t>(
                    {2 * x.settings.minw, 2 * x.settings.minh, 2 * x.settings.hcorner, 2 * x.settings.vcorner}))
          << i;
    }
  }
  EXPECT_EQ(two->window.captions[2].captionheight, 2 * one->window.captions[2].captionheight);
  EXPECT_EQ(two->icons[EkStdIcon::Ok].width, 32);
  // Every icon, the folder drawn where the shell gives none among them, and
  // its ink (every pixel painted visibly) twice as large.
  auto ink = [](const EkBitmap& b) {
    // The box starts inside out, with left and top past the far edge and right and bottom at -1,
    // so the first inked pixel sets all four sides. Without any ink the result is minus the
    // bitmap's size.
    EkRect box{b.width, b.height, -1, -1};
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x)
        if (b.Pixels()[y * b.width + x].a > 31)
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    return EkSize(box.right - box.left + 1, box.bottom - box.top + 1);
  };
  for (int32_t i = 0; i < EkStdIcon::Count; ++i) {
    const EkBitmap& a = one->icons[i];
    const EkBitmap& b = two->icons[i];
    EXPECT_EQ(EkSize(b.width, b.height), EkSize(2 * a.width, 2 * a.height)) << EkStdIcon::Names[i];
    // An icon of at most one pixel in width has no drawing to measure, so just its size is
    // compared.
    if (a.width <= 1) continue;
    const EkSize inkOne = ink(a), inkTwo = ink(b);
    // Two pixels of tolerance, since soft edges can fall on either side of the alpha threshold
    // when the icon is drawn larger.
    EXPECT_NEAR(inkTwo.width, 2 * inkOne.width, 2) << EkStdIcon::Names[i];
    EXPECT_NEAR(inkTwo.height, 2 * inkOne.height, 2) << EkStdIcon::Names[i];
  }
  EXPECT_EQ(two->ScaleX(10), 20);

  // The configuration's 150 % is on top of the desktop's, and stays what is saved.
  const auto both = load(2.0, "1.5");
  EXPECT_EQ(both->ScaleX(10), 30);
  // Factors multiply: 2 from the desktop times 1.5 from the configuration gives 3 times the
  // default width. The minimal size follows the desktop scale alone and stays at twice.
  EXPECT_EQ(both->defaultSizes[EkControlType::Button].width, 3 * one->defaultSizes[EkControlType::Button].width);
  EXPECT_EQ(both->minimalSizes[EkControlType::Button], two->minimalSizes[EkControlType::Button]);
  EkXmlItem saved;
  both->EkBaseStyle::SaveConfiguration(saved);
  EXPECT_EQ(saved.GetAttribute("ResizeX").ToDouble(), 1.5);
}

TEST_F(BuiltinSkin, MainColourThreeRecoloursOnlyTheSelectors) {
  // Copies the bytes of the set's first normal image, four per pixel, so the look before the
  // change can still be compared after the same style is loaded again.
  auto pixels = [](const EkTextureSet& set) {
    const EkBitmap& b = set.states[EkTextureSet::Normal].images[0]->bitmap;
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(b.Pixels()),
                                reinterpret_cast<const uint8_t*>(b.Pixels()) + b.PixelCount() * 4);
  };
  EkTexturedStyle style;
  EkTest::LoadBuiltinSkinLibrary(style);
  style.LoadDefinition(nullptr);
  const auto selector = pixels(style.listSelector.selector), button = pixels(style.button.image);
  EkXmlItem config;
  config.SetAttribute("maincolor3", "C03030FF");
  style.EkBaseStyle::LoadConfiguration(config);
  // The definition is loaded a second time because the recoloured textures come from this step,
  // not from reading the configuration.
  style.LoadDefinition(nullptr);
  EXPECT_NE(pixels(style.listSelector.selector), selector);
  EXPECT_EQ(pixels(style.button.image), button);
}

TEST_F(BuiltinSkin, GoldenIconsPicturesAndCursors) {
  // Icons in four rows of 16, the pictures in a row, the cursors in two rows
  // of 7 with their hot spots marked in red, on a light grey sheet.
  EkTexturedStyle& style = EkTestBuiltinSkin();
  EkBitmap sheet(16 * 20 + 4, 4 * 20 + 36 + 2 * 36 + 4, true);
  sheet.SetAll(EkColor{236, 236, 236, 255});
  EkDrawerToEkBitmap drawer;
  drawer.bitmap = &sheet;
  // BitBlt takes the right and bottom edges as inclusive, hence the -1: a 16 pixel icon drawn at 4
  // covers 4 to 19.
  auto draw = [&drawer](EkBitmap& image, int32_t x, int32_t y) {
    drawer.BitBlt(x, y, x + image.width - 1, y + image.height - 1, image, 0, 0, 255, EkColorOp::Alphablend);
  };
  // Cells are 20 pixels apart, a 16 pixel icon and a gap of 4. Icon 17 is in column 1 of row 1, at
  // 24, 24.
  for (int32_t i = 0; i < EkStdIcon::Count; ++i) draw(style.icons[i], 4 + (i % 16) * 20, 4 + (i / 16) * 20);
  for (int32_t i = 0; i < EkStdBitmap::Count; ++i) draw(style.bitmaps[i], 4 + i * 36, 4 + 4 * 20);
  for (int32_t i = 0; i < EkStdCursor::Count; ++i) {
    const EkCursor& cursor = style.cursors[i];
    // The cursors begin below the four icon rows and the picture row, at 4 + 80 + 36 = 120. Cursor
    // 8 is in column 1 of row 1, at x 40 and y 156.
    const int32_t x = 4 + (i % 7) * 36, y = 4 + 4 * 20 + 36 + (i / 7) * 36;
    draw(*cursor.image, x, y);
    // Written straight into the sheet after the cursor is drawn, so that the image cannot cover
    // the mark.
    sheet.Pixels()[(y + cursor.hotSpotY) * sheet.width + x + cursor.hotSpotX] = EkColor{0, 0, 255, 255};
  }
  EXPECT_TRUE(EkTest::MatchesGolden(sheet, "skin_icons"));
}

}  // namespace
