// EkLayout: an object attached to a control (its owner) that arranges some of
// the owner's children in the owner's client area. Every kind answers how much
// room its controls need (AccumulateSize into an EkSizeRecord), where each
// control goes in a rectangle (Arrange, which returns what remains) and along
// which axes its controls can stretch (GetDrivenAxes).
#pragma once

#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "core/ek_object.h"

#include <cstdint>
#include <vector>

class EkControl;
class EkXmlItem;

// Reads a decimal integer attribute into value when the element has it.
bool EkReadIntegerAttribute(EkXmlItem& element, const char* name, int32_t& value);

// What the layouts of one control take and need, added up layout by layout.
struct EkSizeRecord {
  int32_t consumedX = 0, consumedY = 0;
  int32_t needX = 0, needY = 0;
  // The part of the last strip's trailing spacing that sticks out on each side.
  int32_t trailLeft = 0, trailTop = 0, trailRight = 0, trailBottom = 0;

  // Takes a strip of the given thickness off the need across it (a column
  // strip takes width) and raises the need along it to length; returns how far
  // the thickness exceeded that need.
  int32_t TakeStrip(bool column, int32_t thickness, int32_t length);
};

class EkLayout : public EkObject {
 public:
  // The width and the height a layout reserves for a control, each with twice
  // its layout border on that axis.
  class SizeComputer {
   public:
    virtual ~SizeComputer() = default;
    virtual int32_t Width(EkControl* control) const = 0;
    virtual int32_t Height(EkControl* control) const = 0;
  };
  // Plastic controls their minimal size, others their current one.
  class CurrentSizeComputer : public SizeComputer {
   public:
    int32_t Width(EkControl* control) const override;
    int32_t Height(EkControl* control) const override;
  };
  // The minimal size, raised to the current one along a fixed axis of a
  // non-plastic control; a collapsed control has no height.
  class MinimalSizeComputer : public SizeComputer {
   public:
    int32_t Width(EkControl* control) const override;
    int32_t Height(EkControl* control) const override;
  };

  // With an owner the layout is appended to the owner's layouts, which own it.
  explicit EkLayout(EkControl* owner);
  // Detaches every control still attached.
  ~EkLayout() override;
  EkLayout(const EkLayout&) = delete;
  EkLayout& operator=(const EkLayout&) = delete;

  // ---- Virtual operations, in slot order after the destructor.

  // "layoutspace", "deflayoutborderx", "deflayoutbordery".
  virtual void LoadFromXml(EkXmlItem& element);
  // The per-control attributes of the control's own element.
  virtual void LoadControlAttributes(EkControl* control, EkXmlItem& element);
  // Marks the control layout-managed, gives it the default borders that are set
  // (0 or more), makes this its managing layout and appends it.
  virtual void AddControl(EkControl* control);
  // Takes the control off the list ("Index out of range." when it is not on it)
  // and clears its layout-managed flag and managing layout.
  virtual void RemoveControl(EkControl* control);
  // AddControl, then the control's layout-space word is cleared.
  virtual void Add(EkControl* control);
  virtual void Remove(EkControl* control);
  // Places the controls in rect (inclusive edges); the rectangle left over.
  virtual EkRect Arrange(EkControl* owner, const EkRect& rect);
  virtual void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer);
  virtual void ComputeMinimalSize(EkControl* owner, EkSizeRecord& record);
  virtual void ComputeCurrentSize(EkControl* owner, EkSizeRecord& record);
  // Bits 1 width, 2 height: the axes whose size this layout drives.
  virtual uint8_t GetDrivenAxes();

  void SetDefaultBorder(int32_t x, int32_t y);
  // The visible controls; maxWidth (maxHeight) the largest the computer gives.
  int32_t CountVisibleChildren(const SizeComputer& computer, int32_t& maxWidth);
  int32_t CountVisibleChildrenOther(const SizeComputer& computer, int32_t& maxHeight);
  // Metric 0 of the owner's style plus the layout space; 0 without controls.
  int32_t Spacing(EkControl* owner);

  EkList<EkControl*> controls;
  int32_t layoutSpace = 0;
  int32_t defaultBorderX = -1;
  int32_t defaultBorderY = -1;

 private:
  int32_t CountVisible(const SizeComputer& computer, bool heights, int32_t& largest);
};

// The stacking routines of the strip kinds: a column stacks controls top to
// bottom in a width, a row left to right in a height.
class EkLayoutSideBase : public EkLayout {
 public:
  using EkLayout::EkLayout;

  struct Measure {
    int32_t ratioSum = 0;
    int32_t fixed = 0;
    int32_t plasticWithRatio = 0;
    int32_t plasticWithoutRatio = 0;
  };
  // "space" into the control's layout-space word.
  void LoadControlAttributes(EkControl* control, EkXmlItem& element) override;

 protected:
  // Along a column (vertical) of the given width or a row of the given height.
  Measure MeasureStack(bool vertical, int32_t across, const SizeComputer& computer, int32_t spacing);
  void PlaceStack(bool vertical, const EkRect& rect, int32_t fixed, int32_t ratioSum, int32_t spacing);
  // The length the stack needs so that every ratio control gets its computed size.
  int32_t StackNeed(bool vertical, int32_t base, int32_t ratioSum, const SizeComputer& computer, int32_t spacing);
  // Whether some visible control has a ratio along the axis and drives it itself.
  bool DrivesAxis(uint8_t bit);
  // Sets a plastic control's minimal size across a column (vertical) or row
  // from the given length along it.
  static void FitAcross(EkControl* control, bool vertical, int32_t length);
};

// A strip along one side: 0 left, 1 top, 2 right, 3 bottom.
class EkLayoutSide : public EkLayoutSideBase {
 public:
  EkLayoutSide(EkControl* owner, int32_t side);
  EkRect Arrange(EkControl* owner, const EkRect& rect) override;
  void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer) override;
  void ComputeMinimalSize(EkControl* owner, EkSizeRecord& record) override;
  uint8_t GetDrivenAxes() override;

  int32_t side;

 private:
  void CheckSide() const;
  EkControl* SinglePlasticControl();
};

// A strip fixed to one side.
template <int32_t kSide>
class EkLayoutFixedSide : public EkLayoutSide {
 public:
  explicit EkLayoutFixedSide(EkControl* owner) : EkLayoutSide(owner, kSide) {}
};
using EkLayoutLeft = EkLayoutFixedSide<0>;
using EkLayoutTop = EkLayoutFixedSide<1>;
using EkLayoutRight = EkLayoutFixedSide<2>;
using EkLayoutBottom = EkLayoutFixedSide<3>;

// Fills the whole rectangle: direction 0 a row, 1 a column.
class EkLayoutClient : public EkLayoutSideBase {
 public:
  EkLayoutClient(EkControl* owner, int32_t direction);
  EkRect Arrange(EkControl* owner, const EkRect& rect) override;
  void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer) override;
  uint8_t GetDrivenAxes() override;

  int32_t direction;
};

// A client layout fixed to one direction.
template <int32_t kDirection>
class EkLayoutFixedDirection : public EkLayoutClient {
 public:
  explicit EkLayoutFixedDirection(EkControl* owner) : EkLayoutClient(owner, kDirection) {}
};
using EkLayoutHorizontal = EkLayoutFixedDirection<0>;
using EkLayoutVertical = EkLayoutFixedDirection<1>;

// Rows of cells, filled through a cursor. A control's layout-space word holds
// its column span in the low half and its row span in the high half; a
// spanning control sits in its top-left cell only.
class EkLayoutGrid : public EkLayout {
 public:
  static constexpr int32_t kMaxColumns = 32;
  // A row count asked for by number (constructor, "rows"); the rows are
  // allocated at once, so a larger count throws "Too many grid rows ({0}).".
  static constexpr int32_t kMaxRows = 65536;

  struct Row {
    EkControl* cells[kMaxColumns] = {};
    int32_t height = 0;
    int32_t ratio = 0;
    uint8_t allPlastic = 0;
  };

  // Appends rows empty rows; the cursor starts at row 0, column 0.
  EkLayoutGrid(EkControl* owner, int32_t columns, int32_t rows);

  // The base attributes, "columns", "rows", "verticalfill".
  void LoadFromXml(EkXmlItem& element) override;
  // "hspan" (the cursor moves past the spanned cells) and "vspan".
  void LoadControlAttributes(EkControl* control, EkXmlItem& element) override;
  // Empties the control's cell; an emptied row goes and the cursor moves up.
  void RemoveControl(EkControl* control) override;
  // Into the cursor cell, then the cursor moves on.
  void Add(EkControl* control) override;
  EkRect Arrange(EkControl* owner, const EkRect& rect) override;
  void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer) override;
  uint8_t GetDrivenAxes() override;

  void AddRow();
  void NextCell();
  void SkipCells(int32_t n);
  // Detaches the control in the cell, attaches control there with spans 1.
  void SetCell(int32_t column, int32_t row, EkControl* control);
  void SetColumnSpan(EkControl* control, int32_t n, bool skip);
  void SetRowSpan(EkControl* control, int32_t n);
  // Appends empty rows or drops trailing ones (their controls stay attached);
  // more than kMaxRows throws.
  void SetRowCount(int32_t n);
  // Clamped to 1..32; the cells of removed columns are emptied and detached.
  void SetColumnCount(int32_t n);
  int32_t ColumnSpan(EkControl* control, int32_t column) const;
  int32_t RowSpan(EkControl* control, int32_t row) const;

  int32_t columnCount = 1;
  int32_t cursorRow = 0;
  int32_t cursorColumn = 0;
  bool verticalFill = false;
  std::vector<Row> rows;

 private:
  struct Columns {
    int32_t width[kMaxColumns] = {};
    int32_t ratio[kMaxColumns] = {};
  };
  void MeasureRows(const SizeComputer* computer);
  // The span needs of controls over several columns.
  void SpreadSpans(Columns& columns, const SizeComputer* computer, bool skipAllPlastic);
  void SizeAllPlasticRows(const Columns& columns, int32_t spacing);
  int32_t SpannedWidth(const Columns& columns, int32_t column, int32_t span, int32_t spacing) const;
};

// Four edge strips (left and right columns, top and bottom rows) and four
// corner controls; the corner's own list holds only the corner controls.
class EkLayoutCorner : public EkLayout {
 public:
  explicit EkLayoutCorner(EkControl* owner);
  ~EkLayoutCorner() override;

  // "target": "corner0".."corner3" or an edge name.
  void LoadControlAttributes(EkControl* control, EkXmlItem& element) override;
  void RemoveControl(EkControl* control) override;
  // Controls come in through "target" only.
  void Add(EkControl* control) override;
  EkRect Arrange(EkControl* owner, const EkRect& rect) override;
  void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer) override;
  uint8_t GetDrivenAxes() override;

  // Puts control into corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  void SetCorner(int32_t corner, EkControl* control);

  EkLayoutVertical* left;
  EkLayoutHorizontal* top;
  EkLayoutVertical* right;
  EkLayoutHorizontal* bottom;
  EkControl* corners[4] = {};

 private:
  struct Sizes {
    int32_t lw = 0, rw = 0, th = 0, bh = 0, needWidth = 0, needHeight = 0;
  };
  Sizes ComputeSizes(EkControl* owner);
  int32_t CornerSpacing() const;
};

// Alternatives of which the first visible one is shown ("overlay").
class EkLayoutSwitch : public EkLayout {
 public:
  using EkLayout::EkLayout;
  EkRect Arrange(EkControl* owner, const EkRect& rect) override;
  void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer) override;
  uint8_t GetDrivenAxes() override;
};

// Reserves fixed borders and holds no controls.
class EkLayoutOccupyBorder : public EkLayout {
 public:
  EkLayoutOccupyBorder(EkControl* owner, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The base attributes, "x1", "y1", "x2", "y2" (the bottom border falls back to the top one).
  void LoadFromXml(EkXmlItem& element) override;
  // Throws: the layout holds no controls.
  void Add(EkControl* control) override;
  EkRect Arrange(EkControl* owner, const EkRect& rect) override;
  void AccumulateSize(EkControl* owner, EkSizeRecord& record, const SizeComputer& computer) override;

  int32_t borderLeft, borderTop, borderRight, borderBottom;
};
