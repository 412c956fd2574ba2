// The licence page: the agreement from the payload, read-only, and the box
// that must be ticked before Next is enabled.
#pragma once

#include "setup/ek_setup_wizard.h"

#include <cstdint>

class EkCheckBox;
class EkMultiLineEdit;

class EkLicenceSetupPage : public EkSetupPage {
 public:
  // Reads the element's payload entry; a damaged entry throws.
  EkLicenceSetupPage(EkSetupWindow* window, const EkString& name, EkXmlItem* element);

  // The agreement is ticked.
  int32_t CanGoNext() override;

  EkCheckBox* agreeBox = nullptr;
  EkMultiLineEdit* licenceEdit = nullptr;
};
