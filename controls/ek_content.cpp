// Content data: copies, setters, the five measures, drawing and the content
// attributes of control-tree XML; the counted handle.
#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "controls/ek_stml.h"
#include "core/ek_enum.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "platform/ek_text_layout.h"
#include "raster/ek_drawer.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Style metrics the content reads.
constexpr int32_t kMetricXSpace = EkStdSize::XSpaceInEkContent;
constexpr int32_t kMetricYSpace = EkStdSize::YSpaceInEkContent;
constexpr int32_t kMetricXBorder = EkStdSize::XBorderInEkContent;
constexpr int32_t kMetricYBorder = EkStdSize::YBorderInEkContent;

// Sums of extents are formed in 64 bits and cut to the 32-bit range here, so 2147483647 + 10 stays
// 2147483647 instead of wrapping to a negative size.
int32_t Sat(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Placements 0 and 1 put the parts side by side; any other value stacks them. The cast makes a
// negative placement a large number, so it counts as stacked too.
bool Vertical(int32_t placement) { return static_cast<uint32_t>(placement) > 1; }

}  // namespace

// ---- copies and lifetime -------------------------------------------------------

EkContentData::EkContentData(const EkContentData& other)
    : flags(other.flags),
      text(other.text),
      textAlignment(other.textAlignment),
      textAlpha(other.textAlpha),
      textColorIndex(other.textColorIndex),
      textColor(other.textColor),
      textProvider(other.textProvider),
      fontIndex(other.fontIndex),
      imageAlignment(other.imageAlignment),
      imageAlpha(other.imageAlpha),
      maskColorIndex(other.maskColorIndex),
      imageKind(other.imageKind),
      image(other.image),
      imageIndex(other.imageIndex),
      imageProvider(other.imageProvider),
      imagePlacement(other.imagePlacement),
      textImageSpacing(other.textImageSpacing),
      paintCallback(other.paintCallback),
      borderX(other.borderX),
      borderY(other.borderY),
      alignment(other.alignment),
      ownedImage(other.ownedImage) {
  // painter and stml are missing from the list above because copying their pointers would give one
  // object two owners.
  CopyOwned(other);
}

// The deep copy is made before anything here is released, so an exception while cloning leaves
// this content as it was.
EkContentData& EkContentData::operator=(const EkContentData& other) {
  if (this == &other) return *this;
  EkContentData copy(other);
  // Has to come before the flags are overwritten: ReleaseOwned reads the old OwnsPainter bit to
  // decide whether the old painter is deleted.
  ReleaseOwned();
  flags = copy.flags;
  text = copy.text;
  textAlignment = copy.textAlignment;
  textAlpha = copy.textAlpha;
  textColorIndex = copy.textColorIndex;
  textColor = copy.textColor;
  textProvider = copy.textProvider;
  fontIndex = copy.fontIndex;
  imageAlignment = copy.imageAlignment;
  imageAlpha = copy.imageAlpha;
  maskColorIndex = copy.maskColorIndex;
  imageKind = copy.imageKind;
  image = copy.image;
  imageIndex = copy.imageIndex;
  imageProvider = copy.imageProvider;
  imagePlacement = copy.imagePlacement;
  textImageSpacing = copy.textImageSpacing;
  paintCallback = copy.paintCallback;
  borderX = copy.borderX;
  borderY = copy.borderY;
  alignment = copy.alignment;
  ownedImage = copy.ownedImage;
  // The copy's owned objects move here.
  painter = copy.painter;
  stml = copy.stml;
  // The local copy is destroyed on return; without these resets it would delete the painter and
  // the document that now belong to this content.
  copy.painter = nullptr;
  copy.stml = nullptr;
  copy.flags = 0;
  return *this;
}

EkContentData::~EkContentData() { ReleaseOwned(); }

// An owned painter is cloned, a borrowed one is shared by pointer, and a document is always
// duplicated. The old pointers are overwritten without being freed, so this suits only a content
// that owns nothing yet.
void EkContentData::CopyOwned(const EkContentData& other) {
  painter = other.painter;
  if (other.painter != nullptr && (other.flags & OwnsPainter) != 0) painter = other.painter->Clone();
  stml = other.stml != nullptr ? new EkSTML(*other.stml) : nullptr;
}

// Leaves the flags and the image pointer as they are; apart from the destructor, the callers set
// both right afterwards.
void EkContentData::ReleaseOwned() {
  if ((flags & OwnsPainter) != 0) delete painter;
  painter = nullptr;
  delete stml;
  stml = nullptr;
  ownedImage.reset();
}

// ---- setters -------------------------------------------------------------------

void EkContentData::SetText(const EkString& value) {
  flags |= HasText;
  text = value;
  // GetText prefers a provider to the stored text, so one left in place would hide the new text.
  textProvider = nullptr;
}

// The stored text stays underneath: when the provider given is empty, GetText falls back to it.
void EkContentData::SetTextProvider(TextProvider provider) {
  flags |= HasText;
  textProvider = std::move(provider);
}

// The bitmap is borrowed and must outlive its use here. The text flag is left alone, so a text set
// earlier is shown together with the image.
void EkContentData::SetBitmap(EkBitmap* bitmap) {
  flags |= HasImage;
  imageKind = ImageBitmap;
  image = bitmap;
}

void EkContentData::SetOwnedBitmap(EkBitmap* bitmap) {
  SetBitmap(bitmap);
  // Drawing and measuring go on using the plain pointer in image; this member only holds the
  // ownership.
  ownedImage.reset(bitmap);
}

void EkContentData::SetAlphaMask(EkBaseBitmap* mask) {
  flags |= HasImage;
  imageKind = ImageAlphaMask;
  // DrawIcon casts by imageKind, so the object passed must really be an EkAlphaMask although the
  // parameter is the base class.
  image = mask;
}

void EkContentData::SetStdIcon(int32_t index) {
  flags |= HasImage;
  imageKind = ImageStdIcon;
  // Only the index is stored; GetImage asks the drawer for the icon at each use, so the result
  // follows the drawer.
  imageIndex = index;
}

void EkContentData::SetStdBitmap(int32_t index) {
  flags |= HasImage;
  imageKind = ImageStdBitmap;
  imageIndex = index;
}

void EkContentData::SetImageProvider(ImageProvider provider) {
  flags |= HasImage;
  imageKind = ImageFromProvider;
  imageProvider = std::move(provider);
}

// Setting the painter already held does not delete it but only changes who owns it: after
// SetPainter(p, true), SetPainter(p, false) hands p back to the caller.
void EkContentData::SetPainter(EkContentPainter* value, bool owned) {
  if ((flags & OwnsPainter) != 0 && painter != value) delete painter;
  painter = value;
  // The ownership bit is cleared before it is set anew, or a borrowed painter would inherit it
  // from an owned one and be deleted later. HasPainter is set even for null, and such a content
  // draws nothing.
  flags = static_cast<uint16_t>((flags & ~OwnsPainter) | HasPainter | (owned ? OwnsPainter : 0));
}

// A callback takes precedence over a painter object and has no way to report a size, so the
// measures then return the borders alone.
void EkContentData::SetPaintCallback(PaintCallback callback) {
  flags |= HasPainter;
  paintCallback = std::move(callback);
}

// Both values are narrowed to 16 bits. A negative one selects the style's border for that axis, so
// SetBorders(-1, 4) fixes only the vertical border.
void EkContentData::SetBorders(int32_t x, int32_t y) {
  flags |= ExplicitBorders;
  borderX = static_cast<int16_t>(x);
  borderY = static_cast<int16_t>(y);
}

// Clears text, image, painter and document but keeps the borders, the explicit-border flag and the
// alignment of the whole content.
void EkContentData::Reset() {
  // Must run before the flags are masked; with OwnsPainter already gone, an owned painter would
  // leak.
  ReleaseOwned();
  flags = static_cast<uint16_t>(flags & ExplicitBorders);
  text = EkString();
  textAlignment = kDefaultTextAlignment;
  textAlpha = 255;
  textColorIndex = 0;
  textProvider = nullptr;
  fontIndex = -1;
  imageAlignment = 0;
  imageAlpha = 255;
  maskColorIndex = 1;
  imageKind = ImageBitmap;
  image = nullptr;
  imageIndex = 0;
  imageProvider = nullptr;
  imagePlacement = ImageLeft;
  textImageSpacing = 0;
  paintCallback = nullptr;
}

// Takes ownership of the document and drops the other content, including font and text settings. A
// null document is allowed: it measures as empty and draws nothing.
void EkContentData::SetSTMLDocument(EkSTML* document) {
  if (document == stml) stml = nullptr;  // kept, not deleted by the reset
  Reset();
  flags |= HasSTML;
  stml = document;
}

void EkContentData::SetSTML(const EkString& markup) {
  // Read before Reset, which returns the alignment to its default; the single-line bit is the one
  // text setting that survives.
  uint8_t singleLine = textAlignment & EkTextSingleLine;
  Reset();
  textAlignment = static_cast<uint8_t>(textAlignment | singleLine);
  // Stored in the member before parsing, so the document already has an owner if Parse throws.
  stml = new EkSTML();
  stml->singleLine = singleLine != 0 ? 1 : 0;
  flags |= HasSTML;
  stml->Parse(markup);
}

// ---- queries ---------------------------------------------------------------------

bool EkContentData::IsEmpty(const EkContentHandle& handle) const {
  // An image, painter or document counts as content by its flag alone, even if its pointer is
  // null. Only a text is actually fetched and checked.
  if ((flags & (HasImage | HasPainter | HasSTML)) != 0) return false;
  if ((flags & HasText) == 0) return true;
  return GetText(handle).IsEmpty();
}

// Asks the parts in the order in which Draw picks them: painter, document, text. With text and
// image together the text decides, and a paint callback never wraps.
bool EkContentData::CanWrap(EkDrawer* drawer) const {
  if ((flags & HasPainter) != 0) return !paintCallback && painter != nullptr && painter->CanWrap(drawer);
  if ((flags & HasSTML) != 0) return stml != nullptr && stml->CanWrap();
  if ((flags & HasText) != 0) return (textAlignment & EkTextSingleLine) == 0;
  return false;
}

EkString EkContentData::GetText(const EkContentHandle& handle) const {
  return textProvider ? textProvider(handle) : text;
}

// A null result is allowed and makes GetParts treat the content as one without an image. The two
// standard kinds need a drawer.
EkBaseBitmap* EkContentData::GetImage(const EkContentHandle& handle, EkDrawer* drawer) const {
  switch (imageKind) {
    case ImageBitmap:
    case ImageAlphaMask: return image;
    case ImageStdIcon: return drawer->GetIcon(imageIndex);
    case ImageStdBitmap: return drawer->GetBitmap(imageIndex);
    case ImageFromProvider: return imageProvider ? imageProvider(handle) : nullptr;
    default: return nullptr;
  }
}

int32_t EkContentData::GetTextImageSpacing(EkDrawer* drawer) const {
  // The style's gap is a lower limit: with a style gap of 4, an own spacing of 2 still gives 4,
  // while 10 gives 10 at 96 dpi.
  return std::max(EkDesktopPixels(textImageSpacing),
                  drawer->GetMetric(Vertical(imagePlacement) ? kMetricYSpace : kMetricXSpace));
}

void EkContentData::GetBorders(EkDrawer* drawer, int32_t& bx, int32_t& by) const {
  // An explicit border below 0 stands for the style's border of that axis;
  // explicit ones are lengths at 96 dpi.
  bool explicitBorders = (flags & ExplicitBorders) != 0;
  // A border of 0 counts as explicit and removes the style's border, while -1 keeps it.
  bx = explicitBorders && borderX >= 0 ? EkDesktopPixels(borderX) : drawer->GetMetric(kMetricXBorder);
  by = explicitBorders && borderY >= 0 ? EkDesktopPixels(borderY) : drawer->GetMetric(kMetricYBorder);
}

// ---- measures --------------------------------------------------------------------

namespace {

// The text part and the image of a text-and-image content.
struct Parts {
  // True only for a text with characters in it; an empty text under the text flag leaves it false.
  bool text = false;
  EkString shown;
  // Stays null without the text flag, so the text measures below test it.
  EkFont* font = nullptr;
  EkBaseBitmap* image = nullptr;
  int32_t iw = 0, ih = 0;
  // Stays 0 unless text and image are both there, so a lone part gets no gap.
  int32_t spacing = 0;
  bool vertical = false;
  bool both() const { return text && image != nullptr; }
};

}  // namespace

namespace {

// Text and image providers are asked anew on every call, so a layout fits the drawing only while
// they keep giving the same answer.
Parts GetParts(const EkContentData& data, const EkContentHandle& handle, EkDrawer* drawer) {
  Parts p;
  if ((data.flags & EkContentData::HasText) != 0) {
    p.shown = data.GetText(handle);
    p.text = !p.shown.IsEmpty();
    // Fetched even for an empty text, since GetSize needs its line height.
    p.font = drawer->GetFont(data.fontIndex);
  }
  if ((data.flags & EkContentData::HasImage) != 0) {
    p.image = data.GetImage(handle, drawer);
    if (p.image != nullptr) {
      p.iw = p.image->width;
      p.ih = p.image->height;
    }
  }
  p.vertical = Vertical(data.imagePlacement);
  if (p.both()) p.spacing = data.GetTextImageSpacing(drawer);
  return p;
}

int32_t LineHeight(EkFont* font) { return font != nullptr ? font->lineHeight : 0; }

// Text measures in the content's font; a content without a font measures its text as empty.
int32_t TextMinimumWidth(const Parts& p, uint8_t flags) {
  if (p.font == nullptr) return 0;
  EkTextCursor cursor(p.shown, p.font);
  return EkTextLayout::GetMinimumWidth(cursor, flags);
}

int32_t TextWidthForHeight(const Parts& p, int32_t height, uint8_t flags) {
  if (p.font == nullptr) return 0;
  EkTextCursor cursor(p.shown, p.font);
  return EkTextLayout::GetWidthForHeight(cursor, height, flags);
}

int32_t TextHeightForWidth(const Parts& p, int32_t width, int32_t* widest, uint8_t flags) {
  // Set before the font is checked, so the caller gets a defined width on the early return too.
  if (widest != nullptr) *widest = 0;
  if (p.font == nullptr) return 0;
  EkTextCursor cursor(p.shown, p.font);
  return EkTextLayout::MeasureLines(cursor, width, widest, flags);
}

EkSize TextPartExtent(const Parts& p) { return p.font != nullptr ? p.font->GetTextExtent(p.shown) : EkSize{}; }

}  // namespace

// The natural size without a given width or height. An image of 16 x 16 beside a text of 40 x 13
// with a gap of 4 and borders of 2 gives 16 + 4 + 40 + 4 = 64 wide and 16 + 4 = 20 high.
void EkContentData::GetSize(const EkContentHandle& handle, EkDrawer* drawer, int32_t& width, int32_t& height) const {
  int32_t bx = 0, by = 0;
  GetBorders(drawer, bx, by);
  width = height = 0;
  if ((flags & HasPainter) != 0) {
    if (!paintCallback && painter != nullptr) painter->GetSize(handle, drawer, width, height);
  } else if ((flags & HasSTML) != 0) {
    if (stml != nullptr) {
      // The height comes first because the width is then asked for exactly that height.
      height = stml->MinimalHeight(drawer, fontIndex);
      width = stml->WidthForHeight(drawer, height, fontIndex);
    }
  } else {
    Parts p = GetParts(*this, handle, drawer);
    // An empty text with the text flag is one line high.
    bool textFlag = (flags & HasText) != 0;
    int32_t tw = 0, th = 0;
    if (p.text) {
      EkSize extent = TextPartExtent(p);
      tw = extent.width;
      th = extent.height;
    } else if (textFlag) {
      th = LineHeight(p.font);
    }
    if (p.image != nullptr && textFlag) {
      // GetParts leaves the spacing at 0 for an empty text, so it is fetched here: an image 16
      // wide with a gap of 4 takes 20 before borders, whereas GetMinimumWidth counts only the 16.
      int32_t s = p.text ? p.spacing : GetTextImageSpacing(drawer);
      if (!p.vertical) {
        width = Sat(int64_t{p.iw} + s + tw);
        height = std::max(p.ih, th);
      } else {
        width = std::max(p.iw, tw);
        height = Sat(int64_t{p.ih} + s + th);
      }
    } else if (p.image != nullptr) {
      width = p.iw;
      height = p.ih;
    } else {
      width = tw;
      height = th;
    }
  }
  width = Sat(int64_t{width} + 2 * bx);
  height = Sat(int64_t{height} + 2 * by);
}

// The narrowest width including borders: parts side by side add up with their gap, stacked parts
// take the wider of the two.
int32_t EkContentData::GetMinimumWidth(const EkContentHandle& handle, EkDrawer* drawer) const {
  int32_t bx = 0, by = 0;
  GetBorders(drawer, bx, by);
  int32_t w = 0;
  if ((flags & HasPainter) != 0) {
    if (!paintCallback && painter != nullptr) w = painter->GetMinimumWidth(handle, drawer);
  } else if ((flags & HasSTML) != 0) {
    if (stml != nullptr) w = stml->MinimalWidth(drawer, fontIndex);
  } else {
    Parts p = GetParts(*this, handle, drawer);
    int32_t tw = p.text ? TextMinimumWidth(p, textAlignment) : 0;
    if (p.both())
      w = p.vertical ? std::max(p.iw, tw) : Sat(int64_t{p.iw} + p.spacing + tw);
    else
      w = p.image != nullptr ? p.iw : tw;
  }
  return Sat(int64_t{w} + 2 * bx);
}

// The mirror of GetMinimumWidth: stacked parts add up, parts side by side take the taller. An
// empty text counts 0 here, not the line that GetSize gives it.
int32_t EkContentData::GetMinimumHeight(const EkContentHandle& handle, EkDrawer* drawer) const {
  int32_t bx = 0, by = 0;
  GetBorders(drawer, bx, by);
  int32_t h = 0;
  if ((flags & HasPainter) != 0) {
    if (!paintCallback && painter != nullptr) h = painter->GetMinimumHeight(handle, drawer);
  } else if ((flags & HasSTML) != 0) {
    if (stml != nullptr) h = stml->MinimalHeight(drawer, fontIndex);
  } else {
    Parts p = GetParts(*this, handle, drawer);
    // Lines end only at line feeds.
    int32_t th = p.text ? TextPartExtent(p).height : 0;
    if (p.both())
      h = p.vertical ? Sat(int64_t{p.ih} + p.spacing + th) : std::max(p.ih, th);
    else
      h = p.image != nullptr ? p.ih : th;
  }
  return Sat(int64_t{h} + 2 * by);
}

int32_t EkContentData::GetWidthForHeight(const EkContentHandle& handle, EkDrawer* drawer, int32_t height) const {
  int32_t bx = 0, by = 0;
  GetBorders(drawer, bx, by);
  // The given height includes the borders. With height 100, borders of 3, an image 16 high above
  // the text and a gap of 4, the inner height is 94 and the text gets 74.
  int32_t inner = Sat(int64_t{height} - 2 * by);
  int32_t w = 0;
  if ((flags & HasPainter) != 0) {
    if (!paintCallback && painter != nullptr) w = painter->GetWidthForHeight(handle, drawer, inner);
  } else if ((flags & HasSTML) != 0) {
    if (stml != nullptr) w = stml->WidthForHeight(drawer, inner, fontIndex);
  } else {
    Parts p = GetParts(*this, handle, drawer);
    if (p.both()) {
      if (!p.vertical)
        w = Sat(int64_t{p.iw} + p.spacing + TextWidthForHeight(p, inner, textAlignment));
      else
        w = std::max(p.iw, TextWidthForHeight(p, Sat(int64_t{inner} - p.ih - p.spacing), textAlignment));
    } else if (p.image != nullptr) {
      w = p.iw;
    } else if (p.text) {
      w = TextWidthForHeight(p, inner, textAlignment);
    }
  }
  return Sat(int64_t{w} + 2 * bx);
}

// Width, result and usedWidth all include the borders. For width 200, borders of 5, an image of 32
// x 32 on the left and a gap of 8, the text wraps at 190 - 32 - 8 = 150. If its widest line is 120
// and it is 45 high, the result is 45 + 10 = 55 and usedWidth is 32 + 8 + 120 + 10 = 170.
int32_t EkContentData::GetHeightForWidth(const EkContentHandle& handle, EkDrawer* drawer, int32_t width,
                                         int32_t* usedWidth) const {
  int32_t bx = 0, by = 0;
  GetBorders(drawer, bx, by);
  int32_t inner = Sat(int64_t{width} - 2 * bx);
  int32_t h = 0, used = 0;
  if ((flags & HasPainter) != 0) {
    if (!paintCallback && painter != nullptr) h = painter->GetHeightForWidth(handle, drawer, inner, &used);
  } else if ((flags & HasSTML) != 0) {
    if (stml != nullptr) h = stml->HeightForWidth(drawer, inner, &used, fontIndex);
  } else {
    Parts p = GetParts(*this, handle, drawer);
    int32_t widest = 0;
    if (p.both()) {
      if (!p.vertical) {
        int32_t th = TextHeightForWidth(p, Sat(int64_t{inner} - p.iw - p.spacing), &widest, textAlignment);
        h = std::max(p.ih, th);
        used = Sat(int64_t{p.iw} + p.spacing + widest);
      } else {
        // A stacked image takes no width from the text, so the lines wrap at the full inner width.
        int32_t th = TextHeightForWidth(p, inner, &widest, textAlignment);
        h = Sat(int64_t{p.ih} + p.spacing + th);
        used = std::max(p.iw, widest);
      }
    } else if (p.image != nullptr) {
      h = p.ih;
      used = p.iw;
    } else if (p.text) {
      h = TextHeightForWidth(p, inner, &widest, textAlignment);
      used = widest;
    }
  }
  if (usedWidth != nullptr) *usedWidth = Sat(int64_t{used} + 2 * bx);
  return Sat(int64_t{h} + 2 * by);
}

// ---- drawing ---------------------------------------------------------------------

EkRect EkAlignRect(int32_t alignment, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int32_t h) {
  // Edges are inclusive, hence the + 1 and - 1 below. Bit 1 keeps both x edges as given, bit 2
  // alone moves the left edge so that w fits at the right, and neither centres. With x from 0 to
  // 99 and w = 20 these give 0 to 99, 80 to 99 and 40 to 59. Bits 4 and 8 do the same for y.
  EkRect r{x0, y0, x1, y1};
  if ((alignment & 1) == 0) {
    if ((alignment & 2) != 0) {
      r.left = Sat(int64_t{x1} - w + 1);
    } else {
      // An odd remainder goes to the far side: a width of 5 within 0 to 9 starts at 10 - 5 = 5,
      // halved to 2, and ends at 6.
      r.left = Sat(x0 + (int64_t{x1} - x0 + 1 - w) / 2);
      r.right = Sat(int64_t{r.left} + w - 1);
    }
  }
  if ((alignment & 4) == 0) {
    if ((alignment & 8) != 0) {
      r.top = Sat(int64_t{y1} - h + 1);
    } else {
      r.top = Sat(y0 + (int64_t{y1} - y0 + 1 - h) / 2);
      r.bottom = Sat(int64_t{r.top} + h - 1);
    }
  }
  return r;
}

void EkContentData::DrawIcon(EkDrawer* drawer, const EkRect& area, EkBaseBitmap* picture, int32_t alpha,
                             int32_t op) const {
  // A size of 0 would make the inclusive source rectangle end at -1.
  if (picture == nullptr || picture->width < 1 || picture->height < 1) return;
  EkRect source{0, 0, picture->width - 1, picture->height - 1};
  if (imageKind == ImageAlphaMask) {
    EkColor color = drawer->GetColor(maskColorIndex);
    // Adding 1 before the shift keeps full opacity exact: 255 * 256 >> 8 is 255, while alpha 128
    // on an opaque colour gives 128.
    color.a = static_cast<uint8_t>((std::clamp(alpha, 0, 255) * (color.a + 1)) >> 8);
    EkBitmap tinted;
    static_cast<EkAlphaMask*>(picture)->RenderToBitmap(tinted, color);
    // The tinted bitmap already carries the alpha, so 255 is passed here; passing alpha would
    // apply it twice.
    drawer->DrawBitmapFitted(area, tinted, source, imageAlignment, 255, op);
    return;
  }
  // Every kind but the alpha mask is taken for an EkBitmap, which also binds what an image
  // provider may return.
  drawer->DrawBitmapFitted(area, *static_cast<EkBitmap*>(picture), source, imageAlignment, alpha, op);
}

// The rectangle the content fills within rect: aligned to its own size when
// it has an alignment, then inset by the borders.
EkRect EkContentData::ContentRect(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) const {
  EkRect r = rect;
  // With the default alignment the content fills the whole rectangle, and the two measures are
  // skipped.
  if (alignment != kDefaultAlignment) {
    int32_t rw = Sat(int64_t{r.right} - r.left + 1), rh = Sat(int64_t{r.bottom} - r.top + 1);
    // The height for the full width comes first, then the width needed at that height, which
    // shrinks the box to the wrapped text. Both are capped at the rectangle's size below.
    int32_t h = GetHeightForWidth(handle, drawer, rw);
    int32_t w = GetWidthForHeight(handle, drawer, h);
    r = EkAlignRect(alignment, r.left, r.top, r.right, r.bottom, std::min(w, rw), std::min(h, rh));
  }
  int32_t bx = 0, by = 0;
  GetBorders(drawer, bx, by);
  // No minimum is kept: a rectangle from 0 to 5 with borders of 4 turns into 4 to 1, its right
  // edge left of its left one.
  return {Sat(int64_t{r.left} + bx), Sat(int64_t{r.top} + by), Sat(int64_t{r.right} - bx), Sat(int64_t{r.bottom} - by)};
}

// The y coordinate of the middle of the first text line, for aligning other things with it.
// Painters, contents without text and texts without a font fall back to the middle of rect.
int32_t EkContentData::GetFirstLineMiddle(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) const {
  const int32_t middle = static_cast<int32_t>((int64_t{rect.top} + rect.bottom) / 2);
  EkRect r = ContentRect(handle, drawer, rect);
  if ((flags & HasPainter) != 0) return middle;
  if ((flags & HasSTML) != 0) {
    const int32_t line = stml != nullptr ? stml->FirstLineHeight(drawer, fontIndex) : 0;
    return line > 0 ? static_cast<int32_t>(r.top + int64_t{line} / 2) : middle;
  }
  Parts p = GetParts(*this, handle, drawer);
  if (!p.text || p.font == nullptr) return middle;
  // The image and gap are taken off as Draw does it, so the line is found where the text is drawn.
  if (p.both() && imagePlacement == ImageAbove) r.top = Sat(int64_t{r.top} + p.ih + p.spacing);
  if (p.both() && imagePlacement == ImageBelow) r.bottom = Sat(int64_t{r.bottom} - p.ih - p.spacing);
  if (p.both() && imagePlacement == ImageLeft) r.left = Sat(int64_t{r.left} + p.iw + p.spacing);
  if (p.both() && imagePlacement == ImageRight) r.right = Sat(int64_t{r.right} - p.iw - p.spacing);
  EkTextLayout layout;
  layout.Start(r.left, r.top, r.right, r.bottom, EkTextCursor(p.shown, p.font), textAlignment);
  return static_cast<int32_t>(layout.y + int64_t{p.font->lineHeight} / 2);
}

// Cuts text so that it fits width together with an ellipsis; the font must not be null. With width
// 50, an ellipsis of 10, letters of 8 and no character spacing, a text of 7 letters (56) leaves
// room for 40, which is 5 letters. Spaces before the ellipsis are dropped.
EkString EkShortenedText(const EkString& text, EkFont* font, int64_t width) {
  if (font->TextWidth(text) <= width) return text;
  constexpr char16_t kEllipsis = u'\u2026';
  int64_t room = width - (int64_t{font->GetGlyph(kEllipsis)->advanceX} + font->charSpacing);
  // Not even the ellipsis fits, so nothing is shown.
  if (room < 0) return EkString();
  int32_t keep = 0;
  for (; keep < text.Length(); ++keep) {
    room -= int64_t{font->GetGlyph(text[keep])->advanceX} + font->charSpacing;
    if (room < 0) break;
  }
  while (keep > 0 && text[keep - 1] == u' ') --keep;
  EkString shortened = text.Mid(0, keep);
  return shortened.Append(kEllipsis);
}

void EkContentData::Draw(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) const {
  // Index -1 selects the content's own colour instead of one from the drawer's palette.
  EkColor color = textColorIndex == -1 ? textColor : drawer->GetColor(textColorIndex);
  color.a = static_cast<uint8_t>((textAlpha * (color.a + 1)) >> 8);
  // Unlike the text colour, the image is also faded by the drawer's state alpha: an image alpha of
  // 128 with a state alpha of 127 gives 128 * 128 >> 8 = 64.
  int32_t pictureAlpha = (imageAlpha * (std::clamp(drawer->GetStateAlpha(), 0, 255) + 1)) >> 8;
  EkFont* font = drawer->GetFont(fontIndex);

  const EkRect r = ContentRect(handle, drawer, rect);

  EkDrawerClip clip(drawer);
  // The clip is the outer rect, not the inset r, so drawing may reach into the borders but not
  // beyond rect or the clip already in force.
  drawer->SetClipRect(EkRect::Intersect(clip.Saved(), rect));

  // Painter before document before text and image, the same precedence as in the measures; a
  // different order here would draw something other than what was measured.
  if ((flags & HasPainter) != 0) {
    if (paintCallback)
      paintCallback(handle, drawer, r);
    else if (painter != nullptr)
      painter->Draw(handle, drawer, r);
    return;
  }
  if ((flags & HasSTML) != 0) {
    if (stml != nullptr)
      stml->DrawInRect(drawer, r.left, r.top, r.right, r.bottom, false, fontIndex,
                       textColorIndex == -1 ? textColor : EkColor{});
    return;
  }
  Parts p = GetParts(*this, handle, drawer);
  auto drawText = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Shortening applies to single-line text only.
    if ((flags & EndEllipsis) != 0 && (textAlignment & EkTextSingleLine) != 0 && font != nullptr) {
      // The area's right edge as far as it shows.
      const int32_t right = std::min(x1, drawer->GetClipRect().right);
      // The width is right - x0 + 1 because both edges are inclusive.
      drawer->AlignedTextOut(font, x0, y0, x1, y1, EkShortenedText(p.shown, font, int64_t{right} - x0 + 1),
                             textAlignment, color, EkColorOp::Alphablend);
      return;
    }
    drawer->AlignedTextOut(font, x0, y0, x1, y1, p.shown, textAlignment, color, EkColorOp::Alphablend);
  };
  if (p.both()) {
    // With r from 0 to 99, an image 16 wide and a gap of 4, ImageLeft puts the image at 0 to 15
    // and the text at 20 to 99; ImageRight puts the text at 0 to 79 and the image at 84 to 99.
    int32_t s = p.spacing, iw = p.iw, ih = p.ih;
    switch (imagePlacement) {
      case ImageRight:
        drawText(r.left, r.top, r.right - s - iw, r.bottom);
        DrawIcon(drawer, EkRect{r.right - iw + 1, r.top, r.right, r.bottom}, p.image, pictureAlpha,
                 EkColorOp::Alphablend);
        break;
      case ImageLeft:
        DrawIcon(drawer, EkRect{r.left, r.top, r.left + iw - 1, r.bottom}, p.image, pictureAlpha,
                 EkColorOp::Alphablend);
        drawText(r.left + iw + s, r.top, r.right, r.bottom);
        break;
      case ImageBelow:
        drawText(r.left, r.top, r.right, r.bottom - s - ih);
        DrawIcon(drawer, EkRect{r.left, r.bottom - ih + 1, r.right, r.bottom}, p.image, pictureAlpha,
                 EkColorOp::Alphablend);
        break;
      case ImageAbove:
        DrawIcon(drawer, EkRect{r.left, r.top, r.right, r.top + ih - 1}, p.image, pictureAlpha, EkColorOp::Alphablend);
        drawText(r.left, r.top + ih + s, r.right, r.bottom);
        break;
      default: break;
    }
  } else if (p.text) {
    drawText(r.left, r.top, r.right, r.bottom);
  } else if (p.image != nullptr) {
    // An image alone gets the whole content rectangle; imageAlignment decides where it sits in it.
    DrawIcon(drawer, r, p.image, pictureAlpha, EkColorOp::Alphablend);
  }
}

// ---- XML -------------------------------------------------------------------------

void EkContentData::LoadFromXml(EkXmlItem& element) {
  // Fields whose attribute is absent keep their values, so an element can refine an existing
  // content. stml excludes text, icon and bitmap; otherwise a text combines with one image, and
  // icon wins over bitmap.
  auto has = [&](const char* name) { return element.HasAttribute(name); };
  auto get = [&](const char* name) { return element.GetAttribute(name); };
  if (has("stml")) {
    SetSTML(get("stml"));
  } else {
    if (has("text")) SetText(get("text"));
    if (has("icon"))
      SetStdIcon(EkEnumParseStrict<EkStdIcon>(get("icon"), 0, "EkStdIcon"));
    else if (has("bitmap"))
      SetStdBitmap(EkStdBitmap::Parse(get("bitmap")));
  }
  // Read after the stml attribute, because SetSTML resets the font index and would undo it.
  if (has("font")) fontIndex = EkEnumParseStrict<EkStdFont>(get("font"), 0, "EkStdFont");
  if (has("alignment")) alignment = static_cast<uint8_t>(EkAlignment::Parse(get("alignment")));
  // borderx="4" alone on a content without explicit borders gives borderX 4 and borderY -1, the
  // style's border; if borders were explicit already, the other axis keeps its value.
  bool bx = has("borderx"), by = has("bordery");
  if (bx || by) {
    // Either attribute makes the borders explicit; an axis not given keeps the style's.
    if ((flags & ExplicitBorders) == 0) borderX = borderY = -1;
    flags |= ExplicitBorders;
    if (bx) borderX = static_cast<int16_t>(get("borderx").ToInteger(10));
    if (by) borderY = static_cast<int16_t>(get("bordery").ToInteger(10));
  }
  if (has("spacebetweentextandbitmap"))
    textImageSpacing = static_cast<int32_t>(get("spacebetweentextandbitmap").ToInteger(10));
}

void EkContentData::ReplaceFromXml(EkContentHandle& handle, EkXmlItem& element) {
  if (handle.IsEmpty()) handle = EkContentHandle::Create();
  // Other handles may share the data; without this step the element would change their content as
  // well.
  handle.MakeUnique();
  if (EkContentData* data = handle.Get()) data->LoadFromXml(element);
}

// ---- handles ---------------------------------------------------------------------

EkContentHandle::EkContentHandle(const EkContentHandle& other) : block_(other.block_) {
  // Relaxed order is enough: the source handle holds a reference, so the block cannot go away
  // meanwhile.
  if (block_ != nullptr) block_->count.fetch_add(1, std::memory_order_relaxed);
}

EkContentHandle& EkContentHandle::operator=(EkContentHandle&& other) noexcept {
  // On a self-move, Release would give up the reference and leave the handle empty.
  if (this != &other) {
    Release();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void EkContentHandle::Release() {
  Block* block = block_;
  block_ = nullptr;
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes the other threads' writes to the block visible before it is
  // deleted.
  if (block != nullptr && block->count.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete block;
}

void EkContentHandle::Assign(const EkContentHandle& other) {
  Block* kept = other.block_;
  // Counted up before Release: if both handles share a block, or are the same handle, the count
  // cannot reach 0 in between and delete the block being assigned.
  if (kept != nullptr) kept->count.fetch_add(1, std::memory_order_relaxed);
  Release();
  block_ = kept;
}

// Copy on write: call it before changing the data through a handle. An empty handle or a sole
// owner returns at once.
void EkContentHandle::MakeUnique() {
  if (block_ == nullptr || block_->count.load(std::memory_order_acquire) <= 1) return;
  Block* copy = new (std::nothrow) Block{};
  if (copy == nullptr) return;
  // Copied while this handle still holds its reference, since Release may delete the old block if
  // the other owners have let go by then.
  copy->data = block_->data;
  Release();
  block_ = copy;
}

// When the allocation fails the handle stays empty and nothing is thrown, so callers test what Get
// returns.
EkContentHandle EkContentHandle::Make() {
  EkContentHandle handle;
  handle.block_ = new (std::nothrow) Block{};
  return handle;
}

EkContentHandle EkContentHandle::Create() { return Make(); }

EkContentHandle EkContentHandle::FromText(const EkString& value, uint8_t textAlignment) {
  return MakeWith([&](EkContentData& d) {
    d.SetText(value);
    d.textAlignment = textAlignment;
  });
}

EkContentHandle EkContentHandle::FromText(const char* value, uint8_t textAlignment) {
  // A null pointer becomes an empty text, which still sets the text flag and so takes the height
  // of one line in GetSize.
  return FromText(EkString::FromUtf8(value != nullptr ? value : ""), textAlignment);
}

EkContentHandle EkContentHandle::FromFormatter(const EkFormatter& formatter, uint8_t textAlignment) {
  return FromText(formatter.Result(), textAlignment);
}

EkContentHandle EkContentHandle::FromStdIcon(int32_t index, uint8_t imageAlignment) {
  return MakeWith([&](EkContentData& d) {
    d.SetStdIcon(index);
    d.imageAlignment = imageAlignment;
  });
}

EkContentHandle EkContentHandle::FromStdBitmap(int32_t index, uint8_t imageAlignment) {
  return MakeWith([&](EkContentData& d) {
    d.SetStdBitmap(index);
    d.imageAlignment = imageAlignment;
  });
}

EkContentHandle EkContentHandle::FromBitmap(EkBitmap* bitmap, uint8_t imageAlignment) {
  return MakeWith([&](EkContentData& d) {
    // The bitmap stays the caller's and must outlive every content that shows it.
    d.SetBitmap(bitmap);
    d.imageAlignment = imageAlignment;
  });
}

EkContentHandle EkContentHandle::FromTextAndBitmap(const char* value, EkBitmap* bitmap, int32_t placement) {
  return MakeWith([&](EkContentData& d) {
    // The text and image setters each add their own flag, so both parts stay and the placement
    // arranges them.
    d.SetText(EkString::FromUtf8(value != nullptr ? value : ""));
    d.SetBitmap(bitmap);
    d.imagePlacement = placement;
  });
}

EkContentHandle EkContentHandle::FromTextAndStdIcon(const EkString& value, int32_t index, int32_t placement) {
  return MakeWith([&](EkContentData& d) {
    d.SetText(value);
    d.SetStdIcon(index);
    d.imagePlacement = placement;
  });
}

// Takes the document over in every case: if no block could be allocated it is deleted here, so the
// caller must not use or free it after a failure.
EkContentHandle EkContentHandle::FromSTML(EkSTML* document) {
  EkContentHandle h = Make();
  if (EkContentData* d = h.Get())
    d->SetSTMLDocument(document);
  else
    delete document;
  return h;
}

EkContentHandle EkContentHandle::FromValueContent(const EkValueContent& content) {
  return FromText(content.text, static_cast<uint8_t>(content.alignment));
}
