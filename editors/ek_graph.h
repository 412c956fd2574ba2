// EkGraph: one layer of content that a graph editor shows over its plot: a
// curve, a row of bars, an envelope. The editor asks it for its colour and
// range, lets it paint, hands it input and cursor queries, collects its help
// and stores it with the editor's state; the base draws and handles nothing.
// A graph with the overlay bit is painted by a transparent child control of
// its own, so it can be redrawn without the grid and the other graphs.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_object.h"
#include "window/ek_control_invalidator.h"

#include <cstdint>

class EkDrawer;
class EkGraphEditor;
class EkXmlItem;
struct EkSystemEvent;

class EkGraph : public EkObject {
 public:
  enum Flag : uint32_t {
    kInteractive = 0x01,  // takes input and cursor queries; bar graphs outline their bars
    kVisible = 0x02,
    kOverlay = 0x04,  // painted by its own overlay painter, not by the editor
    kOnTop = 0x08,    // painted in the editor's second pass
  };

  class EkOverlayPainter;

  EkGraph() = default;
  ~EkGraph() override = default;
  EkGraph(const EkGraph&) = delete;
  EkGraph& operator=(const EkGraph&) = delete;

  // The own colour when its alpha is not 0, else the drawer's palette colour
  // of the standard colour; alpha times opacity, clamped, truncated, at least 1.
  virtual void GetColor(EkColor& out, EkGraphEditor* editor, EkDrawer* drawer);
  virtual void GetRange(double* xmin, double* xmax, double* ymin, double* ymax);
  virtual void Paint(EkGraphEditor* editor, EkDrawer* drawer);
  // Non-zero: handled, the editor's dispatch stops.
  virtual int32_t OnMouse(EkGraphEditor* editor, const EkSystemEvent& event);
  // An EkStdCursor index, or -1 for none of its own.
  virtual int32_t GetCursor(EkGraphEditor* editor, int32_t x, int32_t y, int32_t context);
  virtual void GetHelpText(EkXmlItem& help);
  virtual void UpdateTransform(EkGraphEditor* editor);
  virtual bool SaveXml(EkXmlItem& item);
  virtual void LoadXml(EkXmlItem& item);

  bool HasFlags(uint32_t bits) const { return (flags & bits) == bits; }

  // A translucent marker: fill alpha ((A + 1) * 50) >> 8 and an opaque outline
  // in the palette colour of index; the corners may come in any order.
  static void FillRectWithBorder(EkDrawer* drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index);

  uint32_t flags = kInteractive | kVisible;
  EkOverlayPainter* overlayPainter = nullptr;  // a child of the editor, not owned
  int32_t standardColor = 1;                   // "shape"
  EkColor ownColor;                            // used while its alpha is not 0
  float opacity = 1.0f;
};

// Paints one graph in the editor's coordinates over the editor's point area.
class EkGraph::EkOverlayPainter : public EkControl {
 public:
  EkOverlayPainter(EkGraphEditor* editor, const EkString& name, EkGraph* graph);
  ~EkOverlayPainter() override = default;

  void Paint(EkDrawer* drawer) override;

  EkGraph* graph;
  EkGraphEditor* editor;
  EkControlInvalidator invalidator;
};

// Narrows the drawer's clip rectangle until the scope ends; with intersect
// the new clip is the overlap with the current one (possibly empty).
class EkDrawerClipScope {
 public:
  EkDrawerClipScope(EkDrawer* drawer, const EkRect& rect, bool intersect);
  ~EkDrawerClipScope();
  EkDrawerClipScope(const EkDrawerClipScope&) = delete;
  EkDrawerClipScope& operator=(const EkDrawerClipScope&) = delete;

 private:
  EkDrawer* drawer_;
  EkRect saved_;
};
