// The grid and corner layouts.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_layout.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"

#include <algorithm>

namespace {

bool Visible(EkControl* c) { return c->GetFlag(EkControlFlag::visible); }
bool Plastic(EkControl* c) { return c->GetFlag(EkControlFlag::plastic); }

// The product is taken in 64 bits and the division drops the fraction: 100 pixels at ratio 1 of 3
// give 33. Callers that must fill the space exactly deduct each share and its ratio before asking
// for the next.
int32_t Share(int64_t available, int32_t ratio, int32_t ratioSum) {
  return ratioSum > 0 ? static_cast<int32_t>(available * ratio / ratioSum) : 0;
}

// layoutSpace packs both spans of a grid cell, columns in the low 16 bits and rows in the high 16,
// so 0x00020003 is 3 columns by 2 rows. A half above 32767 reads as negative, which ColumnSpan and
// RowSpan raise to 1.
int16_t HSpan(const EkControl* c) { return static_cast<int16_t>(c->layoutSpace & 0xFFFF); }
int16_t VSpan(const EkControl* c) { return static_cast<int16_t>(static_cast<uint32_t>(c->layoutSpace) >> 16); }

// The outer width a control takes in a grid cell without a computer.
int32_t OuterWidth(EkControl* c) { return c->GetEffectiveSize().width + 2 * c->LayoutBorderPixels().width; }
int32_t OuterHeight(EkControl* c) { return c->GetEffectiveSize().height + 2 * c->LayoutBorderPixels().height; }

}  // namespace

// ---- Grid.

namespace {

int32_t CheckedRowCount(int32_t n) {
  if (n > EkLayoutGrid::kMaxRows) throw EkException(EkFormat(EkTranslate("Too many grid rows ({0})."), n));
  return n;
}

// The owner, once the row count is known to be good: a refused grid never joins its owner.
EkControl* OwnerForRows(EkControl* owner, int32_t rows) {
  CheckedRowCount(rows);
  return owner;
}

}  // namespace

EkLayoutGrid::EkLayoutGrid(EkControl* owner, int32_t columns, int32_t rowCount)
    : EkLayout(OwnerForRows(owner, rowCount)) {
  SetColumnCount(columns);
  SetRowCount(rowCount);
}

void EkLayoutGrid::LoadFromXml(EkXmlItem& element) {
  EkLayout::LoadFromXml(element);
  int32_t value = 0;
  if (EkReadIntegerAttribute(element, "columns", value)) SetColumnCount(value);
  if (EkReadIntegerAttribute(element, "rows", value)) SetRowCount(value);
  if (EkReadIntegerAttribute(element, "verticalfill", value)) verticalFill = value != 0;
}

// Add has to come first: SetCell resets both spans, and Add moves the cursor past the control's
// first cell. For hspan 3 at column 0 of 4, the cursor stands at column 1 after Add and at column
// 3 after the two extra steps.
void EkLayoutGrid::LoadControlAttributes(EkControl* control, EkXmlItem& element) {
  int32_t value = 0;
  if (EkReadIntegerAttribute(element, "hspan", value)) {
    SetColumnSpan(control, value, false);
    // A span wider than the grid moves the cursor one row at most.
    for (int32_t i = 1; i < value && i < columnCount; ++i) NextCell();
  }
  if (EkReadIntegerAttribute(element, "vspan", value)) SetRowSpan(control, value);
}

void EkLayoutGrid::RemoveControl(EkControl* control) {
  EkLayout::RemoveControl(control);
  for (size_t r = 0; r < rows.size(); ++r)
    for (EkControl*& cell : rows[r].cells)
      if (cell == control) {
        cell = nullptr;
        if (std::all_of(std::begin(rows[r].cells), std::end(rows[r].cells),
                        [](EkControl* c) { return c == nullptr; })) {
          rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(r));
          if (cursorRow > 0) --cursorRow;
        }
        // After an erase the row being walked is no longer valid, so the loops must not go on.
        return;
      }
}

void EkLayoutGrid::Add(EkControl* control) {
  if (cursorRow == static_cast<int32_t>(rows.size())) rows.emplace_back();
  SetCell(cursorColumn, cursorRow, control);
  NextCell();
}

void EkLayoutGrid::AddRow() {
  rows.emplace_back();
  cursorRow = static_cast<int32_t>(rows.size()) - 1;
  cursorColumn = 0;
}

// Creates the row the cursor is leaving, not the one it enters, so skipped cells still make a row
// but a full last row adds no empty one after it. In a 2-column grid without rows, two steps
// create row 0 and leave the cursor at the start of row 1.
void EkLayoutGrid::NextCell() {
  if (cursorRow == static_cast<int32_t>(rows.size())) rows.emplace_back();
  if (++cursorColumn >= columnCount) {
    cursorColumn = 0;
    ++cursorRow;
  }
}

void EkLayoutGrid::SkipCells(int32_t n) {
  for (int32_t i = 0; i < n; ++i) NextCell();
}

void EkLayoutGrid::SetCell(int32_t column, int32_t row, EkControl* control) {
  if (column < 0 || column >= columnCount || row < 0) EkListDetail::ThrowIndexOutOfRange();
  while (static_cast<int32_t>(rows.size()) <= row) rows.emplace_back();
  // The reference is taken after the rows have grown, since growing the container can invalidate
  // it.
  EkControl*& cell = rows[static_cast<size_t>(row)].cells[column];
  // The base version is called because the grid's own could erase this very row and leave the
  // reference dangling.
  if (cell != nullptr && cell != control) EkLayout::RemoveControl(cell);
  if (cell != control) AddControl(control);
  cell = control;
  // Both spans start at 1, so spans have to be set after the control is placed.
  control->layoutSpace = 0x00010001;
}

void EkLayoutGrid::SetColumnSpan(EkControl* control, int32_t n, bool skip) {
  control->layoutSpace = static_cast<int32_t>((static_cast<uint32_t>(control->layoutSpace) & 0xFFFF0000u) |
                                              (static_cast<uint32_t>(n) & 0xFFFFu));
  if (skip) SkipCells(n - 1);
}

void EkLayoutGrid::SetRowSpan(EkControl* control, int32_t n) {
  control->layoutSpace =
      static_cast<int32_t>((static_cast<uint32_t>(control->layoutSpace) & 0xFFFFu) | (static_cast<uint32_t>(n) << 16));
}

void EkLayoutGrid::SetRowCount(int32_t n) { rows.resize(static_cast<size_t>(std::max(CheckedRowCount(n), 0))); }

// Controls in the columns that go away leave the layout first, while columnCount still holds the
// old count. Cells past the count are thus null, and a later widening finds them empty.
void EkLayoutGrid::SetColumnCount(int32_t n) {
  // A row holds kMaxColumns cells.
  n = std::clamp(n, 1, kMaxColumns);
  for (Row& row : rows)
    for (int32_t c = n; c < columnCount; ++c)
      if (row.cells[c] != nullptr) {
        // The override could erase a row in the middle of this loop; the base version leaves the
        // rows alone.
        EkLayout::RemoveControl(row.cells[c]);
        row.cells[c] = nullptr;
      }
  columnCount = n;
  if (cursorColumn >= n) {
    cursorColumn = 0;
    ++cursorRow;
  }
}

// Clips the stored span to the columns that remain: 3 stored at column 2 of 4 counts as 2, and 0
// counts as 1. layoutSpace keeps the stored value, so a wider grid can use it in full.
int32_t EkLayoutGrid::ColumnSpan(EkControl* control, int32_t column) const {
  return std::min<int32_t>(std::max<int32_t>(HSpan(control), 1), columnCount - column);
}

int32_t EkLayoutGrid::RowSpan(EkControl* control, int32_t row) const {
  return std::min<int32_t>(std::max<int32_t>(VSpan(control), 1), static_cast<int32_t>(rows.size()) - row);
}

// Heights and ratios come from visible cells with a row span of 1; a taller cell adds nothing to
// any row here. allPlastic stays 1 for a row with no such cell, so an empty row is handled with
// the plastic ones and ends at height 0.
void EkLayoutGrid::MeasureRows(const SizeComputer* computer) {
  for (Row& row : rows) {
    row.height = row.ratio = 0;
    row.allPlastic = 1;
    for (int32_t col = 0; col < columnCount; ++col) {
      EkControl* c = row.cells[col];
      if (c == nullptr || !Visible(c) || VSpan(c) > 1) continue;
      row.height = std::max(row.height, computer != nullptr ? computer->Height(c) : OuterHeight(c));
      row.ratio = std::max(row.ratio, c->layoutRatio.height);
      if (!Plastic(c)) row.allPlastic = 0;
    }
  }
}

// Gaps inside the span belong to it: widths 50, 60 and 70 with spacing 4 give 2 * 4 + 180 = 188.
int32_t EkLayoutGrid::SpannedWidth(const Columns& columns, int32_t column, int32_t span, int32_t spacing) const {
  int32_t width = (span - 1) * spacing;
  for (int32_t k = column; k < column + span; ++k) width += columns.width[k];
  return width;
}

void EkLayoutGrid::SpreadSpans(Columns& cols, const SizeComputer* computer, bool skipAllPlastic) {
  for (const Row& row : rows) {
    if (skipAllPlastic && row.allPlastic != 0) continue;
    for (int32_t col = 0; col < columnCount; ++col) {
      EkControl* c = row.cells[col];
      if (c == nullptr || !Visible(c) || c->layoutRatio.width != 0) continue;
      int32_t span = ColumnSpan(c, col);
      if (span < 2) continue;
      int32_t u = computer != nullptr ? computer->Width(c) : Plastic(c) ? c->StyleAdjust(1, row.height) : OuterWidth(c);
      int32_t sum = 0;
      bool hasRatio = false;
      for (int32_t k = col; k < col + span && !hasRatio; ++k) {
        sum += cols.width[k];
        hasRatio = cols.ratio[k] > 0;
      }
      if (sum >= u) continue;
      if (hasRatio) {
        // Fixed columns keep their width and the ratio columns share the rest: for u = 200, one
        // fixed column of 50 and ratios 1 and 2, they get at least 50 and 100.
        int32_t ratioSum = 0;
        for (int32_t k = col; k < col + span; ++k) {
          if (cols.ratio[k] > 0)
            ratioSum += cols.ratio[k];
          else
            u -= cols.width[k];
        }
        for (int32_t k = col; k < col + span; ++k)
          if (cols.ratio[k] > 0) cols.width[k] = std::max(cols.width[k], Share(u, cols.ratio[k], ratioSum));
      } else {
        // The missing width is spread evenly and the first column takes the remainder: d = 10 over
        // 3 columns adds 3 to the second and third and 4 to the first.
        int32_t d = u - sum;
        for (int32_t k = col + 1; k < col + span; ++k) cols.width[k] += d / span;
        cols.width[col] += d - (span - 1) * (d / span);
      }
    }
  }
}

// Needs final column widths, because the height of these rows follows from the width of their
// cells. It replaces the height set by MeasureRows or a vertical fill.
void EkLayoutGrid::SizeAllPlasticRows(const Columns& cols, int32_t spacing) {
  for (size_t r = 0; r < rows.size(); ++r) {
    Row& row = rows[r];
    if (row.allPlastic == 0) continue;
    int32_t height = 0;
    for (int32_t col = 0; col < columnCount; ++col) {
      EkControl* c = row.cells[col];
      if (c == nullptr || !Visible(c) || !Plastic(c) || RowSpan(c, static_cast<int32_t>(r)) > 1) continue;
      height = std::max(height, c->StyleAdjust(0, SpannedWidth(cols, col, ColumnSpan(c, col), spacing)));
    }
    row.height = height;
  }
}

// The steps depend on each other: row heights decide the width of plastic cells, those help decide
// the columns, and the columns decide the height of all-plastic rows. Only then can cells be
// placed.
EkRect EkLayoutGrid::Arrange(EkControl* owner, const EkRect& r) {
  int32_t spacing = Spacing(owner);
  MeasureRows(nullptr);
  if (verticalFill) {
    int64_t available = int64_t{r.bottom} - r.top + 1;
    int32_t counted = 0, ratioSum = 0;
    for (const Row& row : rows) {
      if (row.ratio > 0 || row.height > 0) ++counted;
      if (row.ratio == 0 && row.height > 0) available -= row.height;
      ratioSum += row.ratio;
    }
    available -= int64_t{counted - 1} * spacing;
    for (Row& row : rows)
      if (row.ratio > 0) {
        // Sharing what is left by the ratios that are left loses no pixel to rounding: 100 at
        // ratios 1, 1 and 1 becomes 33, 33 and 34.
        row.height = Share(available, row.ratio, ratioSum);
        available -= row.height;
        ratioSum -= row.ratio;
      }
  }
  Columns cols;
  for (const Row& row : rows) {
    if (row.allPlastic != 0) continue;
    for (int32_t col = 0; col < columnCount; ++col) {
      EkControl* c = row.cells[col];
      if (c == nullptr || !Visible(c) || ColumnSpan(c, col) > 1) continue;
      if (Plastic(c))
        cols.width[col] = std::max(cols.width[col], c->StyleAdjust(1, row.height));
      else if (c->layoutRatio.width == 0)
        cols.width[col] = std::max(cols.width[col], OuterWidth(c));
      else
        cols.ratio[col] = std::max(cols.ratio[col], c->layoutRatio.width);
    }
  }
  // A column that no cell has sized takes part in the free space at ratio 100. This comes before
  // SpreadSpans, which then treats it as a ratio column.
  for (int32_t col = 0; col < columnCount; ++col)
    if (cols.width[col] == 0 && cols.ratio[col] == 0) cols.ratio[col] = 100;
  SpreadSpans(cols, nullptr, false);
  int64_t available = int64_t{r.right} - r.left + 1 - int64_t{columnCount - 1} * spacing;
  int32_t ratioSum = 0;
  for (int32_t col = 0; col < columnCount; ++col) {
    if (cols.ratio[col] > 0)
      ratioSum += cols.ratio[col];
    else
      available -= cols.width[col];
  }
  for (int32_t col = 0; col < columnCount; ++col)
    if (cols.ratio[col] > 0) {
      // The width found so far is a minimum: with 300 free, ratios 1 and 1 and a first column of
      // at least 200, the columns get 200 and 100. The max also keeps a column from turning
      // negative when space runs out.
      cols.width[col] = std::max(cols.width[col], Share(available, cols.ratio[col], ratioSum));
      available -= cols.width[col];
      ratioSum -= cols.ratio[col];
    }
  SizeAllPlasticRows(cols, spacing);
  int32_t y = r.top;
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    const Row& row = rows[ri];
    if (row.height <= 0) continue;
    int32_t x = r.left;
    for (int32_t col = 0; col < columnCount; ++col) {
      if (EkControl* c = row.cells[col]) {
        int32_t rowSpan = RowSpan(c, static_cast<int32_t>(ri));
        int32_t height = (rowSpan - 1) * spacing;
        for (int32_t k = 0; k < rowSpan; ++k) height += rows[ri + static_cast<size_t>(k)].height;
        c->PlaceInCell({x, y, x + SpannedWidth(cols, col, ColumnSpan(c, col), spacing) - 1, y + height - 1});
      }
      x += cols.width[col] + spacing;
    }
    y += row.height + spacing;
  }
  // Once a row is placed, y includes the spacing after it, so the area handed back starts one gap
  // below the grid.
  return {r.left, y, r.right, r.bottom};
}

// Follows the order of Arrange with sizes from the computer. A change to one has to be matched in
// the other, or the measured size no longer fits what is placed.
void EkLayoutGrid::AccumulateSize(EkControl* owner, EkSizeRecord& rec, const SizeComputer& computer) {
  int32_t spacing = Spacing(owner);
  MeasureRows(&computer);
  // A row that gets no share of a vertical fill is arranged as tall as its
  // cells are (a cell with a height ratio fills it): counted so, it is never
  // placed beyond the size measured here.
  for (Row& row : rows) {
    if (row.allPlastic != 0 || (verticalFill && row.ratio > 0)) continue;
    for (int32_t col = 0; col < columnCount; ++col)
      if (EkControl* c = row.cells[col]; c != nullptr && Visible(c) && VSpan(c) <= 1)
        row.height = std::max(row.height, OuterHeight(c));
  }
  Columns cols;
  // Tells whether a visible cell exists outside the all-plastic rows; without one the grid leaves
  // rec untouched. Spanning controls count too, so it is set before the span test.
  bool met = false;
  for (const Row& row : rows) {
    if (row.allPlastic != 0) continue;
    for (int32_t col = 0; col < columnCount; ++col) {
      EkControl* c = row.cells[col];
      if (c == nullptr || !Visible(c)) continue;
      met = true;
      if (ColumnSpan(c, col) > 1) continue;
      if (Plastic(c)) {
        cols.width[col] = std::max(cols.width[col], c->StyleAdjust(1, row.height));
      } else {
        // Unlike in Arrange, a control with a ratio gives its width too, since there is no free
        // space to share yet.
        cols.width[col] = std::max(cols.width[col], computer.Width(c));
        cols.ratio[col] = std::max(cols.ratio[col], c->layoutRatio.width);
      }
    }
  }
  if (!met) return;
  SpreadSpans(cols, &computer, true);
  // Ratio columns in proportion, wide enough for the widest of them.
  int32_t ratioSum = 0;
  for (int32_t col = 0; col < columnCount; ++col) ratioSum += std::max(cols.ratio[col], 0);
  // Finds the total at which the ratio columns reach their own widths: 50 at ratio 1 and 60 at
  // ratio 2 ask for 150 and 90, so 150 is taken and the columns become 50 and 100.
  int64_t widest = 0;
  for (int32_t col = 0; col < columnCount; ++col)
    if (cols.ratio[col] > 0) widest = std::max(widest, int64_t{cols.width[col]} * ratioSum / cols.ratio[col]);
  for (int32_t col = 0; col < columnCount; ++col)
    if (cols.ratio[col] > 0) cols.width[col] = Share(widest, cols.ratio[col], ratioSum);
  SizeAllPlasticRows(cols, spacing);
  int32_t totalWidth = SpannedWidth(cols, 0, columnCount, spacing);
  int32_t height = 0;
  for (const Row& row : rows)
    if (row.height > 0) height += row.height + spacing;
  height = std::max(height - spacing, 0);
  // The strip is one spacing taller than the rows, matching the gap Arrange leaves below the last
  // one.
  rec.trailTop = std::clamp(rec.TakeStrip(false, spacing + height, totalWidth), 0, spacing);
  rec.trailLeft = rec.trailRight = 0;
}

// Value 1 reports a width ratio and value 2 a height ratio, which has an effect on the rows only
// under verticalFill.
uint8_t EkLayoutGrid::GetDrivenAxes() {
  uint8_t bits = 0;
  for (const Row& row : rows)
    for (int32_t col = 0; col < columnCount; ++col) {
      EkControl* c = row.cells[col];
      if (c == nullptr || !Visible(c)) continue;
      if (c->layoutRatio.width >= 1) bits |= 1;
      if (verticalFill && c->layoutRatio.height > 0) bits |= 2;
    }
  return bits;
}

// ---- Corner.

EkLayoutCorner::EkLayoutCorner(EkControl* owner)
    : EkLayout(owner),
      left(new EkLayoutVertical(nullptr)),
      top(new EkLayoutHorizontal(nullptr)),
      right(new EkLayoutVertical(nullptr)),
      bottom(new EkLayoutHorizontal(nullptr)) {}

EkLayoutCorner::~EkLayoutCorner() {
  delete left;
  delete top;
  delete right;
  delete bottom;
}

// The first four names map straight to the corner index and the next four to the edges, so the
// order of the table matters. A target not in it throws before anything is placed.
void EkLayoutCorner::LoadControlAttributes(EkControl* control, EkXmlItem& element) {
  static const char* const kTargets[] = {"corner0", "corner1", "corner2", "corner3", "left", "top", "right", "bottom"};
  std::string target = element.GetAttribute(EkString("target")).Utf8();
  int32_t index = -1;
  for (int32_t i = 0; i < 8; ++i)
    if (target == kTargets[i]) index = i;
  if (index < 0) throw EkException(EkTranslate("Invalid target for corner layout."));
  if (index < 4) {
    SetCorner(index, control);
    return;
  }
  EkLayout* edge = index == 4   ? static_cast<EkLayout*>(left)
                   : index == 5 ? static_cast<EkLayout*>(top)
                   : index == 6 ? static_cast<EkLayout*>(right)
                                : static_cast<EkLayout*>(bottom);
  edge->Add(control);
  edge->LoadControlAttributes(control, element);
}

// corner has to be 0 to 3, meaning top left, top right, bottom left and bottom right. The old
// control goes first, so that its slot is cleared before the new one is stored.
void EkLayoutCorner::SetCorner(int32_t corner, EkControl* control) {
  if (corners[corner] != nullptr) RemoveControl(corners[corner]);
  AddControl(control);
  control->layoutPlacement = 0;
  corners[corner] = control;
}

void EkLayoutCorner::RemoveControl(EkControl* control) {
  EkLayout::RemoveControl(control);
  for (EkControl*& c : corners)
    if (c == control) c = nullptr;
}

// There is no next free place here, so a plain Add does nothing; controls come in through
// SetCorner or a target attribute.
void EkLayoutCorner::Add(EkControl*) {}

int32_t EkLayoutCorner::CornerSpacing() const {
  EkControlHost* host = EkGetControlHost();
  EkStyle* style = host != nullptr ? host->GetDefaultStyle() : nullptr;
  return (style != nullptr ? style->GetMetric(0) : 0) + EkDesktopPixels(layoutSpace);
}

EkLayoutCorner::Sizes EkLayoutCorner::ComputeSizes(EkControl* owner) {
  EkSizeRecord l, t, r, b;
  left->ComputeMinimalSize(owner, l);
  top->ComputeMinimalSize(owner, t);
  right->ComputeMinimalSize(owner, r);
  bottom->ComputeMinimalSize(owner, b);
  Sizes s;
  s.lw = l.consumedX;
  s.rw = r.consumedX;
  s.th = t.consumedY;
  s.bh = b.consumedY;
  s.needWidth = std::max(t.needX, b.needX);
  s.needHeight = std::max(l.needY, r.needY);
  // Through these pointers each corner widens the two strips it lies in: corner 2 is in the left
  // and bottom strips, so a control 60 wide there raises lw from 40 to 60.
  int32_t* widths[4] = {&s.lw, &s.rw, &s.lw, &s.rw};
  int32_t* heights[4] = {&s.th, &s.th, &s.bh, &s.bh};
  for (int32_t i = 0; i < 4; ++i)
    if (EkControl* c = corners[i]) {
      *widths[i] = std::max(*widths[i], c->minimalSize.width);
      *heights[i] = std::max(*heights[i], c->minimalSize.height);
    }
  return s;
}

EkRect EkLayoutCorner::Arrange(EkControl* owner, const EkRect& r) {
  int32_t spacing = CornerSpacing();
  Sizes s = ComputeSizes(owner);
  const EkRect cornerCells[4] = {{r.left, r.top, r.left + s.lw - 1, r.top + s.th - 1},
                                 {r.right - s.rw + 1, r.top, r.right, r.top + s.th - 1},
                                 {r.left, r.bottom - s.bh + 1, r.left + s.lw - 1, r.bottom},
                                 {r.right - s.rw + 1, r.bottom - s.bh + 1, r.right, r.bottom}};
  for (int32_t i = 0; i < 4; ++i)
    if (corners[i] != nullptr) corners[i]->PlaceInCell(cornerCells[i]);
  // Each edge is shortened by the spacing at an end that meets a corner control.
  auto cut = [&](int32_t corner) { return corners[corner] != nullptr ? spacing : 0; };
  left->Arrange(owner, {r.left, r.top + s.th + cut(0), r.left + s.lw - 1, r.bottom - s.bh - cut(2)});
  top->Arrange(owner, {r.left + s.lw + cut(0), r.top, r.right - s.rw - cut(1), r.top + s.th - 1});
  right->Arrange(owner, {r.right - s.rw + 1, r.top + s.th + cut(1), r.right, r.bottom - s.bh - cut(3)});
  bottom->Arrange(owner, {r.left + s.lw + cut(2), r.bottom - s.bh + 1, r.right - s.rw - cut(3), r.bottom});
  // A gap is taken only beside a strip that exists: with left 0 and spacing 5 the rest starts at
  // 45 for lw 40, but at 0 for lw 0.
  return {r.left + s.lw + (s.lw >= 1 ? spacing : 0), r.top + s.th + (s.th >= 1 ? spacing : 0),
          r.right - s.rw - (s.rw >= 1 ? spacing : 0), r.bottom - s.bh - (s.bh >= 1 ? spacing : 0)};
}

void EkLayoutCorner::AccumulateSize(EkControl* owner, EkSizeRecord& rec, const SizeComputer&) {
  // The same spacing the arrangement puts between the edges and the rest.
  int32_t spacing = CornerSpacing();
  Sizes s = ComputeSizes(owner);
  int32_t x = s.lw + s.rw + spacing * ((s.lw >= 1 ? 1 : 0) + (s.rw >= 1 ? 1 : 0));
  int32_t y = s.th + s.bh + spacing * ((s.th >= 1 ? 1 : 0) + (s.bh >= 1 ? 1 : 0));
  rec.consumedX += x;
  rec.consumedY += y;
  // The strips cover x of the width asked for so far, so only the remainder counts, and the top
  // and bottom edges may need more. With needX 100, x 45 and needWidth 70 the result is 70.
  rec.needX = std::max(std::max(0, rec.needX - x), s.needWidth);
  rec.needY = std::max(std::max(0, rec.needY - y), s.needHeight);
  rec.trailLeft = rec.trailTop = rec.trailRight = rec.trailBottom = 0;
}

uint8_t EkLayoutCorner::GetDrivenAxes() {
  return static_cast<uint8_t>(left->GetDrivenAxes() | top->GetDrivenAxes() | right->GetDrivenAxes() |
                              bottom->GetDrivenAxes());
}
