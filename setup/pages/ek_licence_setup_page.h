// The licence page: the agreement from the payload, read-only, and the box
// that must be ticked before Next is enabled.
#pragma once

#include "setup/ek_setup_wizard.h"

#include <cstdint>

class EkCheckBox;
class EkMultiLineEdit;

class EkLicenceSetupPage : public EkSetupPage {
 public:
  // Shows the wizard's licence text; the model's "agreetext" is the box's text.
  EkLicenceSetupPage(EkSetupWindow* window, const EkString& name);

  // The agreement is ticked.
  int32_t CanGoNext() override;

  EkCheckBox* agreeBox = nullptr;
  EkMultiLineEdit* licenceEdit = nullptr;
};
