// Push and switch buttons, the repeat button, check boxes and their radio
// groups, and the buttons and check boxes with an information line.
//
// Value bindings follow widgets/ek_binding.h.
#pragma once

#include "controls/ek_control_content.h"
#include "styles/ek_style_faces.h"
#include "values/ek_value.h"
#include "widgets/ek_binding.h"

#include <cstdint>

class EkButtonGroup;
class EkLayout;

// The standard buttons of dialogs: a translated caption with a standard icon
// and the modal value the click ends the run with.
enum class EkStdButton : int32_t { Ok = 0, Cancel = 1, Close = 2, Yes = 3, No = 4, Process = 5 };

class EkButton : public EkControlContent, public EkStyleButtonFace {
 public:
  // Option bits (the control's own flag byte).
  enum : uint8_t {
    Switchable = 1,
    Unswitchable = 2,
    ShowSwitchedContent = 4,
    DefaultButton = 8,
    HeldByPointer = 16,
    HeldByKey = 32,
    // Without a background (control type "nobackground") only:
    FaintBackground = 64,  // a faint overlay while idle
    NoBackground = 128,    // no overlay at all
  };

  // The handler joins OnButtonClick when it names a target.
  EkButton(EkControl* parent, const EkString& id, const EkContentHandle& content,
           const EkHandlerNoAdditionals& handler = {});
  // A standard button: caption, icon on the left and modal value of its kind.
  EkButton(EkControl* parent, const EkString& id, EkStdButton kind);
  ~EkButton() override;

  // Options cleared, unswitched, no modal value, no group, overlay colour 1,
  // the button type; state changes repaint.
  void ResetState();
  bool IsSwitched();
  void SetSwitched(bool on) override;
  void SetSwitchedValue(int32_t v);
  void SetUnswitchedValue(int32_t v);
  void BindSwitchedFlag(EkValueBinding<uint8_t> binding);
  void DisableSwitchedContent() override;
  // Shows handle (prepared as the normal content) while the button is switched.
  void SetSwitchedContent(const EkContentHandle& handle) override;
  // The switched content while it is shown and the switched flag is set,
  // else the normal content; an empty switched content counts as none.
  EkContentHandle GetContent() override;
  uint8_t& Options() { return flags[10]; }

  // EkStyleButtonFace (widgets/ek_widget_style_faces.cpp).
  void AddClickHandler(const EkHandlerNoAdditionals& handler) override;
  void AddCaptionButtonClickHandler(EkControl* control) override;
  void SetSwitchable(bool on) override;
  void SetUnswitchable(bool on) override;
  void BindSwitchedVariable(uint8_t& flag) override;
  // Enter would press this button now: the window's first shown default
  // button, enabled, while the focused control does not take Enter itself
  // (the style draws its default edge).
  bool IsEnterTarget() override;
  // A focused button takes Enter (and Space) itself.
  bool TakesEnter() override { return true; }
  bool IsShownDefaultButton() override;

  // Centred content of its own.
  void PrepareContent(EkContentHandle& handle) override;
  // Adds 8 (pressed) while switched or held.
  void GetStateFlags(uint8_t& bits) override;
  // Without a background: a translucent overlay while pressed or hovered
  // (and, faint, while idle), none with the NoBackground bit.
  void PaintBackground(EkDrawer* drawer) override;
  // The window's default button answers Enter while it is enabled.
  int32_t OnUnhandledInput(const EkSystemEvent& event) override;
  // The left button holds the button between press and release; Enter holds
  // a focused button between key press and release.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // The content attributes, then "switchable", "unswitchable", "switched",
  // "switchedvalue", "unswitchedvalue", "modalvalue" and "showbackground".
  void LoadFromXml(EkXmlItem& element) override;
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  // "switched" for a switchable or grouped button (ek_widget_state.cpp).
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  // Toggles a switchable button, posts OnButtonClick and ends the window's
  // modal run with a non-zero modal value. Points are window coordinates.
  virtual void OnClick(int32_t x, int32_t y);
  virtual void OnPointerPress(int32_t x, int32_t y);
  // Clicks when the point lies on the button's shape.
  virtual void OnPointerRelease(int32_t x, int32_t y);
  virtual void OnKeyPress(int32_t x, int32_t y);
  virtual void OnKeyRelease(int32_t x, int32_t y);

  EkContentHandle switchedContent;
  int32_t modalValue = 0;
  uint8_t ownSwitched = 0;
  uint8_t* switchedFlag = &ownSwitched;
  int32_t* groupValue = nullptr;
  int32_t switchedValue = 0;
  int32_t unswitchedValue = -1;
  EkButton* nextInGroup = nullptr;
  int32_t overlayColour = 1;
  ClickEvent OnButtonClick;

 protected:
  // Sets or clears a held bit and repaints.
  void SetHeld(uint8_t bit, bool on);

 private:
  // Enter (and Space when withSpace) down holds the button, its release lets
  // go and clicks only when this button saw the press (a key that opened a
  // dialog must not click it); 0 for other events.
  int32_t HandleEnter(const EkSystemEvent& event, bool withSpace);
};

// Clicks when pressed and again after 200 ms, each pause 0.9 times the last,
// down to 40 ms, until released.
class EkRepeaterButton : public EkButton {
 public:
  EkRepeaterButton(EkControl* parent, const EkString& id, const EkContentHandle& content);

  void OnPointerPress(int32_t x, int32_t y) override;
  void OnPointerRelease(int32_t x, int32_t y) override;
  void OnKeyPress(int32_t x, int32_t y) override;
  void OnKeyRelease(int32_t x, int32_t y) override;
  // A timer tick: a click at the pointer and the next, shorter pause.
  void RedrawNow() override;

  int32_t currentInterval = 0;
  int32_t minimalInterval = 40;
  int32_t initialInterval = 200;

 private:
  void StartRepeat(int32_t x, int32_t y);
  void StopRepeat();
};

// States 0 off, 1 on, 2 grayed.
class EkCheckBox : public EkControlContent, public EkStyleCheckFace {
 public:
  enum : uint8_t { ThreeState = 1 };

  // The initial state is clamped to 0..2.
  EkCheckBox(EkControl* parent, const EkString& id, const EkContentHandle& content,
             EkValueBinding<uint8_t> binding = {});
  ~EkCheckBox() override;

  struct StateImage {
    int32_t image = 0;
    uint8_t selector = 255;
  };
  // The image and selector of state 0, 1 or 2; any other state throws.
  int32_t GetStateImage(int32_t state, uint8_t& selector);
  uint8_t GetState();
  // Binds or assigns the state; a changed box repaints and, in a group,
  // becomes its chosen member.
  void SetValue(EkValueBinding<uint8_t> binding);
  // 0, 1, 2, 0 for a three-state box, else 0, 1, 0 (and 2 to 0); notifies.
  void Toggle();
  // The icon's room on the left.
  void AdjustClientRects(EkRect& frame, EkRect& client) override;
  // The content's size with the icon's room beside it (and at least its height).
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // A left press on the painted box and Space toggle; Enter is left to the
  // window's default button. In a group, the arrow keys choose and focus the
  // member before (Up, Left) or after (Down, Right) this one, round the
  // group's ends: the focus stays in the group.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // One Tab stop per group: its chosen member, or while none that can take
  // the focus is chosen, its first that can.
  bool TakesTabStop() override;
  // The content attributes, then "threestate", "default" and "check".
  void LoadFromXml(EkXmlItem& element) override;
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  // "check": the state (ek_widget_state.cpp).
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  uint8_t& Options() { return flags[10]; }

  // EkStyleCheckFace (widgets/ek_widget_style_faces.cpp).
  uint8_t GetCheckState() override { return GetState(); }
  bool IsInButtonGroup() override { return group != nullptr; }
  int32_t GetCheckImage(int32_t state, uint8_t& alpha) override;
  int32_t GetCheckMarkMiddle(EkDrawer* drawer) override;
  bool GetFocusRect(EkDrawer* drawer, EkRect& rect) override;

  // The member step places before or after this one that can take the
  // focus, chosen and focused; false when there is none.
  bool MoveInGroup(int32_t step);

  int32_t defaultState = 0;
  uint8_t ownState = 0;
  uint8_t* stateFlag = &ownState;
  EkButtonGroup* group = nullptr;
  StateImage images[3];  // states 1, 0, 2
};

// Check boxes that behave as radio buttons; the members are not owned.
class EkButtonGroup {
 public:
  EkButtonGroup() = default;
  ~EkButtonGroup() { Clear(); }
  EkButtonGroup(const EkButtonGroup&) = delete;
  EkButtonGroup& operator=(const EkButtonGroup&) = delete;

  // A newcomer is turned off when the group has a chosen member, else it
  // becomes the chosen one when it is not off. Returns box.
  EkCheckBox* Add(EkCheckBox* box);
  // box on, every other member off; changed members repaint. The caller
  // holds the window lock.
  void Select(EkCheckBox* box);
  void Clear();

  EkList<EkCheckBox*> members;
  EkCheckBox* current = nullptr;
};

// The buttons of a dialog's bottom row.
struct EkButtonRow {
  EkLayout* layout = nullptr;
  EkButton* first = nullptr;
  EkButton* second = nullptr;
};

struct EkOkCancelButtonRow {
  // "okbutton" (the default button, layout border x 20) and, withCancel,
  // "cancelbutton" in a bottom layout of window.
  static EkButtonRow Create(EkControl* window, bool withCancel);
};

struct EkCloseButtonRow {
  // "closebutton", the default button, in a bottom layout of window.
  static EkButtonRow Create(EkControl* window);
};

// A button showing an icon, a bold title and an information line. Title and
// info are STML: outside text goes through EkEscapeSTML first.
class EkButtonWithInfo : public EkButton {
 public:
  // icon is an EkStdIcon, -1 for none.
  EkButtonWithInfo(EkControl* parent, const EkString& id, const EkString& title, const EkString& info, int32_t icon);
};

// A check box with a bold title and an information line (STML, as above).
class EkCheckBoxWithInfo : public EkCheckBox {
 public:
  EkCheckBoxWithInfo(EkControl* parent, const EkString& id, const EkString& title, const EkString& info,
                     EkValueBinding<uint8_t> binding = {});
};
