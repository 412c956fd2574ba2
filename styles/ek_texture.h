// The element records of the textured style: how one image is laid out and
// coloured, one control state, a set of seven states, a caption, and each
// control type's section. A skin fills them (styles/ek_skin_values.h); the
// painter picks the state and alpha for a control's state flags.
#pragma once

#include <algorithm>

#include "core/ek_color.h"
#include "core/ek_enum_tables.h"
#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "platform/ek_bitmap.h"

#include <array>
#include <cstdint>

class EkDrawer;
class EkTexturedStyle;
class EkWindowClient;

// Layout and colouring of one image; while a skin is read, also the defaults
// an element hands to its children.
struct EkTextureImageSettings {
  int32_t minw = 0;
  int32_t minh = 0;
  int32_t hcorner = 0;
  int32_t vcorner = 0;
  uint8_t hfill = EkBitmapFill::Stretch;
  uint8_t vfill = EkBitmapFill::Stretch;
  uint8_t fill = EkBitmapFill::Stretch;
  std::array<uint8_t, 4> changecolortomain{};
  uint8_t colorizewithsaturation = 1;
};

struct EkTextureItem {
  EkTextureImageSettings settings;
  EkBitmap bitmap;
};

struct EkTextureShape {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t minimalsizebycorners = 0;
  int32_t cornersize = 0;
  int32_t op = EkColorOp::Alphablend;
  uint8_t alpha = 255;
  EkColor color;
  EkColor rectanglecolor;
  int32_t rectangleborderx = 0;
  int32_t rectanglebordery = 0;
  int32_t gradient = 16;
};

// Copies are deep: every item and its bitmap.
struct EkTextureState {
  // No images: the shape's size; else the last image's bitmap size, or with
  // minimalsizebycorners the largest minw and minh of the images.
  EkSize GetMinimalSize() const;
  // The bitmap size of the first image; (0, 0) without images.
  EkSize GetFirstImageSize() const;

  // The first image (skin order) whose minimal size fits, laid out in nine
  // pieces; then the fill and outline inside the rectangle borders. alpha
  // scales everything the state draws.
  void Draw(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha) const;
  // Drawn from y1 at the state's own height, cut at the rectangle; a state
  // lower than the rectangle is stretched over it.
  void DrawClipped(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha) const;
  // The first fitting image fitted in proportion (never enlarged), placed by
  // fitFlags; no inset, a flat fill.
  void DrawFitted(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t fitFlags,
                  uint8_t alpha) const;

  EkTextureShape shape;
  int32_t loaded = 0;
  EkList<EkTextureItem, 2> images;
};

class EkTextureSet {
 public:
  enum StateIndex : int32_t { Normal, Focused, Highlighted, FocusedHighlighted, Clicked, ClickedHighlighted, Disabled };
  static constexpr int32_t kStates = 7;

  // The loaded state to paint for the style state flags; normal always counts.
  const EkTextureState& TextureForState(uint8_t state) const;
  // The state alpha of the flags, whatever is loaded.
  uint8_t AlphaForState(uint8_t state) const;

  void Draw(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t stateFlags) const;
  void DrawFitted(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t fitFlags,
                  uint8_t stateFlags) const;

  std::array<EkTextureState, kStates> states;
  std::array<uint8_t, kStates> alphas{255, 255, 255, 255, 255, 255, 255};
  int32_t borderx = 0;
  int32_t bordery = 0;
  int32_t contentoffsetx = 0;
  int32_t contentoffsety = 0;
};

struct EkCaptionTexture {
  EkTextureSet texture;
  EkColor captiontextcolor{255, 255, 255, 255};
  int32_t captiontextop = EkColorOp::Alphablend;
  int32_t captionfont = 0;
  int32_t captionheight = 0;  // already times the vertical resize factor
  int32_t topborder = 0;
  int32_t captionimageheight = 0;
  int32_t contenttopborder = 0;
  int32_t contentbottomborder = 0;
  int32_t contentleftborder = 0;
  int32_t contentrightborder = 0;
  int32_t captiontextoffset = 0;
  int32_t backgroundundercaption = 0;
  int32_t centertext = 1;
};

// window, panel, control, menu, edit.
struct EkFramedTexture {
  EkTextureSet image;
  std::array<EkCaptionTexture, 3> captions;  // small, normal, large

  // The caption of an EkCaptionType 1..3.
  EkCaptionTexture& Caption(int32_t captionType) { return captions[captionType - 1]; }

  // The image set, and for caption types 1..3 the caption band and the
  // caption text over it.
  void Draw(EkWindowClient* control, EkDrawer* drawer, EkTexturedStyle& style, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2, uint8_t stateFlags);
};

// button, captionbutton.
struct EkButtonTexture {
  EkTextureSet image;
  int32_t contentmovex = 0;
  int32_t contentmovey = 0;
};

// checkbox, radiobutton. Copies are deep.
struct EkCheckTexture {
  EkTextureSet image;
  EkTextureSet on;
  EkTextureSet off;
  EkTextureSet grayed;
};

// tracker, progressbar.
struct EkValueTexture {
  EkTextureSet image;
  EkTextureSet selector;
  EkTextureSet valuebutton;
  int32_t selectoroverlay = 0;
  int32_t bordersize = 0;
  int32_t enablevaluebutton = 0;

  // The minimal width of the value button's normal state, at least least
  // (the control's widest value text).
  int32_t ValueButtonWidth(int32_t least = 0) const {
    return std::max(least, valuebutton.states[EkTextureSet::Normal].GetMinimalSize().width);
  }
  // The value button is shown when enabled, asked for, and the control is at
  // least 1.3 times its width.
  bool ShowsValueButton(bool asked, int32_t width, int32_t least = 0) const;
  // Track, the selector over the span from..to (0..1) and the value button
  // (at least buttonLeast wide).
  void Draw(EkDrawer* drawer, bool valueButtonAsked, int32_t buttonLeast, double from, double to, int32_t x1,
            int32_t y1, int32_t x2, int32_t y2, uint8_t stateFlags) const;
};

struct EkRotatorTexture {
  EkTextureSet image;
  EkTextureSet selector;
  EkTextureSet valuebutton;
  double baseangle = 0.785398;
  double selectorratio = 0.5;
};

// hscrollbar, vscrollbar.
struct EkScrollBarTexture {
  EkTextureSet image;
  EkTextureSet locator;
  int32_t arrowsize = 0;
  int32_t locatorsize = 0;  // the locator's normal height
};

// tabset, menubar.
struct EkItemTexture {
  EkTextureSet image;
  EkTextureSet item;
  EkTextureSet selecteditem;
};

// The list and tree items ("listcontrol") and the menu items.
struct EkSelectorTexture {
  EkTextureSet selector;
  EkTextureSet selecteditem;
};

struct EkSplitterTexture {
  EkTextureSet vimage;
  EkTextureSet himage;
};

struct EkTreeLook {
  EkColor linecolor{0, 0, 0, 0xA0};
  EkColor fillcolor{0xC0, 0xC0, 0xC0, 0xC0};
  int32_t parentcrossoffset = 3;
};

struct EkFrameData {
  int32_t borderx = 0;
  int32_t bordery = 0;
  int32_t contentoffsetx = 0;
  int32_t contentoffsety = 0;
};

// The item check marks of list and tree controls.
struct EkStyleBitmapSet {
  EkBitmap on;
  EkBitmap off;
  EkBitmap grayed;
  uint8_t alpha = 255;
};
