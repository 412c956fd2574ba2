#include "controls/ek_caption_button.h"

EkCaptionButton::EkCaptionButton(const EkString& buttonName) : name(buttonName) {}

EkCaptionButton::~EkCaptionButton() = default;
