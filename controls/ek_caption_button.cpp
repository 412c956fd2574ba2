/*
 * Names a caption button and binds its switched flag to an outside variable or to its own byte.
 */
#include "controls/ek_caption_button.h"

EkCaptionButton::EkCaptionButton(const EkString& buttonName) : name(buttonName) {}

EkCaptionButton::~EkCaptionButton() = default;

EkCaptionButton::EkCaptionButton(const EkString& buttonName, const EkContentHandle& shown, bool savedWithState,
                                 EkValueRef<uint8_t> flag)
    : content(shown), name(buttonName) {
  if (savedWithState) flags |= SavedWithState;
  // An unassigned flag leaves flagPointer on ownFlag, which stays 0.
  if (flag.IsExternal())
    flagPointer = &flag.Variable();
  else if (flag.IsAssigned())
    ownFlag = flag.Get();
}
