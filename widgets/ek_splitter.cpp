// The splitter: its grid, the minima, fitting the sizes to the client area,
// the bars and their cursors, arrangement and painting.
#include "widgets/ek_splitter.h"

#include "controls/ek_control_state.h"
#include "controls/ek_help.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kVerticalBar = 2;
constexpr int32_t kHorizontalBar = 1;

// Sizes are kept as fractions and cut to whole pixels where they are used. Hit testing, placing
// and painting share this function so that a bar is found exactly where it is drawn: 100.7 counts
// as 100 in all three.
int32_t Pixels(double size) { return static_cast<int32_t>(std::trunc(size)); }

// Minima are summed in 64 bits; results are held inside 32.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The index of the bar between entries k and k + 1 that holds position p
// (bars of thickness after each entry but the last, from start), or -1;
// offset takes p's distance from the bar's start.
int32_t BarIndexAt(const EkSplitterSizes& sizes, int32_t start, int32_t thickness, int32_t p, int32_t& offset) {
  // Held in 64 bits so that adding up large sizes cannot overflow.
  int64_t edge = start;
  for (int32_t k = 0; k + 1 < sizes.Count(); ++k) {
    edge += Pixels(sizes[k].size);
    // With sizes 100 and 200, thickness 4 and start 0, the bar covers 100..103, and p = 102 gives
    // index 0 and offset 2. A thickness of 0 makes the range empty, so no bar is found; offset is
    // then left untouched.
    if (p >= edge && p <= edge + thickness - 1) {
      offset = static_cast<int32_t>(p - edge);
      return k;
    }
    edge += thickness;
  }
  return -1;
}

// Sets the sizes to sizes.Count() entries, new ones weighing 100 with minimal size 1.
void ResizeList(EkSplitterSizes& sizes, int32_t count) {
  if (sizes.Count() < count)
    sizes.AppendCopies(count - sizes.Count(), EkSplitterSize{});
  else
    sizes.Truncate(count);
}

}  // namespace

// ---- Lists and cells.

void EkSplitterSizes::AppendCopies(int32_t n, const EkSplitterSize& record) {
  if (n <= 0) return;
  const EkSplitterSize copy = record;  // record may live in this list
  this->GrowFor(Count() + n);
  for (int32_t i = 0; i < n; ++i) Add(copy);
}

// Cells inside both the old and the new grid keep their control and minima; those cut off are
// dropped from the grid without touching their controls.
void EkSplitterCells::Resize(int32_t columns, int32_t rowCount) {
  columns = std::max(columns, 0);
  rowCount = std::max(rowCount, 0);
  if (columns == columns_ && rowCount == rowCount_) return;
  rows_.resize(static_cast<size_t>(rowCount));
  for (std::vector<Cell>& row : rows_) row.resize(static_cast<size_t>(columns));
  columns_ = columns;
  rowCount_ = rowCount;
}

// ---- Splitter.

EkSplitter::EkSplitter(EkControl* parentControl, const EkString& controlId, bool withBackground)
    : EkPanel(parentControl, controlId, withBackground) {
  if (!withBackground) controlType = EkControlType::NoBackground;
  // The cells are placed by the grid; their last places say nothing about its minimum.
  SetFlag(EkControlFlag::countFreeChildren, false);
}

int32_t EkSplitter::ColumnBarSize() {
  EkStyle* s = GetStyle();
  // Without a style the bars take no room, and BarIndexAt then cannot hit one.
  return s != nullptr ? s->GetMetric(EkStdSize::VSplitterSize) : 0;
}

int32_t EkSplitter::RowBarSize() {
  EkStyle* s = GetStyle();
  return s != nullptr ? s->GetMetric(EkStdSize::HSplitterSize) : 0;
}

// Cells and both size lists change together under one lock, because the other methods index
// columns and rows with the cell grid's counts.
void EkSplitter::SetGridSize(int32_t columnCount, int32_t rowCount) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  columnCount = std::max(columnCount, 0);
  rowCount = std::max(rowCount, 0);
  cells.Resize(columnCount, rowCount);
  ResizeList(columns, columnCount);
  ResizeList(rows, rowCount);
  // A grid has one bar fewer than it has columns: with three columns bars 0 and 1 exist, so a drag
  // of bar 2 is given up.
  if (draggedColumnBar >= columnCount - 1) draggedColumnBar = -1;
  if (draggedRowBar >= rowCount - 1) draggedRowBar = -1;
  RequestLayout();
}

void EkSplitter::SetCellControl(int32_t column, int32_t row, EkControl* control) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (column < 0 || column >= cells.Columns() || row < 0 || row >= cells.Rows())
    throw EkException(EkString(), "Index out of range.", 0);
  EkSplitterCells::Cell& cell = cells.At(column, row);
  cell.control = control;
  // An emptied cell asks for one pixel; the sizes of its column and row stay as they are.
  if (control == nullptr) {
    cell.minimalWidth = cell.minimalHeight = 1;
    return;
  }
  // Brought up to date first, since the next two lines copy the result into the cell and
  // UpdateCellMinima reads that copy, not the control.
  control->UpdateMinimalSizes();
  cell.minimalWidth = control->minimalSize.width;
  cell.minimalHeight = control->minimalSize.height;
  // The ratio becomes the weight of the whole column and row, so the control set last in a column
  // decides for it. Normalize later turns weights into pixels: 100 and 300 in 800 pixels become
  // 200 and 600.
  columns[column].size = control->layoutRatio.width;
  rows[row].size = control->layoutRatio.height;
}

// A row has to hold its tallest cell and a column its widest, plus one pixel: cells needing 80 and
// 120 give 121. The sum is formed in 64 bits so that the extra pixel cannot overflow.
void EkSplitter::UpdateCellMinima() {
  for (int32_t r = 0; r < cells.Rows(); ++r) {
    int32_t tallest = 0;
    for (int32_t c = 0; c < cells.Columns(); ++c) tallest = std::max(tallest, cells.At(c, r).minimalHeight);
    rows[r].minimal = Clamp32(int64_t{tallest} + 1);
  }
  for (int32_t c = 0; c < cells.Columns(); ++c) {
    int32_t widest = 0;
    for (int32_t r = 0; r < cells.Rows(); ++r) widest = std::max(widest, cells.At(c, r).minimalWidth);
    columns[c].minimal = Clamp32(int64_t{widest} + 1);
  }
}

// Scales the entries to fill total, then moves whole pixels from entries with room to those below
// their minimum. Weights 100 and 300 in 800 become 200 and 600; with minima 250 and 100 the first
// lacks 50 and the second can spare 500, so they end at 250 and 550.
void EkSplitter::Normalize(EkSplitterSizes& sizes, int32_t total) {
  // Bars wider than the client area make total negative; it then counts as 0 and scaled entries
  // end at their floor of 1.
  const double t = total < 1 ? 0 : total;
  double sum = 0;
  // Entries below 1 are counted as 1, so the sum is above zero whenever there is an entry to
  // scale. When the sum already equals the total nothing is scaled, and sizes set by dragging stay
  // as they are.
  for (const EkSplitterSize& entry : sizes) sum += std::max(entry.size, 1.0);
  if (sum != t)
    for (EkSplitterSize& entry : sizes) entry.size = std::max(1.0, std::min(t, t * entry.size / sum));
  // Entries below their minimum are raised to it when the others can spare it.
  int64_t deficit = 0, surplus = 0;
  for (const EkSplitterSize& entry : sizes) {
    // Truncation counts whole pixels, so a shortfall of 0.6 is no deficit.
    auto k = static_cast<int64_t>(std::trunc(entry.size - entry.minimal));
    (k < 0 ? deficit : surplus) += k < 0 ? -k : k;
  }
  // When the spare pixels cannot cover the whole shortfall, the proportional sizes stay and no
  // entry is raised.
  if (deficit < 1 || surplus < deficit) return;
  for (EkSplitterSize& entry : sizes)
    if (std::trunc(entry.size - entry.minimal) < 0) entry.size = entry.minimal;
  for (EkSplitterSize& entry : sizes) {
    if (deficit == 0) break;
    auto k = static_cast<int64_t>(std::trunc(entry.size - entry.minimal));
    if (k <= 0) continue;
    // Entries pay in list order, not in proportion: for a deficit of 50 and spare room of 30 and
    // 200, the first gives 30 and the second 20.
    int64_t give = std::min(k, deficit);
    entry.size -= static_cast<double>(give);
    deficit -= give;
  }
}

// Moves one bar by trading pixels between its two neighbours, leaving the other entries alone.
// Position is the bar's start measured from the first entry. With sizes 100, 200, 300 and
// thickness 4, moving bar 1 to 250 leaves 250 - 104 = 146 for the second entry and 500 - 146 = 354
// for the third.
void EkSplitter::MoveBar(int32_t position, int32_t index, int32_t barThickness, EkSplitterSizes& sizes) {
  if (index < 0 || index + 1 >= sizes.Count()) return;
  double a = position;
  for (int32_t j = 0; j < index; ++j) a = std::trunc(a - (barThickness + sizes[j].size));
  EkSplitterSize& first = sizes[index];
  EkSplitterSize& second = sizes[index + 1];
  const double pair = std::trunc(first.size + second.size);
  // The order of max and min lets the first entry's minimum win when both do not fit: a pair of 80
  // with two minima of 50 gives 50 and 30.
  first.size = std::max(static_cast<double>(first.minimal), std::min(pair - second.minimal, a));
  second.size = pair - first.size;
}

// Both results can be set at once, where a column bar crosses a row bar.
void EkSplitter::BarAt(int32_t x, int32_t y, bool grab, int32_t& columnBar, int32_t& rowBar) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  columnBar = rowBar = -1;
  if (!clientRect.Contains(x, y)) return;
  int32_t offsetX = 0, offsetY = 0;
  columnBar = BarIndexAt(columns, clientRect.left, ColumnBarSize(), x, offsetX);
  rowBar = BarIndexAt(rows, clientRect.top, RowBarSize(), y, offsetY);
  // The grab offsets are members written under a shared lock here, so a caller passing true should
  // hold the lock exclusively, as the press handler does.
  if (!grab) return;
  if (columnBar >= 0) grabX = offsetX;
  if (rowBar >= 0) grabY = offsetY;
}

int32_t EkSplitter::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  int32_t columnBar = draggedColumnBar, rowBar = draggedRowBar;
  // During a drag the dragged bars decide the cursor, so it stays the same when a minimum stops
  // the bar and the pointer runs ahead of it.
  if (columnBar < 0 && rowBar < 0) BarAt(x, y, false, columnBar, rowBar);
  if (columnBar >= 0 && rowBar >= 0) return EkStdCursor::Size;
  if (rowBar >= 0) return EkStdCursor::ArrowUD;
  if (columnBar >= 0) return EkStdCursor::ArrowLR;
  return EkPanel::HitTest(x, y, cursor);
}

void EkSplitter::GetContentMinimalSize(int32_t& width, int32_t& height) {
  // Exclusive although this is a query, because UpdateCellMinima writes the minima into the lists.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  UpdateCellMinima();
  auto total = [](const EkSplitterSizes& sizes, int32_t bar) {
    // The max keeps an empty grid from counting minus one bar. Two columns with minima 101 and 151
    // and a bar of 4 need 256.
    int64_t sum = int64_t{bar} * std::max(sizes.Count() - 1, 0);
    for (const EkSplitterSize& entry : sizes) sum += entry.minimal;
    return Clamp32(sum);
  };
  width = total(columns, ColumnBarSize());
  height = total(rows, RowBarSize());
}

void EkSplitter::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkPanel::UpdateGeometry();
  // Normalize works against these minima, so they are refreshed before it, and the base call comes
  // earlier still because it provides the client rectangle.
  UpdateCellMinima();
  const int32_t columnBar = ColumnBarSize(), rowBar = RowBarSize();
  // What is shared out is the client length without the bars. Since pixels are cut down
  // afterwards, a little can stay unused at the end: three equal columns in 100 pixels take 33
  // each and leave one.
  Normalize(columns, clientRect.right - clientRect.left + 1 - columnBar * std::max(columns.Count() - 1, 0));
  Normalize(rows, clientRect.bottom - clientRect.top + 1 - rowBar * std::max(rows.Count() - 1, 0));
  int32_t top = clientRect.top;
  for (int32_t r = 0; r < cells.Rows(); ++r) {
    const int32_t height = Pixels(rows[r].size);
    int32_t left = clientRect.left;
    for (int32_t c = 0; c < cells.Columns(); ++c) {
      const int32_t width = Pixels(columns[c].size);
      // An empty cell places nothing but still takes its width, so the cells after it stay in
      // their columns.
      if (EkControl* control = cells.At(c, r).control)
        control->PlaceInCell({left, top, left + width - 1, top + height - 1});
      left += width + columnBar;
    }
    top += height + rowBar;
  }
}

// Walks the sizes with the same steps as UpdateGeometry, so the bars fall into the gaps left
// between the cells. Row bars are drawn second and therefore lie over the column bars where they
// cross.
void EkSplitter::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkStyle* style = GetStyle();
  if (style == nullptr) return;
  const int32_t columnBar = ColumnBarSize(), rowBar = RowBarSize();
  int32_t x = clientRect.left;
  for (int32_t k = 0; k + 1 < columns.Count(); ++k) {
    x += Pixels(columns[k].size);
    style->DrawSplitterBar(this, drawer, x, clientRect.top, x + columnBar - 1, clientRect.bottom, kVerticalBar,
                           k == draggedColumnBar);
    x += columnBar;
  }
  int32_t y = clientRect.top;
  for (int32_t k = 0; k + 1 < rows.Count(); ++k) {
    y += Pixels(rows[k].size);
    style->DrawSplitterBar(this, drawer, clientRect.left, y, clientRect.right, y + rowBar - 1, kHorizontalBar,
                           k == draggedRowBar);
    y += rowBar;
  }
}

// One visible control with a positive ratio is enough to mark an axis, bit 1 for the width and bit
// 2 for the height; empty cells and hidden controls have no say.
void EkSplitter::GetLayoutDrivenAxes(uint8_t& bits) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bits = 0;
  for (int32_t r = 0; r < cells.Rows(); ++r)
    for (int32_t c = 0; c < cells.Columns(); ++c) {
      EkControl* control = cells.At(c, r).control;
      if (control == nullptr || !control->GetFlag(EkControlFlag::visible)) continue;
      if (control->layoutRatio.width > 0) bits |= 1;
      if (control->layoutRatio.height > 0) bits |= 2;
    }
}

// ---- Input, XML, state and help.

int32_t EkSplitter::OnEvent(const EkSystemEvent& event) {
  const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
  switch (event.type) {
    case EkSystemEvent::LeftDown: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      int32_t columnBar = -1, rowBar = -1;
      BarAt(x, y, true, columnBar, rowBar);
      // A press on a crossing starts both drags. A press beside the bars changes nothing but is
      // consumed all the same.
      if (columnBar >= 0 || rowBar >= 0) {
        draggedColumnBar = columnBar;
        draggedRowBar = rowBar;
        Invalidate();
      }
      return 1;
    }
    case EkSystemEvent::LeftUp: {
      {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        draggedColumnBar = draggedRowBar = -1;
        Invalidate();
      }
      // Consumed here, so the press mark and the capture end here too.
      HandleClickRelease(event);
      return 1;
    }
    case EkSystemEvent::MouseMove: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      // Moves without a pressed button or a grabbed bar are consumed here and change no size.
      if (!GetFlag(EkControlFlag::leftPressed) || (draggedColumnBar < 0 && draggedRowBar < 0)) return 1;
      // Subtracting the grab offset turns the pointer into the bar's start, so the bar does not
      // jump on the first move: a bar at 100 grabbed at 102 and pulled to 132 goes to 130.
      if (draggedColumnBar >= 0) MoveBar(x - clientRect.left - grabX, draggedColumnBar, ColumnBarSize(), columns);
      if (draggedRowBar >= 0) MoveBar(y - clientRect.top - grabY, draggedRowBar, RowBarSize(), rows);
      // MoveBar changes sizes alone; the cells follow when UpdateGeometry runs.
      RequestLayout();
      return 1;
    }
    default: return EkPanel::OnEvent(event);
  }
}

void EkSplitter::LoadFromXml(EkXmlItem& element) {
  EkPanel::LoadFromXml(element);
  // A grid without size attributes is one by one.
  int32_t background = 0, columnCount = 1, rowCount = 1;
  if (element.HasAttribute("background")) {
    EkReadIntAttribute(element, "background", INT32_MIN, INT32_MAX, background);
    SetControlType(background != 0 ? EkControlType::Control : EkControlType::NoBackground);
  }
  // Every cell is allocated at once: the grid is kept to 256 by 256.
  EkReadIntAttribute(element, "columns", 1, 256, columnCount);
  EkReadIntAttribute(element, "rows", 1, 256, rowCount);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  SetGridSize(columnCount, rowCount);
  // Children fill the grid row by row: with three columns, child 4 goes to column 1 of row 1.
  // Children beyond the last cell get no cell, and missing ones leave cells as they were.
  const int32_t placed = std::min(children.Count(), columnCount * rowCount);
  for (int32_t i = 0; i < placed; ++i) SetCellControl(i % columnCount, i / columnCount, children[i]);
}

namespace {

std::vector<double> SizesOf(const EkSplitterSizes& sizes) {
  std::vector<double> out;
  for (const EkSplitterSize& entry : sizes) out.push_back(entry.size);
  return out;
}

void SetSizes(EkSplitterSizes& sizes, const std::vector<double>& from) {
  // The vector must have at least as many entries as the list, which holds for both callers as
  // they build it with SizesOf.
  for (int32_t i = 0; i < sizes.Count(); ++i) sizes[i].size = from[static_cast<size_t>(i)];
}

}  // namespace

bool EkSplitter::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkPanel::SaveState(item);
  const std::vector<double> rowSizes = SizesOf(rows), columnSizes = SizesOf(columns);
  EkSaveSplitState(item, rowSizes.data(), rows.Count(), columnSizes.data(), columns.Count());
  return true;
}

void EkSplitter::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkPanel::LoadState(item);
  // The arrays start out with the current sizes, so an entry the load does not write keeps its
  // size.
  std::vector<double> rowSizes = SizesOf(rows), columnSizes = SizesOf(columns);
  EkLoadSplitState(item, rowSizes.data(), rows.Count(), columnSizes.data(), columns.Count());
  SetSizes(rows, rowSizes);
  SetSizes(columns, columnSizes);
  // Loaded sizes need not match the present client area; the next layout scales them to it through
  // Normalize.
  RequestLayout();
}

void EkSplitter::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkPanel::StoreHelpInfo(item);
  EkStoreSplitterHelp(item);
}
