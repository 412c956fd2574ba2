/*
 * Shows a stack of graphs on a zoomable plot with grid, labels and two zoomers. UpdateGeometry
 * derives the plot rectangle from the client area and the label sizes. The visible part is kept as
 * fractions of the full range, xStart..xEnd and yStart..yEnd, and labels, pixel conversion and
 * gestures map through it. The vertical fractions are a flipped copy of zoomerY's view, so
 * UpdateVerticalRange has to follow a change of that zoomer. Input goes first to the view's own
 * gestures, then to the graphs, then to wheel and keys, and last to the base control.
 */
#include "editors/ek_graph_editor.h"

#include "controls/ek_help.h"
#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "editors/ek_graph.h"
#include "platform/ek_font.h"
#include "platform/ek_text_layout.h"
#include "raster/ek_drawer.h"
#include "raster/ek_drawer_contrast.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_zoomer.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Ev = EkSystemEvent;

namespace {

constexpr int32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;
constexpr int32_t kCursorCross = 2, kCursorMove = 9;
constexpr int32_t kWheelStep = 120;
constexpr int32_t kLabelProbes = 10;  // values measured for the widest axis label

EkColor WithAlpha(EkColor c, int32_t alpha) {
  c.a = static_cast<uint8_t>(alpha);
  return c;
}

// Scales an alpha by factor / 256; the + 1 lets 255 reach the factor itself, so 255 with 150 gives
// 150.
int32_t Scaled(int32_t a, int32_t factor) { return ((a + 1) * factor) >> 8; }

// Halves go towards plus infinity, also below zero: 2.5 gives 3 and -2.5 gives -2, where
// std::lround would give -3.
int32_t RoundHalfUp(double v) {
  double f = std::floor(v);
  return static_cast<int32_t>(v - f >= 0.5 ? f + 1 : f);
}

bool IsArrowKey(int32_t key) { return key >= kKeyLeft && key <= kKeyDown; }

// The list position is the storage key, so saved state is loaded into whichever graph holds that
// position at the time.
EkString GraphItemName(int32_t index) { return EkFormat("graph{0}", index); }

// The label intervals along an axis of the given length: length / spacing,
// fewer while two neighbouring labels would come closer than kLabelGap. The
// end labels lie flush with the axis ends, the inner ones centred on their
// places; extent(k, n) is label k's size along the axis.
constexpr int32_t kLabelGap = 4;

template <class Extent>
int32_t LabelIntervals(int32_t length, int32_t spacing, Extent&& extent) {
  // Asks for the extents in rising k and stops at the first clash. With length 100 and labels 30
  // wide, n = 2 puts the middle label at 35..65 and the last at 70, which fits. At 32 wide the
  // middle one starts at 34, short of the needed 36, and n drops to 1.
  auto fits = [&](int32_t n) {
    int32_t end = extent(0, n);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t e = extent(k, n);
      const int32_t start = k == n ? length - e : k * length / n - e / 2;
      if (start < end + kLabelGap) return false;
      end = start + e;
    }
    return true;
  };
  // Counts of 0 and 1 are returned untested, 0 when the length is below the spacing, so a caller
  // must not divide by the result unguarded.
  int32_t n = length / spacing;
  while (n > 1 && !fits(n)) --n;
  return n;
}

}  // namespace

EkGraphEditor::EkGraphEditor(EkControl* parentArg, const EkString& name)
    : EkControl(parentArg, name), invalidator(this) {
  auto* corner = new EkLayoutCorner(this);
  zoomerX = new EkZoomer(this, "ZoomerX", EkScrollBar::Horizontal, 0.0, 1.0, 1e-8, EkZoomButtons::All);
  corner->bottom->Add(zoomerX);
  zoomerY = new EkZoomer(this, "ZoomerY", EkScrollBar::Vertical, 0.0, 1.0, 1e-8, EkZoomButtons::All);
  corner->right->Add(zoomerY);
  // The horizontal window is bound straight to xStart and xEnd. The vertical one is not, because
  // its zoomer counts from the top while values grow upwards; UpdateVerticalRange converts it.
  zoomerX->BindView(&xStart, &xEnd);
  zoomerX->UpdateZoom(false);
  zoomerX->OnChanged.Connect(this, &EkGraphEditor::OnZoomerChanged);
  zoomerY->OnChanged.Connect(this, &EkGraphEditor::OnZoomerChanged);
}

EkGraphEditor::~EkGraphEditor() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  graphs.Clear();
}

void EkGraphEditor::OnZoomerChanged(EkOnNotifyParams&) { UpdateVerticalRange(); }

void EkGraphEditor::AddGraph(EkGraph* graph, bool adoptRange) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    graphs.Add(graph);
    // Counted after the Add, so only a graph that is alone in the list can set the editor's range;
    // later ones are drawn in the range already there.
    if (adoptRange && graphs.Count() == 1) graph->GetRange(&xmin, &xmax, &ymin, &ymax);
    if ((graph->flags & EkGraph::kOverlay) != 0 && graph->overlayPainter == nullptr)
      graph->overlayPainter = new EkGraph::EkOverlayPainter(this, "", graph);
  }
  Invalidate();
}

EkRect EkGraphEditor::GetMargins() const {
  EkRect m{HasOption(kYLabels) ? 41 : 5, 5, HasOption(kRightLabels) ? 41 : 5, HasOption(kXLabels) ? 17 : 5};
  if (!HasOption(kYLabels | kRightLabels | kXLabels)) return m;
  // Room for the widest label whole: the side columns hold it with their
  // 4 px gap and 2 px to spare, the top keeps the first label off the edge.
  auto* self = const_cast<EkGraphEditor*>(this);
  EkMeasuringDrawer measuring(self);
  EkFont* font = measuring.Get() != nullptr ? measuring.Get()->GetFont(EkStdFont::Small) : nullptr;
  if (font == nullptr) return m;
  // Samples 11 evenly spaced values of the full range, not of the zoomed part, so zooming alone
  // does not change the margins and move the plot.
  auto widest = [&](EkGraphValueText format, double lo, double hi) {
    int32_t w = 0;
    for (int32_t k = 0; k <= kLabelProbes; ++k)
      w = std::max(w, font->GetTextExtent(format(self, lo + (hi - lo) * k / kLabelProbes)).width);
    return w;
  };
  const int32_t height = font->GetTextExtent(EkString("0%")).height;
  if (HasOption(kYLabels)) m.left = std::max(m.left, widest(yValueText, ymin, ymax) + 6);
  if (HasOption(kRightLabels)) m.right = std::max(m.right, widest(secondaryValueText, y2min, y2max) + 6);
  // Half a label may stick out above the plot: a height of 13 asks for 6 + 3 = 9 pixels instead of
  // the plain 5.
  if (HasOption(kYLabels | kRightLabels)) m.top = std::max(m.top, height / 2 + 3);
  if (HasOption(kXLabels)) m.bottom = std::max(m.bottom, height + 4);
  return m;
}

void EkGraphEditor::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkRect m = GetMargins();
  width = xLabelSpacing + m.left + m.right;
  height = m.top + m.bottom + 30;
}

void EkGraphEditor::GetContentSize(int32_t& width, int32_t& height) {
  EkRect m = GetMargins();
  width = xLabelSpacing + m.left + m.right + 96;
  height = m.top + m.bottom + 126;
}

void EkGraphEditor::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Before the layout runs, so a hidden zoomer takes no room.
  zoomerX->SetFlag(EkControlFlag::visible, HasOption(kXZoomable));
  zoomerY->SetFlag(EkControlFlag::visible, HasOption(kYZoomable));
  EkControl::UpdateGeometry();
  const EkRect& c = clientRect;
  EkRect m = GetMargins();
  plotRect = {c.left + m.left, c.top + m.top, c.right - m.right, c.bottom - m.bottom};
  graphArea = {plotRect.left - 1, plotRect.top - 1, plotRect.right + 1, plotRect.bottom + 1};
  pointArea = {plotRect.left - 2, c.top, c.right, plotRect.bottom + 2};
  for (EkGraph* graph : graphs) {
    graph->UpdateTransform(this);
    if ((graph->flags & EkGraph::kOverlay) != 0 && graph->overlayPainter != nullptr) {
      graph->overlayPainter->SetStoredPosition({pointArea.left, pointArea.top});
      // Rectangles here include their last pixel, hence the + 1: edges 10 and 19 make a width of
      // 10.
      graph->overlayPainter->SetSize(pointArea.right - pointArea.left + 1, pointArea.bottom - pointArea.top + 1);
    }
  }
}

// ---- Paint.

void EkGraphEditor::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkRect& p = plotRect;
  if (p.right < p.left || p.bottom < p.top) return;
  EkColor shape;
  GetStyleColor(shape, EkStdColor::Shape);
  const EkColor label = WithAlpha(shape, Scaled(shape.a, 150));
  EkColor inverted{static_cast<uint8_t>(255 - shape.b), static_cast<uint8_t>(255 - shape.g),
                   static_cast<uint8_t>(255 - shape.r), 0};
  const EkColor major = WithAlpha(inverted, Scaled(shape.a, 80));
  const EkColor minor = WithAlpha(inverted, Scaled(shape.a, 25));
  EkFont* font = drawer->GetFont(EkStdFont::Small);
  const int32_t op = EkColorOp::Alphablend;
  const EkRect& c = clientRect;

  if (HasOption(kAxisLines)) {
    drawer->MoveTo(p.left, p.top);
    drawer->LineTo(p.left, p.bottom, label, op);
    drawer->MoveTo(p.left, p.bottom);
    drawer->LineTo(p.right, p.bottom, label, op);
  }
  // Both grids start empty in each paint, and reopening them lets Snap add the end points again
  // when it is next used on a filled grid.
  xGrid.Clear();
  yGrid.Clear();
  xGridClosed = yGridClosed = false;

  auto text = [&](const EkRect& r, const EkString& s, int32_t align) {
    drawer->AlignedTextOut(font, r.left, r.top, r.right, r.bottom, s, align | EkTextSingleLine, label, op);
  };
  // Grid lines: every subdivisions-th is major.
  auto gridColor = [&](int32_t& counter, int32_t subdivisions) {
    // The counter starts at 1. With 4 subdivisions it runs 1, 2, 3, 4, the fourth line is major,
    // and it starts over at 1.
    bool isMajor = counter == subdivisions;
    counter = isMajor ? 1 : counter + 1;
    return isMajor ? major : minor;
  };

  const int32_t W = p.right - p.left + 1;
  // The visible part in axis units: a range of 0..200 with a window of 0.25..0.5 shows 50..100.
  const double x0 = xmin + (xmax - xmin) * xStart, x1 = xmin + (xmax - xmin) * xEnd;
  int32_t xIntervals = W / xLabelSpacing;
  // The texts measured for the intervals tried last; whole when that count
  // was taken.
  std::vector<EkString> xTexts;
  if (HasOption(kXLabels) && font != nullptr)
    xIntervals = LabelIntervals(W, xLabelSpacing, [&](int32_t k, int32_t n) {
      // LabelIntervals asks for k = 0 first for each count it tries, so this starts a fresh set of
      // n + 1 texts.
      if (k == 0) xTexts.assign(static_cast<size_t>(n) + 1, EkString());
      xTexts[static_cast<size_t>(k)] = XValueText(x0 + (x1 - x0) * k / n);
      return font->GetTextExtent(xTexts[static_cast<size_t>(k)]).width;
    });
  if (HasOption(kXLabels)) {
    const int32_t n = xIntervals;
    // False when the count came down to 1 or 0 without being tested: the texts then belong to
    // another count, or there are none, and are formatted anew.
    const bool measured = xTexts.size() == static_cast<size_t>(n) + 1;
    auto xText = [&](int32_t k) {
      if (measured) return xTexts[static_cast<size_t>(k)];
      return XValueText(k == 0 ? x0 : k == n ? x1 : x0 + (x1 - x0) * k / n);
    };
    EkRect row{p.left, p.bottom + 1, p.right, c.bottom};
    text(row, xText(0), EkTextCenterVertically);
    // With no intervals n is 0 and xText(n) would give the left label, so x1 is formatted
    // directly.
    text(row, measured ? xText(n) : XValueText(x1), EkTextRight | EkTextCenterVertically);
    for (int32_t k = 1; k < n; ++k) {
      int32_t px = p.left + (k * W) / n;
      text({px - xLabelSpacing, p.bottom + 1, px + xLabelSpacing, c.bottom}, xText(k),
           EkTextCenter | EkTextCenterVertically);
    }
  }
  {
    // Label spacing wider along x than along y gets extra grid steps. Spacings of 100 and 40 give
    // s = 2, so 4 intervals of 5 subdivisions make 40 cells and 39 lines. The plot's own edges get
    // no line, and 0 intervals draw nothing.
    int32_t s = std::max(1, xLabelSpacing / yLabelSpacing);
    int32_t total = xIntervals * s * xGridSubdivisions;
    int32_t counter = 1;
    for (int32_t j = 1; j < total; ++j) {
      int32_t px = p.left + (j * W) / total;
      drawer->FillRectangle(px, p.top, px, p.bottom, gridColor(counter, xGridSubdivisions), op);
    }
  }
  const int32_t H = p.bottom - p.top + 1;
  int32_t yIntervals = H / yLabelSpacing;
  if (HasOption(kYLabels | kRightLabels) && font != nullptr) {
    const int32_t lineHeight = font->GetTextExtent(EkString("0%")).height;
    yIntervals = LabelIntervals(H, yLabelSpacing, [&](int32_t, int32_t) { return lineHeight; });
  }
  // lo goes to the bottom and hi to the top even when there are no intervals. The inner labels
  // climb from the bottom, centred in boxes that reach 10 pixels up and down.
  auto sideLabels = [&](int32_t left, int32_t right, double lo, double hi, EkGraphValueText format, uint8_t side) {
    EkRect column{left, p.top, right, p.bottom};
    text(column, format(this, lo), side | EkTextBottom);
    text(column, format(this, hi), side);
    const int32_t n = yIntervals;
    for (int32_t k = 1; k < n; ++k) {
      int32_t py = p.bottom - (k * H) / n;
      text({left, py - 10, right, py + 10}, format(this, lo + (hi - lo) * k / n), side | EkTextCenterVertically);
    }
  };
  if (HasOption(kYLabels))
    sideLabels(c.left, p.left - 4, ymin + (ymax - ymin) * yStart, ymin + (ymax - ymin) * yEnd, yValueText, EkTextRight);
  {
    int32_t s = std::max(1, yLabelSpacing / xLabelSpacing);
    int32_t total = yIntervals * s * yGridSubdivisions;
    int32_t counter = 1;
    for (int32_t j = 1; j < total; ++j) {
      int32_t py = p.bottom - (j * H) / total;
      drawer->FillRectangle(p.left, py, p.right, py, gridColor(counter, yGridSubdivisions), op);
    }
  }
  // The second range shares the vertical window, so both label columns follow the same zoom.
  if (HasOption(kRightLabels))
    sideLabels(p.right + 4, c.right, y2min + (y2max - y2min) * yStart, y2min + (y2max - y2min) * yEnd,
               secondaryValueText, 0);

  // Cleared before the graphs paint, so text found after the two passes was put there meanwhile;
  // it takes precedence over the pointer value.
  infoText = EkString();
  bool anyOnTop = false;
  // Painted from the last to the first, so within a pass graph 0 ends up on top. Input and cursor
  // queries walk the list forwards and so ask the upper graph first.
  for (int32_t i = graphs.Count() - 1; i >= 0; --i) {
    EkGraph* graph = graphs[i];
    anyOnTop = anyOnTop || (graph->flags & EkGraph::kOnTop) != 0;
    // The mask tests three bits at once: visible must be set, overlay and on-top clear. Overlay
    // graphs are left to their own child control.
    if ((graph->flags & (EkGraph::kVisible | EkGraph::kOverlay | EkGraph::kOnTop)) == EkGraph::kVisible)
      graph->Paint(this, drawer);
  }
  if (anyOnTop) {
    for (int32_t i = graphs.Count() - 1; i >= 0; --i) {
      EkGraph* graph = graphs[i];
      if ((graph->flags & (EkGraph::kVisible | EkGraph::kOverlay | EkGraph::kOnTop)) ==
          (EkGraph::kVisible | EkGraph::kOnTop))
        graph->Paint(this, drawer);
    }
  }

  if (!infoText.IsEmpty()) {
    DrawInfoText(drawer, infoText, infoColor);
  } else if (HasOption(kPointerValue)) {
    EkPoint at = GetCursorPositionLocal();
    if (p.Contains(at.x, at.y)) {
      double u = xStart + (xEnd - xStart) * (at.x - p.left) / (p.right - p.left);
      double v = yStart + (yEnd - yStart) * (p.bottom - at.y) / (p.bottom - p.top);
      double point[2] = {xmin + (xmax - xmin) * u, ymin + (ymax - ymin) * v};
      DrawInfoText(drawer, IndexText(point), drawer->GetColor(EkStdColor::Shape));
    }
  }

  if (HasOption(kZoomRectangle)) {
    // The inverse of PixelToValueX. The corners are kept as fractions of the range, so the
    // rectangle stays with the content rather than the pixels if the view changes.
    auto px = [&](double u) { return RoundHalfUp(p.left + (u - xStart) * (p.right - p.left) / (xEnd - xStart)); };
    auto py = [&](double v) { return RoundHalfUp(p.bottom - (v - yStart) * (p.bottom - p.top) / (yEnd - yStart)); };
    EkGraph::FillRectWithBorder(drawer, px(gestureStartX), py(gestureStartY), px(gestureEndX), py(gestureEndY),
                                EkStdColor::Blue);
  }
}

void EkGraphEditor::DrawInfoText(EkDrawer* drawer, const EkString& text, EkColor color) {
  EkPoint at = GetCursorPositionLocal();
  EkFont* font = GetStyleFont();
  EkSize extent = font != nullptr ? font->GetTextExtent(text) : EkSize{};
  EkRect box = PlaceInfoBox(at, {extent.width + 4, extent.height + 4});
  // Alpha 0 stands for no colour given: the inverse of the shape colour is used, with the shape's
  // own alpha.
  if (color.a == 0) {
    EkColor shape = drawer->GetColor(EkStdColor::Shape);
    color = {static_cast<uint8_t>(255 - shape.b), static_cast<uint8_t>(255 - shape.g),
             static_cast<uint8_t>(255 - shape.r), shape.a};
  }
  // The background is the grey brightness of the inverted text colour. The weights add up to
  // 65535, so white text gives 0 and black text 254.
  auto g = static_cast<uint8_t>(((255 - color.r) * 19595 + (255 - color.g) * 38469 + (255 - color.b) * 7471) >> 16);
  EkColor background{g, g, g, color.a};
  const int32_t op = EkColorOp::Alphablend;
  drawer->Rectangle(box.left, box.top, box.right, box.bottom, background, op);
  drawer->FillRectangle(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1,
                        WithAlpha(background, Scaled(background.a, 100)), op);
  // The box lets the graph show through: the text takes a colour that reads on it.
  const EkRect inside{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
  EkDrawReadableText(drawer, inside, color, [&](EkColor readable) {
    drawer->AlignedTextOut(font, inside.left, inside.top, inside.right, inside.bottom, text, 0, readable, op);
  });
}

EkRect EkGraphEditor::PlaceInfoBox(EkPoint p, EkSize size) const {
  const int32_t w = size.width, h = size.height;
  EkRect box;
  box.top = p.y - h / 2;
  if (box.top <= plotRect.top) box.top = plotRect.top + 1;
  box.bottom = box.top + h - 1;
  if (box.bottom >= plotRect.bottom) {
    box.bottom = plotRect.bottom - 1;
    box.top = plotRect.bottom - h - 2;
    // A box taller than the plot is shortened here: its bottom is already fixed one pixel inside
    // the plot, and now its top is too.
    if (box.top <= plotRect.top) box.top = plotRect.top + 1;
  }
  box.left = std::max(p.x, plotRect.left) + 20;
  box.right = box.left + w - 1;
  // A box that would reach the right edge flips to the left of the pointer. With the edge at 300,
  // the pointer at 280 and w = 60, it moves from 300..359 to 199..260.
  if (box.right >= plotRect.right) {
    box.right = std::min(p.x, plotRect.right) - 20;
    box.left = box.right - w - 1;
  }
  return box;
}

// ---- Conversions and zoom.

double EkGraphEditor::PixelToValueX(int32_t px) const {
  // Gives a fraction of the whole range, not an axis value: with a plot of 100..300 and a window
  // of 0.5..1, pixel 200 gives 0.75. Nothing is clamped, and the plot must be wider than one
  // pixel.
  return xStart + (xEnd - xStart) * (px - plotRect.left) / (plotRect.right - plotRect.left);
}

double EkGraphEditor::PixelToValueY(int32_t py) const {
  return yStart + (yEnd - yStart) * (plotRect.bottom - py) / (plotRect.bottom - plotRect.top);
}

void EkGraphEditor::UpdateVerticalRange() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // viewStart is measured from the top: 0.1 with a size of 0.3 gives the window 0.6..0.9.
    yStart = 1.0 - zoomerY->viewSize - zoomerY->viewStart;
    yEnd = 1.0 - zoomerY->viewStart;
  }
  Refresh();
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  for (EkGraph* graph : graphs) graph->UpdateTransform(this);
}

void EkGraphEditor::ZoomAt(int32_t px, int32_t py, bool in) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    if (HasOption(kXZoomable)) {
      // The anchor is worked out before the zoom, which changes the window it is computed from.
      double x = PixelToValueX(px);
      in ? zoomerX->ZoomInAt(x, false) : zoomerX->ZoomOutAt(x, false);
    }
    if (HasOption(kYZoomable)) {
      double y = 1.0 - PixelToValueY(py);
      in ? zoomerY->ZoomInAt(y, false) : zoomerY->ZoomOutAt(y, false);
    }
  }
  UpdateVerticalRange();
}

void EkGraphEditor::ZoomInAt(int32_t px, int32_t py) { ZoomAt(px, py, true); }
void EkGraphEditor::ZoomOutAt(int32_t px, int32_t py) { ZoomAt(px, py, false); }

// ---- Input.

int32_t EkGraphEditor::OnEvent(const EkSystemEvent& event) {
  const int32_t result = HandleEvent(event);
  // A release this editor or a graph took still ends the press and the
  // capture, or the next click elsewhere would come here.
  if (result != 0 && (event.type == Ev::LeftUp || event.type == Ev::RightUp || event.type == Ev::MiddleUp)) {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    SetFlag(event.type == Ev::LeftUp    ? EkControlFlag::leftPressed
            : event.type == Ev::RightUp ? EkControlFlag::rightPressed
                                        : EkControlFlag::middlePressed,
            false);
    ReleaseMouseInParents();
  }
  return result;
}

int32_t EkGraphEditor::HandleEvent(const EkSystemEvent& event) {
  const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
  const bool alt = (event.modifiers & Ev::AltKey) != 0;
  // The view's own gestures come before the graphs and need both axes zoomable. Without Alt a
  // press falls through to the graphs.
  if (HasOption(kXZoomable) && HasOption(kYZoomable)) {
    switch (event.type) {
      case Ev::LeftDown:
        if (alt && plotRect.Contains(x, y)) {
          gestureStartX = gestureEndX = PixelToValueX(x);
          gestureStartY = gestureEndY = PixelToValueY(y);
          SetOption((event.modifiers & Ev::CtrlKey) != 0 ? kPanning : kZoomRectangle, true);
          Invalidate();
          return 1;
        }
        break;
      case Ev::LeftDoubleClick:
      case Ev::RightDoubleClick:
        // Left zooms out and right zooms in. The event is not consumed here and goes on to the
        // graphs.
        if (alt && plotRect.Contains(x, y)) ZoomAt(x, y, event.type == Ev::RightDoubleClick);
        break;
      case Ev::MouseMove:
        if (HasOption(kPointerValue)) Invalidate();
        if (HasOption(kPanning)) {
          double vx = PixelToValueX(x), vy = PixelToValueY(y);
          // Shifts the window so that the grabbed point comes back under the pointer: grabbed at
          // 0.5 and now over 0.6, a start of 0.4 becomes 0.3. The vertical sign is reversed
          // because that zoomer counts from the top.
          zoomerX->SetPosition(zoomerX->viewStart + gestureStartX - vx, false);
          zoomerY->SetPosition(vy + zoomerY->viewStart - gestureStartY, false);
          UpdateVerticalRange();
          // The window has moved, so the same pixel now means another value; the next move is
          // measured from what lies under the pointer now.
          gestureStartX = PixelToValueX(x);
          gestureStartY = PixelToValueY(y);
          return 1;
        }
        if (HasOption(kZoomRectangle)) {
          gestureEndX = PixelToValueX(x);
          gestureEndY = PixelToValueY(y);
          Invalidate();
          return 1;
        }
        break;
      case Ev::LeftUp: {
        SetOption(kPanning, false);
        if (!HasOption(kZoomRectangle)) break;
        SetOption(kZoomRectangle, false);
        Invalidate();
        double x0 = std::min(gestureStartX, gestureEndX), x1 = std::max(gestureStartX, gestureEndX);
        double y0 = std::min(gestureStartY, gestureEndY), y1 = std::max(gestureStartY, gestureEndY);
        // A press without a drag leaves an empty rectangle. The release is still consumed, but no
        // zoom to size 0 is asked for.
        if (x1 - x0 < 1e-50 || y1 - y0 < 1e-50) return 1;
        // Size comes first, since a full-size view leaves no room to start elsewhere. A rectangle
        // from 0.2 to 0.5 in height sets size 0.3 and start 1 - 0.5, which UpdateVerticalRange
        // turns back into 0.2..0.5.
        zoomerX->SetVisibleSize(x1 - x0, false);
        zoomerX->SetPosition(x0, false);
        zoomerY->SetVisibleSize(y1 - y0, false);
        zoomerY->SetPosition(1.0 - y1, false);
        UpdateVerticalRange();
        return 1;
      }
      default: break;
    }
  }

  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    if (plotRect.right >= plotRect.left && plotRect.bottom >= plotRect.top) {
      for (EkGraph* graph : graphs) {
        if (!graph->HasFlags(EkGraph::kInteractive | EkGraph::kVisible)) continue;
        if (int32_t result = graph->OnMouse(this, event); result != 0) {
          // A mouse event that a graph took still reaches the base control, whose result is
          // ignored; keyboard events stop at the graph.
          if (event.type != Ev::KeyDown && event.type != Ev::KeyUp && event.type != Ev::Character)
            EkControl::OnEvent(event);
          return result;
        }
      }
    }
  }

  switch (event.type) {
    case Ev::MouseWheel: {
      // Whole notches only, so a high-resolution wheel zooms once per 120
      // in the direction it turns.
      wheelRemainder += event.wheelDelta;
      // Division truncates towards zero: three deltas of 50 give one step and leave 30, and -150
      // gives one step back and leaves -30.
      int32_t steps = wheelRemainder / kWheelStep;
      wheelRemainder -= steps * kWheelStep;
      for (; steps < 0; ++steps) ZoomOutAt(x, y);
      for (; steps > 0; --steps) ZoomInAt(x, y);
      return 1;
    }
    case Ev::KeyDown: {
      EkZoomer* zoomer = event.keyCode == kKeyLeft || event.keyCode == kKeyRight ? zoomerX : zoomerY;
      if (!IsArrowKey(event.keyCode) || zoomer == nullptr) break;
      if (event.keyCode == kKeyLeft || event.keyCode == kKeyUp)
        zoomer->scrollBar->LineUp(true);
      else
        zoomer->scrollBar->LineDown(true);
      return 1;
    }
    case Ev::KeyUp:
      if (IsArrowKey(event.keyCode)) return 1;
      break;
    case Ev::Character: {
      int32_t digit = (event.character & 0xFF) - '0';
      if (digit < 0 || digit > 9 || !(HasOption(kXZoomable) || HasOption(kYZoomable))) return 0;
      // Key 1 gives a factor of 1 and key 2 gives 0.75; key 0 counts as the one after 9, with 0.75
      // to the ninth, about 0.075.
      double factor = std::pow(0.75, digit == 0 ? 9 : digit - 1);
      if (HasOption(kXZoomable)) zoomerX->SetZoomFactor(factor, true);
      if (HasOption(kYZoomable)) zoomerY->SetZoomFactor(factor, true);
      return 1;
    }
    default: break;
  }
  return EkControl::OnEvent(event);
}

int32_t EkGraphEditor::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  if (HasOption(kPanning)) return kCursorMove;
  if (HasOption(kZoomRectangle)) return kCursorCross;
  uint8_t keys = GetMouseKeyState();
  for (EkGraph* graph : graphs) {
    if (!graph->HasFlags(EkGraph::kInteractive | EkGraph::kVisible)) continue;
    if (int32_t kind = graph->GetCursor(this, x, y, keys); kind != -1) return kind;
  }
  if ((keys & Ev::AltKey) != 0 && (HasOption(kXZoomable) || HasOption(kYZoomable)))
    return (keys & Ev::CtrlKey) != 0 ? kCursorMove : kCursorCross;
  return EkControl::HitTest(x, y, cursor);
}

// ---- State and help.

bool EkGraphEditor::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool stored = EkControl::SaveState(item);
  for (int32_t i = 0; i < graphs.Count(); ++i) {
    auto* sub = new EkXmlItem(&item, GraphItemName(i));
    // SaveXml stands first so that the || cannot skip it: with the operands swapped, graphs after
    // the first success would not be saved.
    stored = graphs[i]->SaveXml(*sub) || stored;
  }
  return stored;
}

void EkGraphEditor::LoadState(EkXmlItem& item) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkControl::LoadState(item);
    for (int32_t i = 0; i < graphs.Count(); ++i)
      if (EkXmlItem* sub = item.FindSubItem(GraphItemName(i))) graphs[i]->LoadXml(*sub);
  }
  // Runs after the lock above is released and brings yStart, yEnd and the graphs' transforms in
  // line with the vertical zoomer.
  UpdateVerticalRange();
}

void EkGraphEditor::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  static constexpr const char* kLines[] = {
      "<control>Zoomers</control> below and on the right control zoom and position of the view.",
      "<control>Mouse wheel</control> zooms in or out. Alternatively you can zoom in using <control>Alt + right "
      "button double click</control> and out using <control>Alt + left button double click</control>. You can also "
      "use keyboard <control>numbers 0 to 9</control> to quickly set zoom level.",
      "<control>Drag a rectangle using the left mouse button while holding Alt</control> zooms into the selected "
      "rectangle if possible.",
      "<control>Drag using the left mouse button while holding Alt and Ctrl</control> to scroll the view. This is "
      "not possible when zoomed all the way out.",
  };
  // The zoomer line needs one zoomable axis, the gesture lines both.
  bool both = HasOption(kXZoomable) && HasOption(kYZoomable);
  size_t lines = both ? 4 : (HasOption(kXZoomable) || HasOption(kYZoomable) ? 1 : 0);
  EkStoreTypeHelp(item, "Graph editor", "Graph editor will show and edit one or more graphs.",
                  std::span<const char* const>(kLines, lines));
  for (EkGraph* graph : graphs) graph->GetHelpText(item);
}

// ---- Texts and snapping.

EkString EkGraphEditor::DefaultValueText(EkGraphEditor*, double value) {
  // Values are fractions, shown times 100: 0.25 reads as 25 percent. Below one percent on either
  // side of zero the other format is taken.
  return EkFormat(std::fabs(value) < 0.01 ? "{0.2}%" : "{0.1}%", value * 100.0);
}

EkString EkGraphEditor::DefaultPointText(EkGraphEditor* editor, const double* point) {
  // Goes through the editor's own axis texts, so a replaced formatter shows up here as well.
  return editor->XValueText(point[0]) + EkString("\n") + editor->YValueText(point[1]);
}

EkString EkGraphEditor::XValueText(double x) { return xValueText(this, x); }
EkString EkGraphEditor::YValueText(double y) { return yValueText(this, y); }
EkString EkGraphEditor::RightValueText(double y2) { return secondaryValueText(this, y2); }
EkString EkGraphEditor::IndexText(const double* point) { return pointText(this, point); }

double EkGraphEditor::Snap(EkList<double>& grid, bool& closed, double v) {
  if (grid.IsEmpty()) return v;
  if (!closed) {
    grid.Add(0.0);
    grid.Add(1.0);
    std::sort(&grid[0], &grid[0] + grid.Count());
    closed = true;
  }
  const double tolerance = 1e-50;
  int32_t i = 0;
  while (i + 2 < grid.Count() && v + tolerance >= grid[i + 1]) ++i;
  // Equal distances take the upper value: in that grid 0.375 goes to 0.5.
  return std::fabs(v - grid[i]) < std::fabs(v - grid[i + 1]) ? grid[i] : grid[i + 1];
}

double EkGraphEditor::SnapToGridX(const double* value) { return Snap(xGrid, xGridClosed, *value); }
double EkGraphEditor::SnapToGridY(const double* value) { return Snap(yGrid, yGridClosed, *value); }
