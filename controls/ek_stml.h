// The rich-text document: a tree of items (paragraphs of runs, rows of cells,
// drawn objects) that a mark-up text is parsed into.
//
// Every item owns what it holds and copies deeply through Clone. The layout
// and drawing of the items live in controls/ek_stml_layout.cpp.
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "core/ek_object.h"
#include "core/ek_string.h"
#include "streams/ek_ml_parser.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <vector>

class EkBitmap;
class EkDrawer;
class EkFont;
class EkSTML;

// What every measuring or drawing call gets: the document, the drawer, the base
// font (-1 reads as 0, normal) and the base colour.
struct EkSTMLContext {
  EkSTML* document = nullptr;
  EkDrawer* drawer = nullptr;
  int32_t baseFont = 0;
  EkColor baseColor;
  // Number of the measuring or drawing call, unique per call of an entry
  // point; 0 keeps nothing between item operations.
  uint32_t pass = 0;
};

// A length: pixels, percent of the available size, or a style metric.
struct EkSTMLSize {
  enum : int32_t { Pixels = 0, Percent = 1, Metric = 2 };
  int32_t mode = Pixels;
  int32_t value = 0;
  int32_t metric = 0;  // an EkStdSize index
};

class EkSTMLItem : public EkObject {
 public:
  EkSTMLItem() = default;
  EkSTMLItem(const EkSTMLItem&) = default;
  EkSTMLItem& operator=(const EkSTMLItem&) = delete;
  ~EkSTMLItem() override = default;

  // A new independent deep copy (null for an item that cannot copy itself).
  virtual EkSTMLItem* Clone() const { return nullptr; }
  // Lays the item out for a width; stores and gives its height.
  virtual int32_t Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight);
  // The height needed at width; usedWidth gets the width really used.
  virtual int32_t Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth);
  virtual int32_t GetMinimalWidth(EkSTMLContext& ctx);
  virtual int32_t GetMinimalHeight(EkSTMLContext& ctx);
  virtual void Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted);
  // Whether the height depends on the width.
  virtual bool CanWrap() const { return false; }

  // Paints the item's inverted block, border outlines and fill; gives the
  // inverted state for the item's content.
  bool DrawBackground(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted, int32_t border,
                      int32_t borderAlpha);

  int32_t height = 0;
  uint8_t invert = 0;     // drawn as an inverted block
  uint8_t fillAlpha = 0;  // alpha of a fill in the text colour
  EkColor fill;           // own fill colour; alpha 0 = none
};

// Items stacked one below the other; owns them.
class EkSTMLContainer : public EkSTMLItem {
 public:
  EkSTMLContainer() = default;
  EkSTMLContainer(const EkSTMLContainer& other);
  EkSTMLItem* Clone() const override { return new EkSTMLContainer(*this); }
  bool CanWrap() const override;
  int32_t Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) override;
  int32_t Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) override;
  int32_t GetMinimalWidth(EkSTMLContext& ctx) override;
  int32_t GetMinimalHeight(EkSTMLContext& ctx) override;
  void Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;

  // Entry points: each builds the context (base font -1 reads as 0; base
  // colour the drawer's text colour, or the given one when it has alpha).
  void DrawInRect(EkDrawer* drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted, int32_t baseFont,
                  EkColor baseColor);
  int32_t HeightForWidth(EkDrawer* drawer, int32_t width, int32_t* usedWidth, int32_t baseFont);
  int32_t MinimalWidth(EkDrawer* drawer, int32_t baseFont);
  int32_t MinimalHeight(EkDrawer* drawer, int32_t baseFont);
  // The height of the first line: the least height of the first item, looked
  // for inside nested containers; 0 for an empty document.
  int32_t FirstLineHeight(EkDrawer* drawer, int32_t baseFont);
  // The narrowest width at which the height does not exceed height (halving).
  int32_t WidthForHeight(EkDrawer* drawer, int32_t height, int32_t baseFont);

  EkList<EkSTMLItem, 2> items;

 private:
  EkSTMLContext MakeContext(EkDrawer* drawer, int32_t baseFont);
};

class EkSTMLTableCell : public EkSTMLContainer {
 public:
  EkSTMLTableCell() { width.mode = EkSTMLSize::Percent; }
  EkSTMLTableCell(const EkSTMLTableCell&) = default;
  EkSTMLItem* Clone() const override { return new EkSTMLTableCell(*this); }
  int32_t Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) override;
  int32_t Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) override;
  int32_t GetMinimalWidth(EkSTMLContext& ctx) override;
  int32_t GetMinimalHeight(EkSTMLContext& ctx) override;
  void Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;
  // Padding plus border on each side.
  int32_t Inset() const { return padding + border; }

  int32_t laidOutWidth = 0;  // computed by the row
  EkSTMLSize width;          // percent 0: an equal share of what the others leave
  int16_t padding = 2;
  uint8_t borderAlpha = 255;
  int16_t border = 0;
  int32_t valign = 0;    // EkVerticalObjectLayout
  uint8_t autosize = 0;  // as wide as the content

  // The unwrapped width of an autosize cell, kept for the rest of one pass so
  // that nested autosize cells are measured once, not once per level above.
  uint32_t autoWidthPass = 0;
  int32_t autoWidth = 0;
};

class EkSTMLObject;

// One stretch of text in one font and colour, or one inline object (its text a
// single space).
class EkSTMLRun {
 public:
  EkSTMLRun() = default;
  EkSTMLRun(const EkSTMLRun& other);
  EkSTMLRun& operator=(const EkSTMLRun&) = delete;
  ~EkSTMLRun();

  EkSTMLObject* object = nullptr;  // owned
  EkString text;
  int32_t font = -1;   // EkStdFont; -1 = the document's base font
  int32_t color = -1;  // EkStdColor; -1 = the document's base colour
  int32_t link = -1;   // the number of a link: drawn underlined, its areas recorded; -1 = none
  uint8_t highlighted = 0;
};

// Where one line's stretch of a link run was drawn (drawer coordinates, inclusive).
struct EkSTMLLinkArea {
  int32_t link = -1;
  EkRect rect;
};

class EkSTMLParagraph : public EkSTMLItem {
 public:
  enum : uint8_t { AlignMask = 0x03, SingleLine = 0x10 };
  EkSTMLParagraph() = default;
  EkSTMLParagraph(const EkSTMLParagraph&) = default;
  EkSTMLItem* Clone() const override { return new EkSTMLParagraph(*this); }
  bool CanWrap() const override { return (flags & SingleLine) == 0; }
  int32_t Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) override;
  int32_t Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) override;
  int32_t GetMinimalWidth(EkSTMLContext& ctx) override;
  int32_t GetMinimalHeight(EkSTMLContext& ctx) override;
  void Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;

  EkList<EkSTMLRun, 2> runs;  // never empty once the paragraph exists
  uint8_t flags = 0;          // alignment in bits 0-1 (left, centre, right, justify), SingleLine
};

class EkSTMLTableRow : public EkSTMLItem {
 public:
  EkSTMLTableRow() = default;
  EkSTMLTableRow(const EkSTMLTableRow&) = default;
  EkSTMLItem* Clone() const override { return new EkSTMLTableRow(*this); }
  // A row wraps when any of its cells does.
  bool CanWrap() const override;
  int32_t Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) override;
  int32_t Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) override;
  int32_t GetMinimalWidth(EkSTMLContext& ctx) override;
  int32_t GetMinimalHeight(EkSTMLContext& ctx) override;
  void Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;
  // Gives every cell its laid-out width for a content width; percent cells of
  // value 0 take their share of what the others leave, for good.
  void AssignWidths(EkSTMLContext& ctx, int32_t width);
  // Padding plus border on each side.
  int32_t Inset() const { return padding + border; }

  EkList<EkSTMLTableCell, 2> cells;
  EkSTMLSize rowHeight;
  int16_t padding = 0;
  uint8_t borderAlpha = 255;
  int16_t border = 0;
  int16_t cellSpacing = 0;
};

// An object with a size and an alignment.
class EkSTMLObject : public EkSTMLItem {
 public:
  // Natural width and height.
  virtual void GetSize(EkSTMLContext& ctx, int32_t& width, int32_t& height);
  virtual void DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) = 0;
  int32_t Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) override;
  int32_t Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) override;
  int32_t GetMinimalWidth(EkSTMLContext& ctx) override;
  int32_t GetMinimalHeight(EkSTMLContext& ctx) override;
  // Places the object's box in the rectangle and draws it clipped to it.
  void Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;

  EkSTMLSize width;    // pixels 0 = natural width
  EkSTMLSize height;   // pixels 0 = natural height
  int32_t align = 0;   // EkHorizontalObjectLayout
  int32_t valign = 1;  // EkVerticalObjectLayout
};

class EkSTMLImage : public EkSTMLObject {
 public:
  enum : int32_t { TableCode = 0, StdIcon = 1, StdBitmap = 2 };
  EkSTMLItem* Clone() const override { return new EkSTMLImage(*this); }
  void GetSize(EkSTMLContext& ctx, int32_t& width, int32_t& height) override;
  void DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;
  // The image shown, or null.
  EkBitmap* Resolve(EkSTMLContext& ctx) const;

  int32_t kind = TableCode;
  uint32_t value = 0;  // four-character code or index
};

class EkSTMLLine : public EkSTMLObject {
 public:
  EkSTMLLine() {
    width.mode = EkSTMLSize::Percent;
    width.value = 100;
  }
  EkSTMLItem* Clone() const override { return new EkSTMLLine(*this); }
  void GetSize(EkSTMLContext& ctx, int32_t& width, int32_t& height) override;
  void DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;

  int32_t thickness = 1;
  int32_t colorIndex = 1;  // EkStdColor shape; -1 = the base colour
  int32_t alpha = 200;
  int32_t hspace = 6;
  int32_t vspace = 6;
};

class EkSTMLRectangle : public EkSTMLObject {
 public:
  EkSTMLRectangle() { fillColor = {0, 0, 255, 255}; }
  EkSTMLItem* Clone() const override { return new EkSTMLRectangle(*this); }
  void DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;

  EkColor fillColor;
  EkColor borderColor;  // alpha 0 = no outline
};

class EkSTMLIndicator : public EkSTMLObject {
 public:
  EkSTMLIndicator() {
    barColor = {0, 0, 255, 255};
    borderColor = {0, 0, 0, 255};
  }
  EkSTMLItem* Clone() const override { return new EkSTMLIndicator(*this); }
  // A range of width 0 puts every position at the left edge and draws no bar.
  void DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) override;

  EkColor barColor;
  EkColor borderColor;  // frame and middle mark
  double value = 0.0;
  double minimum = 0.0;
  double maximum = 1.0;
  double middle = 0.0;
};

// One recorded element of a tag set.
struct EkSTMLTagSetElement {
  EkString name;
  EkList<EkAttribute, 2> attributes;
  uint8_t endTag = 0;
};

// A named macro of elements.
struct EkSTMLTagSet {
  EkString name;
  EkList<EkSTMLTagSetElement, 2> elements;
};

// One entry of the image table; code kFreeCode marks a free slot.
struct EkSTMLImageEntry {
  static constexpr uint32_t kFreeCode = 0xFFFFFFFFu;
  uint32_t code = kFreeCode;
  int32_t kind = 0;            // 0 bitmap, 1 standard icon, 2 standard bitmap
  EkBitmap* bitmap = nullptr;  // kind 0 (not owned)
  int32_t index = 0;           // kinds 1 and 2
};

using EkSTMLParserBase = EkMLParser<EkAttribute, EkList<EkAttribute, 2>>;

class EkSTML : public EkSTMLContainer, public EkSTMLParserBase {
 public:
  static constexpr int32_t kImageSlots = 64;
  // Rows nest at most this deep; a deeper row start tag is dropped with its end tag.
  static constexpr int32_t kMaxRowDepth = 64;
  // Tag sets replay inside each other at most this deep.
  static constexpr int32_t kMaxReplayDepth = 16;
  // Elements replayed from tag sets in one parse, at most.
  static constexpr int32_t kMaxReplayedElements = 65536;

  EkSTML() { ResetParseState(); }
  // Copies the items, the image table and the single-line setting; the parse
  // state starts empty, without tag sets.
  EkSTML(const EkSTML& other);
  ~EkSTML() override;
  EkSTMLItem* Clone() const override { return new EkSTML(*this); }

  // Appends the items of a mark-up text. Malformed mark-up throws EkException
  // and leaves the items built so far.
  void Parse(const EkString& text);
  void ResetParseState();
  bool OnText(const EkString& text) override;
  bool OnElement(const EkString& name, EkList<EkAttribute, 2>& attributes, bool closing) override;

  // Stores an image under a four-character code: kind 1 standard icon or 2
  // standard bitmap with its index, or a bitmap (not owned). A code already
  // stored is replaced. False when the table is full or the code is the free mark.
  bool RegisterImage(uint32_t code, int32_t kind, int32_t index);
  bool RegisterImage(uint32_t code, EkBitmap* bitmap);
  // The entry stored under code, or null.
  const EkSTMLImageEntry* FindImage(uint32_t code) const;
  static int32_t ImageSlot(uint32_t code) {
    return static_cast<int32_t>((code ^ code >> 8 ^ code >> 16 ^ code >> 24) & 63);
  }

  uint8_t singleLine = 0;  // new paragraphs get the single-line flag

  // Makes every text run that reads text (in any paragraph, cells included)
  // link number link; gives how many runs it marked.
  int32_t MarkLink(const EkString& text, int32_t link);
  // The link drawn at a point by the last DrawInRect, or -1.
  int32_t LinkAt(int32_t x, int32_t y) const;
  // Refilled by every DrawInRect: the areas of the link runs drawn.
  std::vector<EkSTMLLinkArea> linkAreas;

  // Parse state; meaningful only while parsing.
  EkList<int32_t, 0> fontStack;
  EkList<int32_t, 0> colorStack;
  int32_t highlightDepth = 0;
  EkSTMLContainer* currentContainer = nullptr;
  EkSTMLParagraph* currentParagraph = nullptr;
  EkList<EkSTMLTableRow*, 0> rowStack;
  uint8_t currentAlignment = 3;
  EkList<EkSTMLTagSet, 2> tagSets;
  EkSTMLTagSet* definingTagSet = nullptr;

 private:
  EkSTMLImageEntry images_[kImageSlots];
  // Beside the row stack: the container each stacked row was appended to.
  EkList<EkSTMLContainer*, 0> rowParents_;
  int32_t droppedRows_ = 0;  // row start tags dropped for depth, awaiting their end tags
  EkList<const EkSTMLTagSet*, 0> replaying_;
  int32_t replayed_ = 0;

  bool FindEntry(uint32_t code, int32_t& slot) const;
  void StartParagraph();
  void StartRun();
  void PushOrPop(EkList<int32_t, 0>& stack, int32_t index, bool closing);
  void AddInlineObject(EkSTMLObject* object);
  void AddRow(EkSTMLTableRow* row);
  void PopRow();
  void StartBulletRow(const EkList<EkAttribute, 2>& attributes);
  void ReplayTagSets(const EkString& name, bool closing);
};

// text with the mark-up characters as entities, so that the parser reads it
// back as the same text: for outside text (file and preset names) put into
// STML.
EkString EkEscapeSTML(const EkString& text);
