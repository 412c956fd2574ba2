// The configuration page: one radio button per configuration (setup type) of
// the definition; the choice gives the wizard its configuration id, whether
// the component page shows and whether the product is a 64-bit one. With
// fewer than two configurations offered the page is passed over and the
// single (or no) choice is committed unseen.
#pragma once

#include "setup/ek_setup_wizard.h"
#include "widgets/ek_button.h"

#include <cstdint>

class EkScroller;

class EkConfigurationSetupPage : public EkSetupPage {
 public:
  // A configuration without "id" or "name" throws.
  EkConfigurationSetupPage(EkSetupWindow* window, const EkString& name);
  ~EkConfigurationSetupPage() override;

  int32_t ShouldSkip(int32_t backward) override;
  // A configuration is chosen.
  int32_t CanGoNext() override;
  // Commits the choice and defines the path macros again. A 64-bit
  // configuration on a 32-bit system is refused: shown, with a box and 0;
  // passed over, with an EkException carrying the text.
  int32_t OnLeaveNext() override;

  EkButtonGroup group;
  int32_t count = 0;
  // Holds the buttons; its bar shows when they do not fit.
  EkScroller* list = nullptr;

 private:
  // The chosen button scrolled into view, then the navigation updated.
  void OnChosen(EkOnNotifyParams& params);
};
