// The click handler of the on-screen buttons a style makes for a control's
// caption buttons. The style keeps the caption button in the on-screen
// button's properties under "CCBI" and connects this handler, with the
// control that owns the caption button as the target, to the button's
// OnButtonClick.
#pragma once

#include "core/ek_event.h"

class EkControl;

// A handler record for OnButtonClick with target as the handler's target.
EkHandlerNoAdditionals EkCaptionButtonClickHandler(EkControl* target);

// The caption button takes the clicked button's switched state into its
// bound flag (written only when it differs), is marked assigned and fires
// OnItemClick {0, target, caption button}. A sender without a caption button
// does nothing.
void EkOnCaptionButtonClicked(EkControl* target, const EkOnClickParams& params);
