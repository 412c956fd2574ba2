// The scroller: a "container" larger than the client area, moved by a
// horizontal and a vertical scroll bar in a corner layout; and the viewer, a
// scroller that shows one wrapped text.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"

#include <cstdint>

class EkScrollBar;
class EkStaticMultiLine;

// Which bars a scroller shows.
enum class EkScrollerBars : uint8_t {
  None = 0,
  Horizontal = 1,
  Vertical = 2,
  Both = 3,
};

class EkScroller : public EkControl {
 public:
  EkScroller(EkControl* parent, const EkString& id, int32_t controlType, EkScrollerBars bars);

  // Along an axis with a hidden bar, the container's minimal size; along one
  // with a visible bar (or one that shows only when needed) the value stays.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // The base arrangement; then a visible bar ranges over the container's
  // extent (0..extent - 1, a page of the client size) or is reset when the
  // container fits (it stays, without a thumb), and the container moves by
  // minus its position.
  void UpdateGeometry() override;
  // The container's minimal sizes again, then a new layout.
  void Refresh() override;
  // The common attributes, then "hscrollbar" and "vscrollbar" (non-zero shows).
  void LoadFromXml(EkXmlItem& element) override;
  // The wheel scrolls the vertical bar.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // Moves the vertical bar so that the descendant of the container shows
  // whole (its top, when it is taller than the view) and arranges again.
  void ScrollIntoView(EkControl* descendant);

  EkScrollBar* verticalBar;
  EkScrollBar* horizontalBar;
  EkContainer* container;
  // From now on the vertical bar shows only while the container's children,
  // stacked at the view's width without it, reach below the view; the
  // container is as tall as they reach (a column of wrapped texts, whose
  // minimal height is measured at their minimal width, needs that) and its
  // height is no longer a minimum of the scroller.
  void ShowVerticalBarOnlyWhenNeeded();
  bool verticalBarOnlyWhenNeeded = false;
  // Set before the first layout: each bar shows only while the container's
  // minimal extent along its axis exceeds the view (narrowed by the other
  // bar once that one shows); a hidden bar is back at position 0. The
  // content minimal size then leaves both axes as passed, as with both bars.
  bool barsOnlyWhenNeeded = false;

 private:
  void OnBarChanged(EkOnNotifyParams& params);
  // With verticalBarOnlyWhenNeeded: shows or hides the bar, arranging again
  // when that changes the view, and answers the children's height.
  int32_t FitVerticalBar();
  // With barsOnlyWhenNeeded: shows the bars the container needs, arranging
  // again after each change.
  void FitBars();
  // The lowest edge of the container's children arranged at that width.
  int32_t StackedHeight(int32_t width);
};

class EkViewer : public EkScroller {
 public:
  // Bars only where the text overflows, the content in a wrapped label
  // inside 10-pixel borders. With fitToScreen the label and the viewer get a
  // minimal client size shaped after the work area of the window's monitor:
  // at most half its width and half its height, at least an eighth of its
  // width.
  EkViewer(EkControl* parent, const EkString& id, const EkContentHandle& content, bool fitToScreen);
  // How to move in the text; the text and its container answer F1 with it.
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  EkStaticMultiLine* text;

 private:
  void FitToScreen();
};
