/*
 * Passes a click on an on-screen button on to the caption button it stands for. The handler built
 * here carries the owning control as target and InvokeClick as its function, which hands sender
 * and target to EkOnCaptionButtonClicked.
 */
#include "widgets/ek_caption_button_click.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "widgets/ek_button.h"

namespace {

void InvokeClick(EkEventTarget* target, EkHandlerMethod, void* params) {
  EkOnCaptionButtonClicked(static_cast<EkControl*>(target), *static_cast<EkOnClickParams*>(params));
}

}  // namespace

EkHandlerNoAdditionals EkCaptionButtonClickHandler(EkControl* target) {
  // InvokeClick ignores the method record, so that stays zero.
  return EkHandlerNoAdditionals{target, EkHandlerMethod{{0, 0}}, &InvokeClick};
}

void EkOnCaptionButtonClicked(EkControl* target, const EkOnClickParams& params) {
  auto* button = dynamic_cast<EkButton*>(params.sender);
  if (button == nullptr) return;
  auto* caption = dynamic_cast<EkCaptionButton*>(button->properties.Find(kEkPropertyCaptionButton));
  if (caption == nullptr) return;
  const uint8_t switched = button->IsSwitched() ? 1 : 0;
  if (*caption->flagPointer != switched) *caption->flagPointer = switched;
  caption->assign = 1;
  caption->OnItemClick.Invoke(EkOnItemParams<EkCaptionButton*>{nullptr, target, caption});
}
