// The textured style's frame painter: what DrawFrame draws for each control
// type, the framed sections with their caption band, and the window's size
// grip. Buttons, check boxes, value controls and scroll bars have files of
// their own.
#include "styles/ek_textured_style.h"

#include "controls/ek_control.h"
#include "raster/ek_drawer.h"

namespace {

// One resizable axis is enough. A client that is not an EkControl has no such flags and counts as
// fixed, so its window gets no grip.
bool Resizable(EkWindowClient* client) {
  auto* control = dynamic_cast<EkControl*>(client);
  return control != nullptr &&
         (control->GetFlag(EkControlFlag::resizableX) || control->GetFlag(EkControlFlag::resizableY));
}

// The cast yields null for a client that is not an EkControl; the 0 returned then lies outside
// 1..3, which EkFramedTexture::Draw takes as no caption.
int32_t CaptionTypeOf(EkWindowClient* client) {
  auto* control = dynamic_cast<EkControl*>(client);
  return control != nullptr ? control->captionType : 0;
}

// A grip in the bottom-right corner, in the state's shape colour at about 70%.
void DrawSizeGrip(EkDrawer* drawer, int32_t w, int32_t h) {
  EkColor color = drawer->GetColor(EkStdColor::Shape);
  // The product is taken in int before the shift, so it cannot overflow a byte: alpha 255 gives
  // 256 * 180 >> 8 = 180, and alpha 0 stays 0.
  color.a = static_cast<uint8_t>(((color.a + 1) * 180) >> 8);
  // A right-angled triangle, two pixels clear of the last column and row. For w 100 and h 80 its
  // corners are (93, 77), (97, 77) and (97, 73).
  EkList<EkPoint> corners;
  corners.Add(EkPoint{w - 7, h - 3});
  corners.Add(EkPoint{w - 3, h - 3});
  corners.Add(EkPoint{w - 3, h - 7});
  drawer->FillPolygon(corners, color, EkColorOp::Alphablend);
}

}  // namespace

// Paints the background and, for caption types 1 to 3, a caption band across the top, then lets
// the style draw the caption's content. Any other type gets the plain image over the whole
// rectangle.
void EkFramedTexture::Draw(EkWindowClient* control, EkDrawer* drawer, EkTexturedStyle& style, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2, uint8_t s) {
  const int32_t captionType = CaptionTypeOf(control);
  if (captionType < 1 || captionType > 3) {
    image.Draw(drawer, x1, y1, x2, y2, s);
    return;
  }
  const EkCaptionTexture& caption = Caption(captionType);
  // The band's height is also used as a y coordinate without adding y1, so it relies on y1 being
  // 0, as in the calls from DrawFrame. A height of 20 with a growth of 4 fills rows 0 to 23, and
  // the image may start at row 24.
  const int32_t band = caption.captionimageheight + style.GetCaptionGrowth(control);
  const EkTextureState& captionState = caption.texture.TextureForState(s);
  const uint8_t captionAlpha = caption.texture.AlphaForState(s);
  // Nonzero starts the image below the band, so the two never overlap. Zero stretches the image
  // over the full height and puts the band on top of it, which is why the order of the two draws
  // differs between the branches.
  if (caption.backgroundundercaption != 0) {
    captionState.DrawClipped(drawer, x1, y1, x2, band - 1, captionAlpha);
    image.Draw(drawer, x1, band, x2, y2, s);
  } else {
    image.Draw(drawer, x1, y1, x2, y2, s);
    captionState.DrawClipped(drawer, x1, y1, x2, band - 1, captionAlpha);
  }
  // Comes last, or the band and the image would cover the caption's content.
  style.DrawCaption(control, drawer);
}

// The inset counts ring widths, not pixels: with a ring 2 wide and an inset of 2 the ring starts 4
// pixels in. A client too small for it is harmless, as DrawFocusRing stops once the rectangle
// turns inside out.
void EkTexturedStyle::DrawInnerFocusRing(EkDrawer* drawer, int32_t w, int32_t h, int32_t inset) {
  const int32_t width = FocusRingWidth(), at = inset * width;
  DrawFocusRing(drawer, {at, at, w - 1 - at, h - 1 - at}, width);
}

// Reads the state flags and the effective size once and hands both to the painter for the
// control's type. The right and bottom edges passed on are inclusive, hence w - 1 and h - 1.
void EkTexturedStyle::DrawFrame(EkWindowClient* client, EkDrawer* drawer) {
  if (client == nullptr || drawer == nullptr) return;
  uint8_t s = 0;
  client->GetStateFlags(s);
  const EkSize size = client->GetEffectiveSize();
  const int32_t w = size.width, h = size.height;
  switch (client->GetControlType()) {
    case EkControlType::Window:
      window.Draw(client, drawer, *this, 0, 0, w - 1, h - 1, s);
      // Drawn after the frame and its caption so that the grip blends over them.
      if (Resizable(client)) DrawSizeGrip(drawer, w, h);
      break;
    case EkControlType::Panel: panel.Draw(client, drawer, *this, 0, 0, w - 1, h - 1, s); break;
    case EkControlType::Control: control.Draw(client, drawer, *this, 0, 0, w - 1, h - 1, s); break;
    case EkControlType::ListBox:
    case EkControlType::TreeControl:
      control.Draw(client, drawer, *this, 0, 0, w - 1, h - 1, s);
      // Inside the frame's edge (as wide as the ring), outside the rows.
      if (ShowsFocus(s)) DrawInnerFocusRing(drawer, w, h);
      break;
    case EkControlType::Edit:
    case EkControlType::Switcher:
      edit.Draw(client, drawer, *this, 0, 0, w - 1, h - 1, s);
      if (ShowsFocus(s)) DrawInnerFocusRing(drawer, w, h);
      break;
    case EkControlType::Menu: menu.Draw(client, drawer, *this, 0, 0, w - 1, h - 1, s); break;
    case EkControlType::Button: DrawButtonFrame(client, drawer, w, h, s); break;
    // The state goes in with its focus bit intact; unlike DrawButtonFrame, no separate ring is
    // drawn here.
    case EkControlType::CaptionButton: captionbutton.image.Draw(drawer, 0, 0, w - 1, h - 1, s); break;
    case EkControlType::CheckBox: DrawCheckBoxFrame(client, drawer, w, h, s); break;
    case EkControlType::Tracker: DrawValueFrame(tracker, client, drawer, w, h, s); break;
    case EkControlType::ProgressBar: DrawValueFrame(progressbar, client, drawer, w, h, s); break;
    case EkControlType::Rotator: DrawRotatorFrame(client, drawer, w, h, s); break;
    case EkControlType::HScrollBar:
    case EkControlType::VScrollBar: DrawScrollBarFrame(client, drawer, w, h, s); break;
    case EkControlType::TabSet: tabset.image.Draw(drawer, 0, 0, w - 1, h - 1, s); break;
    case EkControlType::MenuBar: menubar.image.Draw(drawer, 0, 0, w - 1, h - 1, s); break;
    default: break;  // empty, nobackground, static
  }
}
