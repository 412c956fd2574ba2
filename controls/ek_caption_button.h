// EkCaptionButton: a small button that a control's style draws in the
// control's caption bar. The control owns its caption buttons; the style
// keeps what it attaches to one in the button's tags.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_tag_map.h"
#include "core/ek_event.h"
#include "core/ek_string.h"
#include "values/ek_value.h"

#include <cstdint>

class EkXmlItem;

// The style's entry on a caption button: the button control it made for it.
inline constexpr uint32_t kEkTagSpecialCaptionButton = EkPropertyKey("CSBC");

class EkCaptionButton : public EkEventTarget {
 public:
  // Option bits.
  enum : uint16_t {
    Visible = 1,
    SavedWithState = 2,  // the window state keeps the flag under the button's name
    Unswitchable = 4,
    SecondContentWhileSwitched = 8,
    Separated = 16,
    Enabled = 32,
  };

  explicit EkCaptionButton(const EkString& name);
  // Shows content; the switched flag is bound as a check box binds its state
  // (an outside variable, or the button's own byte, assigned or not).
  EkCaptionButton(const EkString& name, const EkContentHandle& content, bool savedWithState, EkValueRef<uint8_t> flag);
  ~EkCaptionButton() override;
  EkCaptionButton(const EkCaptionButton&) = delete;
  EkCaptionButton& operator=(const EkCaptionButton&) = delete;

  EkString GetHelpText() const { return helpText; }
  void SetHelpText(const EkString& text) { helpText = text; }
  bool IsShown() const { return (flags & Visible) != 0; }
  // New references to the content and to the alternate content.
  EkContentHandle GetContent() const { return content; }
  EkContentHandle GetAlternateContent() const { return alternateContent; }
  // A button saved with the state takes its bound flag back from the
  // attribute named by the button (ek_control_state.cpp).
  void LoadState(EkXmlItem& item);

  uint16_t flags = Visible | Unswitchable | Enabled;
  EkContentHandle content;
  EkContentHandle alternateContent = EkContentHandle::Create();
  uint8_t ownFlag = 0;
  uint8_t* flagPointer = &ownFlag;
  uint8_t assign = 0;
  EkString name;
  EkString helpText;
  EkEvent<EkOnItemParams<EkCaptionButton*>> OnItemClick;
  EkOwningTagMap<8> tags;
};
