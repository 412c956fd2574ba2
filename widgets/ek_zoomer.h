// The zoomer: a view [start, start + size] over a continuous range, shown as a
// scroll bar for panning and up to three buttons that zoom in, out and back
// to the whole range. The bar works on a fixed scale of kScale units for the
// whole range.
#pragma once

#include "controls/ek_control.h"

#include <cstdint>

class EkButton;
class EkScrollBar;

// Which zoom buttons a zoomer gets.
enum class EkZoomButtons : uint8_t {
  None = 0,
  ZoomIn = 1,
  ZoomOut = 2,
  ZoomDefault = 4,
  All = 7,
};
constexpr EkZoomButtons operator|(EkZoomButtons a, EkZoomButtons b) {
  return static_cast<EkZoomButtons>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool operator&(EkZoomButtons a, EkZoomButtons b) {
  return (static_cast<uint8_t>(a) & static_cast<uint8_t>(b)) != 0;
}

class EkZoomer : public EkControl {
 public:
  static constexpr int32_t kScale = 1073741823;

  // The whole range shown; the scroll bar (orientation 1 horizontal, any
  // other value vertical) and the chosen buttons, then UpdateZoom without
  // notifying.
  EkZoomer(EkControl* parent, const EkString& id, int32_t orientation, double minimum, double maximum,
           double minimalSize, EkZoomButtons buttons);
  // The form built from control-tree XML: vertical, range 0..1, minimal size
  // 0.1, the whole range shown; LoadFromXml builds the bar and the buttons.
  EkZoomer(EkControl* parent, const EkString& id);

  // The common attributes, then "vertical", "ekmin", "ekmax", "minpagesize",
  // "pagesize" and "position" (each keeps the current value when absent; a
  // value that is no finite number, or a negative "minpagesize", is refused);
  // then the bar and all three buttons, whichever were built before.
  void LoadFromXml(EkXmlItem& element) override;

  // Holds the view inside the range and at least the minimal size, then sets
  // the bar, the buttons and the bound values; with notify posts OnChanged
  // and repaints the bound control.
  void UpdateZoom(bool notify);
  void ZoomIn(bool notify);
  void ZoomOut(bool notify);
  void ZoomDefault(bool notify);
  // Keep x where it is on the screen.
  void ZoomInAt(double x, bool notify);
  void ZoomOutAt(double x, bool notify);
  // The view becomes fraction of the range, about its centre.
  void SetZoomFactor(double fraction, bool notify);
  // Nothing when the value is the current one.
  void SetPosition(double start, bool notify);
  void SetVisibleSize(double size, bool notify);
  void SetRangeAndView(double minimum, double maximum, double start, double size, bool notify);
  // The bar's change: the view follows its position.
  void OnScroll(EkOnNotifyParams& params);

  // "ekmin", "ekmax", "pos", "pagesize" with six decimals; loaded through
  // SetRangeAndView without notifying (a value that is no finite number keeps
  // the current one).
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  // The view's start and end are written to these after every update.
  void BindView(double* start, double* end);

  EkScrollBar* scrollBar = nullptr;
  EkButton* zoomInButton = nullptr;
  EkButton* zoomOutButton = nullptr;
  EkButton* zoomDefaultButton = nullptr;
  double minimum;
  double maximum;
  double minimalSize;
  double viewStart;
  double viewSize;
  double* boundStart = nullptr;
  double* boundEnd = nullptr;
  EkControl* boundControl = nullptr;  // repainted after notifying updates; not owned
  double zoomFactor = 0.5;
  double lineFraction = 0.15;
  int32_t orientation;

 private:
  void Build(EkZoomButtons buttons, uint8_t barPlacement);
  void AddButtons(EkZoomButtons buttons);
  // Deletes the buttons with their strips.
  void RemoveButtons();
  EkButton* AddButton(const char* id, int32_t icon, void (EkZoomer::*handler)(EkOnClickParams&));
  void OnZoomIn(EkOnClickParams& params);
  void OnZoomOut(EkOnClickParams& params);
  void OnZoomDefault(EkOnClickParams& params);
  void SetEnabledIfPresent(EkButton* button, bool enabled);
};
