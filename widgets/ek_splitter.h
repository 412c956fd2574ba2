// EkSplitter: a panel of cells in rows and columns separated by bars the user
// drags. Column and row sizes are weights until the splitter is arranged,
// then pixels; each keeps a minimal size taken from its cells' controls.
// Bars between columns are "vsplittersize" wide, bars between rows
// "hsplittersize" high; both are counted from the client rectangle.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_list.h"

#include <cstdint>
#include <vector>

// One column's or row's size (a weight before arrangement) and minimal size.
struct EkSplitterSize {
  double size = 100.0;
  int32_t minimal = 1;
};

// The column or row list of a splitter.
class EkSplitterSizes : public EkList<EkSplitterSize> {
 public:
  // Appends n copies of record.
  void AppendCopies(int32_t n, const EkSplitterSize& record);
};

// The cell table, rows of cells.
class EkSplitterCells {
 public:
  struct Cell {
    int32_t minimalWidth = 1;
    int32_t minimalHeight = 1;
    EkControl* control = nullptr;  // not owned
  };

  // Keeps the cells inside the new bounds; new cells are empty, 1 by 1.
  void Resize(int32_t columns, int32_t rows);
  Cell& At(int32_t column, int32_t row) { return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rowCount_; }

 private:
  std::vector<std::vector<Cell>> rows_;
  int32_t columns_ = 0;
  int32_t rowCount_ = 0;
};

class EkSplitter : public EkPanel {
 public:
  // Without background the control type is "nobackground", with one "panel".
  EkSplitter(EkControl* parent, const EkString& id, bool withBackground);

  // Cells kept where they fit; new columns and rows weigh 100 with minimal size 1.
  void SetGridSize(int32_t columns, int32_t rows);
  // Puts control (or nothing) into a cell and takes its minimal size and
  // layout ratios; a cell outside the grid throws "Index out of range.".
  void SetCellControl(int32_t column, int32_t row, EkControl* control);
  // The column bar and the row bar under a local point (-1 for none); with
  // grab the point's offsets into them are kept for a drag.
  void BarAt(int32_t x, int32_t y, bool grab, int32_t& columnBar, int32_t& rowBar);
  // Moves bar index to position (from the client edge, less the grab
  // offset): the entries on both sides keep their sum and their minima.
  static void MoveBar(int32_t position, int32_t index, int32_t barThickness, EkSplitterSizes& sizes);
  // Fits the sizes into total pixels (0 when below 1), raising entries
  // below their minimum at the cost of those above it.
  static void Normalize(EkSplitterSizes& sizes, int32_t total);

  // "arrowud" over a row bar, "arrowlr" over a column bar, "size" over both;
  // while a drag runs, after the dragged bars.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void UpdateGeometry() override;
  void Paint(EkDrawer* drawer) override;
  // Width when a visible cell control has a layout ratio x, height likewise with y.
  void GetLayoutDrivenAxes(uint8_t& bits) override;
  // A press on a bar (both at a crossing) drags it until the release.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // "background" (control type "control" or "nobackground"), "columns" and
  // "rows" (1..256 each, default 1); the children then fill the cells row by
  // row, those beyond the grid stay out of it.
  void LoadFromXml(EkXmlItem& element) override;
  // "row{i}" and "columns{i}" (controls/ek_control_state.h).
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  EkSplitterCells cells;
  EkSplitterSizes rows;
  EkSplitterSizes columns;
  int32_t draggedColumnBar = -1;
  int32_t draggedRowBar = -1;
  int32_t grabX = 0;
  int32_t grabY = 0;

 private:
  // Rows and columns take the largest minimal size of their cells plus 1.
  void UpdateCellMinima();
  int32_t ColumnBarSize();
  int32_t RowBarSize();
};
