// EkGraphEditor: the control that shows graphs (ek_graph.h) over a plot with
// a grid, value labels, axis lines, an info box near the pointer and the
// rectangle of a zoom gesture. "ZoomerX" (bottom) and "ZoomerY" (right) pick
// the visible part of the range; Alt gestures, the wheel, digits and arrows
// zoom and scroll; every other input goes to the graphs.
//
// Values inside the editor are normalised: 0 and 1 are the ends of the value
// range on each axis, y grows upwards. Rectangles are in control coordinates,
// corners inclusive.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "window/ek_control_invalidator.h"

#include <cstdint>

class EkGraph;
class EkGraphEditor;
class EkZoomer;

using EkGraphValueText = EkString (*)(EkGraphEditor* editor, double value);
using EkGraphPointText = EkString (*)(EkGraphEditor* editor, const double* point);

class EkGraphEditor : public EkControl {
 public:
  enum Option : uint32_t {
    kXZoomable = 0x001,
    kYZoomable = 0x002,
    kXLabels = 0x004,
    kYLabels = 0x008,
    kAxisLines = 0x010,
    kPointerValue = 0x020,
    kZoomRectangle = 0x040,  // a zoom rectangle is being dragged
    kPanning = 0x080,        // the view is being dragged
    kRightLabels = 0x100,
  };

  EkGraphEditor(EkControl* parent, const EkString& name);
  // Empties the graph list without deleting the graphs.
  ~EkGraphEditor() override;

  // Appends graph (not owned). With adoptRange the only graph's range becomes
  // the editor's; an overlay graph gets its painter.
  void AddGraph(EkGraph* graph, bool adoptRange);

  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void GetContentSize(int32_t& width, int32_t& height) override;
  void UpdateGeometry() override;
  void Paint(EkDrawer* drawer) override;
  int32_t OnEvent(const EkSystemEvent& event) override;
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  // Each graph's content as "graph0", "graph1", ...
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  EkRect GetMargins() const;
  EkString XValueText(double x);
  EkString YValueText(double y);
  EkString RightValueText(double y2);
  EkString IndexText(const double* point);
  // The nearest grid value; the value itself while the grid is empty.
  double SnapToGridX(const double* value);
  double SnapToGridY(const double* value);
  double PixelToValueX(int32_t px) const;
  double PixelToValueY(int32_t py) const;
  // y start and end from "ZoomerY" (which counts from the top), then a new
  // layout and every graph's transform.
  void UpdateVerticalRange();
  void ZoomInAt(int32_t px, int32_t py);
  void ZoomOutAt(int32_t px, int32_t py);
  void DrawInfoText(EkDrawer* drawer, const EkString& text, EkColor color);
  EkRect PlaceInfoBox(EkPoint p, EkSize size) const;

  static EkString DefaultValueText(EkGraphEditor* editor, double value);
  static EkString DefaultPointText(EkGraphEditor* editor, const double* point);

  bool HasOption(uint32_t bit) const { return (options & bit) != 0; }
  void SetOption(uint32_t bit, bool on) { options = on ? options | bit : options & ~bit; }

  EkList<EkGraph*> graphs;  // not owned
  EkRect plotRect{0, 0, -1, -1};
  EkRect graphArea{0, 0, -1, -1};
  EkRect pointArea{0, 0, -1, -1};
  int32_t xLabelSpacing = 60;
  int32_t yLabelSpacing = 30;
  int32_t xGridSubdivisions = 4;
  int32_t yGridSubdivisions = 4;
  double xmin = 0.0, xmax = 1.0, ymin = 0.0, ymax = 1.0;
  double y2min = 0.0, y2max = 1.0;
  double xStart = 0.0, xEnd = 1.0, yStart = 0.0, yEnd = 1.0;
  EkGraphValueText xValueText = DefaultValueText;
  EkGraphValueText yValueText = DefaultValueText;
  EkGraphValueText secondaryValueText = DefaultValueText;
  EkGraphPointText pointText = DefaultPointText;
  EkZoomer* zoomerX = nullptr;
  EkZoomer* zoomerY = nullptr;
  EkList<double> xGrid;
  EkList<double> yGrid;
  bool xGridClosed = false;
  bool yGridClosed = false;
  double gestureStartX = 0.0, gestureStartY = 0.0;
  double gestureEndX = 0.0, gestureEndY = 0.0;
  EkControlInvalidator invalidator;
  EkString infoText;  // a graph may set it while it paints
  EkColor infoColor;  // alpha 0: the default colour
  uint32_t options = kXZoomable | kYZoomable | kXLabels | kYLabels | kAxisLines;
  int32_t wheelRemainder = 0;  // wheel delta short of a whole step

 private:
  int32_t HandleEvent(const EkSystemEvent& event);
  void OnZoomerChanged(EkOnNotifyParams& params);
  void ZoomAt(int32_t px, int32_t py, bool in);
  double Snap(EkList<double>& grid, bool& closed, double v);
};
