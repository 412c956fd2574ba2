// What the textured style reads of a widget. widgets/ sits above styles/, so
// the style cannot name the widget classes; the widgets that need more than a
// frame implement these faces and the style finds them by dynamic_cast on the
// window client. A control without its face gets its frame and nothing else.
#pragma once

#include "core/ek_geometry.h"

#include <cstdint>

class EkContentHandle;
class EkControl;
class EkDrawer;
class EkString;
struct EkHandlerNoAdditionals;
struct EkSystemEvent;

// Trackers, rotators and progress bars.
class EkStyleValueFace {
 public:
  virtual ~EkStyleValueFace() = default;
  // The painted span in 0..1: (0, position) for one value, (first, second)
  // for a range, (0, fraction) for a progress bar.
  virtual void GetValueSpan(double& from, double& to) = 0;
  // The control's value-entry option: it wants a value button.
  virtual bool AsksForValueButton() = 0;
  // The least width of the value button, so that the widest value text fits;
  // 0 leaves the skin's width.
  virtual int32_t GetValueButtonLeastWidth() { return 0; }
};

// Scroll bars: the thumb in pixels along the bar and the track input, for
// the arrow length the skin gives.
class EkStyleScrollFace {
 public:
  virtual ~EkStyleScrollFace() = default;
  virtual void UpdateThumb(int32_t arrowLength, int32_t minimalThumb) = 0;
  virtual void GetThumb(int32_t& start, int32_t& end) = 0;
  virtual int32_t HandleTrackMouse(int32_t arrowLength, const EkSystemEvent& event) = 0;
  virtual int32_t PartAt(int32_t arrowLength, int32_t x, int32_t y) = 0;
};

// Check boxes.
class EkStyleCheckFace {
 public:
  virtual ~EkStyleCheckFace() = default;
  virtual uint8_t GetCheckState() = 0;
  virtual bool IsInButtonGroup() = 0;
  // The box's own image index for a state 0..2 (0 for none) and its alpha.
  virtual int32_t GetCheckImage(int32_t state, uint8_t& alpha) = 0;
  // Where the mark's vertical middle goes in the box's own coordinates: the
  // middle of its text's first line; -1 centres it.
  virtual int32_t GetCheckMarkMiddle(EkDrawer*) { return -1; }
  // What the focus ring goes around in the box's own coordinates (its
  // label); false when there is nothing beside the mark.
  virtual bool GetFocusRect(EkDrawer*, EkRect&) { return false; }
};

// The buttons of a caption panel. The style makes them through the factory
// that widgets/ installs at start-up and sets them up through this face.
class EkStyleButtonFace {
 public:
  virtual ~EkStyleButtonFace() = default;
  // Joins handler to the button's click event.
  virtual void AddClickHandler(const EkHandlerNoAdditionals& handler) = 0;
  // The click of an own caption button of control: the button's switched
  // state goes to the caption button's bound flag and its click event fires.
  virtual void AddCaptionButtonClickHandler(EkControl* control) = 0;
  virtual void SetSwitchable(bool on) = 0;
  virtual void SetUnswitchable(bool on) = 0;
  virtual void SetSwitched(bool on) = 0;
  // Shows content while switched.
  virtual void SetSwitchedContent(const EkContentHandle& content) = 0;
  virtual void DisableSwitchedContent() = 0;
  // The switched state lives in flag (never freed by the button).
  virtual void BindSwitchedVariable(uint8_t& flag) = 0;
  // Enter presses this button now from a control that does not take it:
  // the style draws it as the default button.
  virtual bool IsEnterTarget() { return false; }
};

// Makes a button named name showing content in parent; the result implements
// EkStyleButtonFace.
using EkStyleButtonFactory = EkControl* (*)(EkControl* parent, const EkString& name, const EkContentHandle& content);
// Installs the factory (null removes it) and gives the one installed before.
// Without one, caption panels are made without buttons.
EkStyleButtonFactory EkSetStyleButtonFactory(EkStyleButtonFactory factory);
EkStyleButtonFactory EkGetStyleButtonFactory();
