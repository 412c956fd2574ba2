// The textured style's element records: the state a painter picks for the
// control's flags, the state alphas, minimal sizes and deep copies.
#include "styles/ek_texture.h"

#include "raster/ek_style.h"

#include <gtest/gtest.h>

namespace {

// Short names for single flags, so that the case tables below can combine them in one cell.
constexpr uint8_t E = EkStyleStateFlags::Enabled;
constexpr uint8_t F = EkStyleStateFlags::Focused;
constexpr uint8_t H = EkStyleStateFlags::Highlighted;
constexpr uint8_t C = EkStyleStateFlags::Clicked;

// A set whose states are told apart by their shape width (the state's index).
EkTextureSet Set(std::initializer_list<EkTextureSet::StateIndex> loaded) {
  // Each state gets a width equal to its index and the alpha 10 * (index + 1), so index 0 has 10
  // and index 6 has 70. A returned texture or alpha thus reveals which state was picked.
  EkTextureSet set;
  for (int32_t i = 0; i < EkTextureSet::kStates; ++i) {
    set.states[i].shape.width = i;
    set.alphas[i] = static_cast<uint8_t>(10 * (i + 1));
  }
  // Normal is loaded in every set because it is the last resort when no better state is.
  set.states[EkTextureSet::Normal].loaded = 1;
  for (auto i : loaded) set.states[i].loaded = 1;
  return set;
}

// The texture falls back to Normal, but the alpha follows the flags whether or not that state is
// loaded. Without Enabled the other flags do not count: H | C gives the same 70 as no flags at
// all.
TEST(TextureSet, OnlyNormalPaintsEveryStateWithTheRequestedAlpha) {
  const EkTextureSet set = Set({});
  const struct {
    uint8_t flags, alpha;
  } cases[] = {{E, 10},         {E | F, 20},     {E | H, 30}, {E | F | H, 40}, {E | C, 50},
               {E | C | H, 60}, {E | C | F, 50}, {0, 70},     {H | C, 70}};
  for (const auto& c : cases) {
    EXPECT_EQ(set.TextureForState(c.flags).shape.width, EkTextureSet::Normal) << int{c.flags};
    EXPECT_EQ(set.AlphaForState(c.flags), c.alpha) << int{c.flags};
  }
}

// A combined state is used only if loaded and if its flags are set: FocusedHighlighted alone does
// not serve E | C | F, which lacks H. A disabled control takes Disabled or else Normal, never the
// loaded Clicked, Focused or Highlighted.
TEST(TextureSet, FallsBackThroughClickedFocusedAndHighlighted) {
  using S = EkTextureSet;
  const struct {
    std::initializer_list<S::StateIndex> loaded;
    uint8_t flags;
    S::StateIndex painted;
  } cases[] = {
      {{S::Clicked}, E | C | H, S::Clicked},
      {{S::Clicked, S::ClickedHighlighted}, E | C | H, S::ClickedHighlighted},
      {{S::Focused}, E | C | H | F, S::Focused},
      {{S::Focused, S::FocusedHighlighted}, E | C | H | F, S::FocusedHighlighted},
      {{S::FocusedHighlighted}, E | C | F, S::Normal},
      {{S::Highlighted}, E | C | F | H, S::Highlighted},
      {{S::Highlighted, S::Disabled}, H, S::Disabled},
      {{S::Clicked, S::Focused, S::Highlighted}, C | F | H, S::Normal},
  };
  for (const auto& c : cases) EXPECT_EQ(Set(c.loaded).TextureForState(c.flags).shape.width, c.painted) << int{c.flags};
}

// The minimal size in the settings is independent of the bitmap's size, which lets the test below
// tell which of the two was used.
EkTextureItem* Item(int32_t minw, int32_t minh, int32_t width, int32_t height) {
  auto* item = new EkTextureItem;
  item->settings.minw = minw;
  item->settings.minh = minh;
  item->bitmap.CreateSystemBitmap(width, height, true);
  return item;
}

TEST(TextureState, MinimalSizeFromShapeLastImageOrCorners) {
  EkTextureState state;
  state.shape.width = 7;
  state.shape.height = 9;
  EXPECT_EQ(state.GetMinimalSize(), EkSize(7, 9));
  state.images.Add(Item(30, 4, 40, 12));
  state.images.Add(Item(9, 13, 20, 10));
  // The last image decides, not the largest: 20 by 10 wins over the earlier 40 by 12, and the
  // shape's 7 by 9 no longer counts.
  EXPECT_EQ(state.GetMinimalSize(), EkSize(20, 10));
  state.shape.minimalsizebycorners = 1;
  // By corners, each axis takes its own maximum over the images: width 30 comes from the first,
  // height 13 from the second.
  EXPECT_EQ(state.GetMinimalSize(), EkSize(30, 13));
}

// Covers both copy construction and assignment. The source pixel is changed only after both copies
// exist, so a copy sharing the bitmap would show 9 instead of 1.
TEST(TextureSet, CopiesAreDeep) {
  EkCheckTexture check;
  check.on.states[0].images.Add(Item(0, 0, 2, 2));
  check.on.states[0].images[0]->bitmap.Pixels()[0] = EkColor{1, 2, 3, 4};
  check.on.states[0].images[0]->settings.hcorner = 5;
  EkCheckTexture copy = check;
  EkTextureSet set;
  set = check.on;
  check.on.states[0].images[0]->bitmap.Pixels()[0] = EkColor{9, 9, 9, 9};
  for (const EkTextureSet* s : {&copy.on, &set}) {
    ASSERT_EQ(s->states[0].images.Count(), 1);
    EXPECT_NE(s->states[0].images[0], check.on.states[0].images[0]);
    EXPECT_EQ(s->states[0].images[0]->bitmap.Pixels()[0].b, 1);
    EXPECT_EQ(s->states[0].images[0]->settings.hcorner, 5);
  }
}

TEST(TextureRecords, InitialValues) {
  const EkTextureSet set;
  EXPECT_EQ(set.states[0].shape.op, EkColorOp::Alphablend);
  EXPECT_EQ(set.states[0].shape.alpha, 255);
  EXPECT_EQ(set.states[0].shape.gradient, 16);
  // A fresh set has not even Normal loaded, which is why the helper above marks it by hand.
  EXPECT_EQ(set.states[0].loaded, 0);
  const EkTextureImageSettings settings;
  EXPECT_EQ(settings.colorizewithsaturation, 1);
  const EkCaptionTexture caption;
  EXPECT_EQ(EkColor::ToHexText(caption.captiontextcolor), "FFFFFFFF");
  EXPECT_EQ(caption.centertext, 1);
  const EkRotatorTexture rotator;
  EXPECT_DOUBLE_EQ(rotator.baseangle, 0.785398);
  EXPECT_DOUBLE_EQ(rotator.selectorratio, 0.5);
  const EkTreeLook tree;
  EXPECT_EQ(EkColor::ToHexText(tree.linecolor), "000000A0");
  EXPECT_EQ(EkColor::ToHexText(tree.fillcolor), "C0C0C0C0");
  EXPECT_EQ(tree.parentcrossoffset, 3);
}

}  // namespace
