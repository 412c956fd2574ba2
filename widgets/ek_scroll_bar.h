// The scroll bar: an integer range with a visible page, a position, line and
// page steps, two arrows at the ends and a draggable thumb. The style asks it
// for the thumb before it paints, hands it the mouse on the track and asks it
// what lies under a point; owners listen to OnChanged and read the position.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "styles/ek_style_faces.h"

#include <cmath>
#include <cstdint>

struct EkRangeState;

class EkScrollBar : public EkControl, public EkStyleScrollFace {
 public:
  enum : int32_t { Horizontal = 1, Vertical = 2 };

  // Minimum, maximum, page and line step are stored as given; the position is
  // clamped (SetPosition without notifying). The defaults are the bar built
  // from control-tree XML.
  EkScrollBar(EkControl* parent, const EkString& id, int32_t orientation = Vertical, int32_t minimum = 0,
              int32_t maximum = 100, int32_t position = 0, int32_t page = 10, int32_t lineStep = 1);

  // Below the minimum gives the minimum, else a page reaching past the maximum
  // gives maximum - page + 1 (below the minimum for a page larger than the
  // range). A change repaints and, with notify, posts OnChanged.
  void SetPosition(int32_t value, bool notify);
  void LineUp(bool notify);
  void LineDown(bool notify);
  void PageUp(bool notify);
  void PageDown(bool notify);
  void ScrollToStart(bool notify);
  void ScrollToEnd(bool notify);
  // The page is held to the range, the position to the pages inside it and
  // then raised to the minimum; the bar is enabled exactly when there is
  // something to scroll. With notify OnChanged is posted even when nothing
  // changed.
  void SetRange(int32_t minimum, int32_t maximum, int32_t position, int32_t page, bool notify);
  // 0..100 with a page of 100, disabled.
  void ResetRange(bool notify);
  // 1 horizontal, any other value vertical; the style's default size for the
  // type, no minimal size.
  void SetOrientation(int32_t value);
  bool IsHorizontal() { return controlType == EkControlType::HScrollBar; }
  // Along the bar: the width of a horizontal bar, the height of a vertical one.
  int32_t GetLength();

  // Thumb start and end in pixels along the bar, for arrows of arrowLength
  // and a thumb of at least minimalThumb pixels kept inside the track. With
  // thumbOnlyWhenScrolling a disabled bar (nothing to scroll) has none: start 0, end -1.
  void UpdateThumb(int32_t arrowLength, int32_t minimalThumb) override;
  void GetThumb(int32_t& start, int32_t& end) override;
  // A left press (0), release (3) or held move (9) on the bar, in window
  // coordinates: arrows and the free track step, the thumb drags. Without a
  // track (a bar no longer than its two arrows) a drag moves nothing. The
  // answer is the coordinate along the bar.
  int32_t HandleTrackMouse(int32_t arrowLength, const EkSystemEvent& event) override;
  // The standard cursor at a local point: 9 on the thumb or while dragging, 4
  // on an arrow, 0 on the free track.
  int32_t PartAt(int32_t arrowLength, int32_t x, int32_t y) override;
  // The part under the point as the style reports it.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  // Left press, release and moves with the left button held go to the
  // style's track handling; the wheel scrolls by its notches times the line
  // step (half a line rounds up); Page Up/Down, End, Home and the arrow keys
  // step, and their releases are consumed. The left release answers 0 so
  // that the base ends the press.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // The common attributes, then "vertical" (absent: vertical), "ekmin",
  // "ekmax", "pagesize", "increase" and "position", stored unchanged. A
  // value outside 32 bits, or a negative page or line step, is refused.
  void LoadFromXml(EkXmlItem& element) override;
  // "ekmin", "ekmax", "pos", "pagesize"; loaded through SetRange, posting nothing.
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  // Range arithmetic held inside 32 bits: a double truncated toward zero (NaN
  // gives 0), and a double rounded half up.
  static int32_t ToInt32(int64_t value);
  static int32_t ToInt32(double value);
  static double RoundHalfUp(double value) { return std::floor(value + 0.5); }

  int32_t position = 0;
  int32_t pageSize = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t lineStep = 0;
  int32_t thumbStart = 0;
  int32_t thumbEnd = 0;
  int32_t grabOffset = -1;
  int32_t dragging = 0;
  bool thumbOnlyWhenScrolling = false;

 private:
  EkRangeState CurrentRange() const;
  // Moves the position by delta, saturating.
  void Step(int64_t delta, bool notify);
  void PageStep(int32_t c);
};
