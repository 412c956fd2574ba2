// What a control shows inside its frame: a text with its alignment, an image
// placed beside it, an STML document or a custom painter, with a font and
// borders. Contents are shared through EkContentHandle, a counted reference
// with copy-on-write; they measure themselves five ways for the sizing passes
// and draw themselves through a drawer.
//
// Text alignment is the text-flag byte of platform/ek_text_layout.h (0x01
// centre, 0x02 right, both justify; 0x08 centre vertically, 0x04 bottom; 0x10
// single line). The content's own alignment is an EkAlignment code (bit 0
// left, bit 1 right, bit 2 top, bit 3 bottom; neither bit of an axis centres).
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_string.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class EkBaseBitmap;
class EkBitmap;
class EkContentHandle;
class EkDrawer;
class EkFont;
class EkFormatter;
class EkSTML;
class EkXmlItem;
struct EkValueContent;

// A custom painter. Sizes it gives are without the content's borders.
class EkContentPainter {
 public:
  EkContentPainter() = default;
  EkContentPainter(const EkContentPainter&) = default;
  EkContentPainter& operator=(const EkContentPainter&) = delete;
  virtual ~EkContentPainter() = default;

  // A copy of itself, made when an owned painter's content is copied.
  virtual EkContentPainter* Clone() const = 0;
  virtual void Draw(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) = 0;
  virtual void GetSize(const EkContentHandle& handle, EkDrawer* drawer, int32_t& width, int32_t& height) = 0;
  virtual bool CanWrap(EkDrawer* drawer) = 0;
  virtual int32_t GetWidthForHeight(const EkContentHandle& handle, EkDrawer* drawer, int32_t height) = 0;
  virtual int32_t GetHeightForWidth(const EkContentHandle& handle, EkDrawer* drawer, int32_t width,
                                    int32_t* usedWidth) = 0;
  virtual int32_t GetMinimumWidth(const EkContentHandle& handle, EkDrawer* drawer) = 0;
  virtual int32_t GetMinimumHeight(const EkContentHandle& handle, EkDrawer* drawer) = 0;
};

class EkContentData {
 public:
  enum : uint16_t {
    HasText = 0x01,
    HasImage = 0x02,
    HasPainter = 0x04,
    HasSTML = 0x08,
    OwnsPainter = 0x10,
    ExplicitBorders = 0x20,
    // A single-line text wider than its area is drawn shortened, ending in
    // an ellipsis; measuring keeps the whole text.
    EndEllipsis = 0x40,
  };
  enum : int32_t { ImageBitmap = 0, ImageAlphaMask = 1, ImageStdIcon = 2, ImageStdBitmap = 3, ImageFromProvider = 4 };
  // Where the image stands beside a text.
  enum : int32_t { ImageRight = 0, ImageLeft = 1, ImageBelow = 2, ImageAbove = 3 };
  static constexpr uint8_t kDefaultTextAlignment = 0x08;  // left, centred vertically
  static constexpr uint8_t kDefaultAlignment = 5;         // left, top: the whole rectangle

  using TextProvider = std::function<EkString(const EkContentHandle&)>;
  using ImageProvider = std::function<EkBitmap*(const EkContentHandle&)>;
  using PaintCallback = std::function<void(const EkContentHandle&, EkDrawer*, const EkRect&)>;

  EkContentData() = default;
  // Copies every field: an owned painter is cloned (one not owned is shared),
  // the document is copied whole, an owned image is shared.
  EkContentData(const EkContentData& other);
  EkContentData& operator=(const EkContentData& other);
  virtual ~EkContentData();

  // ---- Setters.

  // Text flag, the text, the provider cleared.
  void SetText(const EkString& value);
  void SetTextProvider(TextProvider provider);
  // Image kind 0 (not owned).
  void SetBitmap(EkBitmap* bitmap);
  // Image kind 0, owned: deleted once, by the last content that shows it.
  void SetOwnedBitmap(EkBitmap* bitmap);
  // Image kind 1 (not owned), coloured by maskColorIndex.
  void SetAlphaMask(EkBaseBitmap* mask);
  void SetStdIcon(int32_t index);
  void SetStdBitmap(int32_t index);
  void SetImageProvider(ImageProvider provider);
  // Painter flag; owned painters are deleted with the content and cloned with it.
  void SetPainter(EkContentPainter* value, bool owned);
  // Painter flag with a callback: the content measures as empty and only the
  // callback draws it.
  void SetPaintCallback(PaintCallback callback);
  // Explicit-borders flag, each value kept in 16 bits.
  void SetBorders(int32_t x, int32_t y);
  // Flags 0 (the explicit-borders flag kept with the borders), empty text and
  // every default except text colour, borders and alignment; the owned
  // painter, the document and the owned image are let go.
  void Reset();
  // Reset, then the document (taken over).
  void SetSTMLDocument(EkSTML* document);
  // Reset, then a new document parsed from the mark-up, single-line when the
  // text alignment had the single-line bit. Malformed mark-up throws
  // EkException and keeps what was parsed.
  void SetSTML(const EkString& markup);

  // ---- Queries.

  // Whether the content shows nothing; a text provider is asked with handle.
  bool IsEmpty(const EkContentHandle& handle) const;
  // Whether the height depends on the width.
  bool CanWrap(EkDrawer* drawer) const;
  // The provider's text when one is set, else the text.
  EkString GetText(const EkContentHandle& handle) const;
  // The image shown, or null.
  EkBaseBitmap* GetImage(const EkContentHandle& handle, EkDrawer* drawer) const;
  // The least gap between text and image: textImageSpacing, raised to the
  // style's spacing for the placement's axis.
  int32_t GetTextImageSpacing(EkDrawer* drawer) const;
  void GetBorders(EkDrawer* drawer, int32_t& bx, int32_t& by) const;

  // ---- Measures, each with the borders.

  void GetSize(const EkContentHandle& handle, EkDrawer* drawer, int32_t& width, int32_t& height) const;
  int32_t GetMinimumWidth(const EkContentHandle& handle, EkDrawer* drawer) const;
  int32_t GetMinimumHeight(const EkContentHandle& handle, EkDrawer* drawer) const;
  int32_t GetWidthForHeight(const EkContentHandle& handle, EkDrawer* drawer, int32_t height) const;
  int32_t GetHeightForWidth(const EkContentHandle& handle, EkDrawer* drawer, int32_t width,
                            int32_t* usedWidth = nullptr) const;

  // The vertical middle of the first line Draw would show in rect (for a
  // mark beside it); the middle of rect for content without text.
  int32_t GetFirstLineMiddle(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) const;

  // ---- Drawing.

  // Into rect (inclusive), clipped to it.
  void Draw(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) const;
  // Fits the image into area without enlarging it; an alpha mask is drawn in
  // the colour of maskColorIndex.
  void DrawIcon(EkDrawer* drawer, const EkRect& area, EkBaseBitmap* picture, int32_t alpha, int32_t op) const;

  // ---- XML.

  // The content attributes present on element, over the existing content.
  // Unknown names in "icon", "font" or "alignment" throw the parser's EkException.
  void LoadFromXml(EkXmlItem& element);
  // Makes the handle's content its own (copy-on-write), then LoadFromXml.
  static void ReplaceFromXml(EkContentHandle& handle, EkXmlItem& element);

  // ---- Fields.

  uint16_t flags = 0;
  EkString text;
  uint8_t textAlignment = kDefaultTextAlignment;
  uint8_t textAlpha = 255;
  int32_t textColorIndex = 0;  // EkStdColor; -1 = textColor
  EkColor textColor;
  TextProvider textProvider;
  int32_t fontIndex = -1;  // EkStdFont; -1 = the control's own font
  // 1 left, 2 right, 4 stretch horizontally, 8 top, 16 bottom, 32 stretch
  // vertically; none = centred.
  uint8_t imageAlignment = 0;
  uint8_t imageAlpha = 255;
  int32_t maskColorIndex = 1;  // EkStdColor shape
  int32_t imageKind = ImageBitmap;
  EkBaseBitmap* image = nullptr;  // kinds 0 and 1
  int32_t imageIndex = 0;         // kinds 2 and 3
  ImageProvider imageProvider;    // kind 4
  int32_t imagePlacement = ImageLeft;
  int32_t textImageSpacing = 0;
  PaintCallback paintCallback;
  EkContentPainter* painter = nullptr;
  EkSTML* stml = nullptr;  // owned
  int16_t borderX = 0;
  int16_t borderY = 0;
  uint8_t alignment = kDefaultAlignment;
  std::shared_ptr<EkBaseBitmap> ownedImage;

 private:
  EkRect ContentRect(const EkContentHandle& handle, EkDrawer* drawer, const EkRect& rect) const;
  void ReleaseOwned();
  void CopyOwned(const EkContentData& other);
};

// A counted reference to a shared content. Copies count up, destruction and
// Release count down; the last reference destroys the content. A writer makes
// the content its own first (MakeUnique).
class EkContentHandle {
 public:
  EkContentHandle() = default;
  EkContentHandle(const EkContentHandle& other);
  EkContentHandle(EkContentHandle&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  EkContentHandle& operator=(const EkContentHandle& other) {
    Assign(other);
    return *this;
  }
  EkContentHandle& operator=(EkContentHandle&& other) noexcept;
  ~EkContentHandle() { Release(); }

  // Each makes a new content with one reference.
  static EkContentHandle Create();
  static EkContentHandle FromText(const EkString& text, uint8_t textAlignment = EkContentData::kDefaultTextAlignment);
  static EkContentHandle FromText(const char* text, uint8_t textAlignment = EkContentData::kDefaultTextAlignment);
  static EkContentHandle FromFormatter(const EkFormatter& formatter,
                                       uint8_t textAlignment = EkContentData::kDefaultTextAlignment);
  static EkContentHandle FromStdIcon(int32_t index, uint8_t imageAlignment = 0);
  static EkContentHandle FromStdBitmap(int32_t index, uint8_t imageAlignment = 0);
  static EkContentHandle FromBitmap(EkBitmap* bitmap, uint8_t imageAlignment = 0);
  // text may be null for an empty text.
  static EkContentHandle FromTextAndBitmap(const char* text, EkBitmap* bitmap, int32_t placement);
  static EkContentHandle FromTextAndStdIcon(const EkString& text, int32_t index, int32_t placement);
  // Takes the document over.
  static EkContentHandle FromSTML(EkSTML* document);
  // A value's text; its alignment is read as text flags.
  static EkContentHandle FromValueContent(const EkValueContent& content);

  // Counts down and lets go; the handle is empty afterwards.
  void Release();
  // Counts other's content, lets go of the held one and keeps other's.
  void Assign(const EkContentHandle& other);
  // When the content is shared: a private copy with one reference.
  void MakeUnique();

  bool IsEmpty() const { return block_ == nullptr; }
  EkContentData* Get() const { return block_ != nullptr ? &block_->data : nullptr; }
  EkContentData* operator->() const { return Get(); }
  EkContentData& operator*() const { return block_->data; }
  // References to the content; 0 for an empty handle.
  int32_t UseCount() const { return block_ != nullptr ? block_->count.load(std::memory_order_acquire) : 0; }
  bool SharesWith(const EkContentHandle& other) const { return block_ != nullptr && block_ == other.block_; }

  // The content's measures and drawing with this handle.
  void Draw(EkDrawer* drawer, const EkRect& rect) const {
    if (block_ != nullptr) block_->data.Draw(*this, drawer, rect);
  }

 private:
  struct Block {
    std::atomic<int32_t> count{1};
    EkContentData data;
  };
  static EkContentHandle Make();
  // A new content with one reference, set up by set (nothing on a failed allocation).
  template <class Set>
  static EkContentHandle MakeWith(Set set) {
    EkContentHandle handle = Make();
    if (EkContentData* data = handle.Get()) set(*data);
    return handle;
  }

  Block* block_ = nullptr;
};

// The empty content, for callers that name the holder.
struct EkContentHolder {
  static EkContentHandle Create() { return EkContentHandle::Create(); }
};

// Places a box of size w by h in the box x0..x1, y0..y1 by an EkAlignment
// code; left or top alignment keeps the box's edge of that axis.
// The text when it fits width in font, else its longest beginning that fits
// with an ellipsis after it (trailing blanks dropped); empty when not even
// the ellipsis fits.
EkString EkShortenedText(const EkString& text, EkFont* font, int64_t width);

EkRect EkAlignRect(int32_t alignment, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int32_t h);
