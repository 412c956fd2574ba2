/*
 * Shows the licence text in a read-only edit and holds the wizard back until the box below it is
 * ticked. CanGoNext reads the box's state directly, so the page keeps no separate record of the
 * consent.
 */
#include "setup/pages/ek_licence_setup_page.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"

EkLicenceSetupPage::EkLicenceSetupPage(EkSetupWindow* window, const EkString& name) : EkSetupPage(window, name) {
  auto* header = new EkStaticHeader(
      this, "header",
      EkTranslate("Please read the following Licence Agreement. Use the scrollbar to view the rest of the agreement."));
  (new EkLayoutTop(this))->Add(header);
  licenceEdit = new EkMultiLineEdit(this, "licenceedit", window->licenceText);
  licenceEdit->SetReadOnly(true);
  SetClientControl(licenceEdit);
  const EkDefinition::Model& model = window->model;
  // The flag decides, not the text: an agreement text that is present but empty is used as it
  // stands.
  const EkString agree = model.hasAgreeText ? model.agreeText : EkTranslate("I agree to the licence terms.");
  agreeBox =
      new EkCheckBox(this, "licenceagree", EkContentHandle::FromText(agree, 8), EkValueBinding<uint8_t>(uint8_t{0}));
  // The base page's handler updates the navigation, so Next follows the tick at once.
  agreeBox->OnChanged.Connect(static_cast<EkSetupPage*>(this), &EkSetupPage::OnControlChanged);
  agreeBox->layoutBorder.height = 7;  // clear of the text's frame and of the button row
  (new EkLayoutBottom(this))->Add(agreeBox);
}

int32_t EkLicenceSetupPage::CanGoNext() { return agreeBox->GetState() != 0 ? 1 : 0; }
