// Controls that show and edit a value: the base with its value operations,
// the slider, the knob and the switcher (a value button between "Up" and
// "Down" repeat buttons), with the cursors they ask for.
#pragma once

#include "controls/ek_control_content.h"
#include "styles/ek_style_faces.h"
#include "values/ek_value.h"

#include <cstdint>

class EkMenu;
class EkRepeaterButton;

// The step index of a value's position: 0 for one step or none, else the
// position times (steps - 1), rounded half up.
int32_t EkGetStepIndex(const EkValue& value);

class EkControlValue : public EkControlContent {
 public:
  // Option bits (the control's own flag byte).
  enum : uint8_t {
    OwnsValue = 1,
    OwnsSecondValue = 2,
  };

  // The values are deleted with the control when it owns them.
  EkControlValue(EkControl* parent, const EkString& id, EkValue* value, bool ownsValue, EkValue* secondValue = nullptr,
                 bool ownsSecondValue = false);
  ~EkControlValue() override;

  // Moves the chosen value by steps; refreshes and notifies when it changed.
  void StepValue(int32_t steps, bool onSecond);
  // Both values back to their defaults; refreshes and notifies when either changed.
  void ResetToDefault();
  // x is clamped to 0..1.
  void SetNormalizedValue(double x, bool onSecond);
  // A single value with more than 0 steps.
  bool IsDiscrete();

  // Shows the value's text (an interval as "bottom .. top", its ends put in
  // order first), one line and centred; without a value an empty text.
  void Refresh() override;
  void UpdateGeometry() override;
  // The content attributes, then a "value" child as the value and a
  // "maxvalue" child as the second value, both owned; earlier owned values go.
  void LoadFromXml(EkXmlItem& element) override;

  // The value's attribute and the second value's in "MaxValue" (ek_widget_state.cpp).
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  // Where a drag started, local; the cursor is held there during relative drags.
  EkPoint anchor;

  EkValue* GetValue() { return value; }
  EkValue* GetSecondValue() { return secondValue; }
  uint8_t& Options() { return flags[10]; }

 protected:
  // After a change: refresh and notify.
  void Changed();
  // A release this control consumes ends its press mark and capture as the
  // default handling would.
  int32_t ConsumeRelease(const EkSystemEvent& event);
  // The keys shared by tracker and knob: End and Home to the ends, Up and
  // Right one step up, Left and Down one down; their releases are consumed.
  // Other keys answer -1.
  int32_t OnValueKey(const EkSystemEvent& event, bool onSecond);
  // Asks for the value (or the second value) as text in the text prompt, with
  // no window lock held while it runs; a confirmed text sets it, refreshes and
  // notifies, a cancelled one changes nothing.
  void EnterValueAsText(bool onSecond);
  // Holds the cursor at the anchor during a drag; where it cannot be moved
  // the pointer becomes the anchor.
  void ReturnCursor(int32_t x, int32_t y);

  EkValue* value;
  EkValue* secondValue;
  EkLock valueLock;
};

// A slider; with a second value, a range.
class EkTracker : public EkControlValue, public EkStyleValueFace {
 public:
  enum : uint8_t {
    ValueEntry = 8,
    CtrlDrag = 16,
    PlainDrag = 32,
  };

  EkTracker(EkControl* parent, const EkString& id, EkValue* value, bool ownsValue, EkValue* secondValue = nullptr,
            bool ownsSecondValue = false);
  // With value entry: link under Shift or over the value button; hollow
  // during a Ctrl drag, arrow during a plain drag.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }
  // EkStyleValueFace (widgets/ek_widget_style_faces.cpp).
  void GetValueSpan(double& from, double& to) override;
  bool AsksForValueButton() override;
  // The widest of the value's texts (at its ends, its middle and now) with
  // the content's borders; measured again after each geometry update.
  int32_t GetValueButtonLeastWidth() override;
  void UpdateGeometry() override;
  // With value entry at least twice the value button, so that it shows.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;

  // Left sets the bottom from the position, right the top (a single value
  // resets); with Ctrl, or with the middle button, vertical moves step the
  // value. Wheel and keys step, Alt moves the top of an interval.
  int32_t OnEvent(const EkSystemEvent& event) override;

 private:
  // The style's position (0..1) of a local x.
  double PositionOf(int32_t x);
  // A press that does not wait for its release (text entry).
  bool PressDrags(int32_t x, int32_t y, uint8_t modifiers);
  void SetDrag(uint8_t bit, bool on, int32_t x, int32_t y);
  int32_t valueButtonLeast_ = -1;  // -1: not measured yet
  // The release of the left (second false) or right button; true when it
  // asks for the value as text.
  bool Release(bool second, int32_t x, int32_t y);
};

// A knob.
class EkRotator : public EkControlValue, public EkStyleValueFace {
 public:
  enum : uint8_t {
    Drag = 8,
    ValueEntry = 16,
  };

  EkRotator(EkControl* parent, const EkString& id, EkValue* value, bool ownsValue);
  // With value entry: link under Shift; hollow during a drag.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }
  // EkStyleValueFace (widgets/ek_widget_style_faces.cpp).
  void GetValueSpan(double& from, double& to) override;
  bool AsksForValueButton() override;

  // A left drag steps 4 per pixel upward (1 with Ctrl or the middle button
  // down); right resets; wheel and keys step.
  int32_t OnEvent(const EkSystemEvent& event) override;
};

// A value button with "Up" and "Down" repeat buttons; a discrete value's
// steps are also offered in a menu.
class EkSwitcher : public EkControlValue {
 public:
  enum : uint8_t {
    ValueMenu = 8,  // the value menu is offered (set by the constructor)
  };

  EkSwitcher(EkControl* parent, const EkString& id, EkValue* value, bool ownsValue);
  ~EkSwitcher() override;
  // One step of magnitude 0 up or down; refreshes and notifies when it changed.
  void IncrementValue();
  void DecrementValue();
  // Link over a discrete value.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }
  // Wheel, Up and Down step the value; a click on the value and Enter open
  // the value menu.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // For a discrete value with the menu allowed: one item per step, shown
  // modelessly at the cursor; a choice sets the index and posts the change.
  // It replaces the menu shown before.
  void ShowValueMenu();

  EkRepeaterButton* upButton;
  EkRepeaterButton* downButton;
  EkMenu* valueMenu = nullptr;  // owned

 private:
  void OnValueMenuClosed(EkOnNotifyParams& params);
  void Increment(int32_t steps);
  void OnUp(EkOnClickParams& params);
  void OnDown(EkOnClickParams& params);
};
