// Controls that show and edit a value: the base with its value operations,
// the slider, the knob and the switcher (a value button between "Up" and
// "Down" repeat buttons), with the cursors they ask for.
#pragma once

#include "controls/ek_control_content.h"
#include "styles/ek_style_faces.h"
#include "values/ek_value.h"

#include <cstdint>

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

  // The value's attribute and the second value's in "MaxValue" (ek_widget_state.cpp).
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  EkValue* GetValue() { return value; }
  EkValue* GetSecondValue() { return secondValue; }
  uint8_t& Options() { return flags[10]; }

 protected:
  // After a change: refresh and notify.
  void Changed();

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
};

// A value button with "Up" and "Down" repeat buttons.
class EkSwitcher : public EkControlValue {
 public:
  EkSwitcher(EkControl* parent, const EkString& id, EkValue* value, bool ownsValue);
  // One step of magnitude 0 up or down; refreshes and notifies when it changed.
  void IncrementValue();
  void DecrementValue();
  // Link over a discrete value.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  EkRepeaterButton* upButton;
  EkRepeaterButton* downButton;

 private:
  void Increment(int32_t steps);
  void OnUp(EkOnClickParams& params);
  void OnDown(EkOnClickParams& params);
};
