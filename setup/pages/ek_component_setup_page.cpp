/*
 * Lets the user choose which offered components are enabled in the wizard's model. The constructor
 * sorts the offers, then shows the optional ones as check boxes or, when there are too many, as a
 * list with ticks. ShouldSkip applies the chosen configuration's defaults to those controls on the
 * way forward, and OnLeaveNext writes the ticks back to the model.
 */
#include "setup/pages/ek_component_setup_page.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_stml.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"

#include <memory>

EkComponentListBoxItem::EkComponentListBoxItem(const EkDefinition::Offer& offerArg)
    : offer(offerArg),
      element(const_cast<EkXmlItem*>(offerArg.item)),
      title(offerArg.title),
      description(offerArg.description) {}

EkSTML* EkComponentListBoxItem::CreateDocument(EkControl*, bool) {
  auto document = std::make_unique<EkSTML>();
  // Without a description the row is its title alone: an empty paragraph
  // would make the box, and the focus ring around its label, a line taller.
  EkString text = description;
  // The trimmed copy serves the emptiness test alone; a description that has text is shown
  // untrimmed.
  text.Trim();
  if (text.IsEmpty())
    document->Parse(EkFormat(EkString("<b>{0}</b>"), title));
  else
    document->Parse(EkFormat(EkString("<b>{0}</b><justify>{1}"), title, description));
  return document.release();
}

EkComponentSetupPage::EkComponentSetupPage(EkSetupWindow* window, const EkString& name) : EkSetupPage(window, name) {
  auto* header =
      new EkStaticHeader(this, "header", EkTranslate("Select components you want to install, then click Next."));
  (new EkLayoutTop(this))->Add(header);
  componentList = new EkComponentListBox(this, "componentpanel");
  componentList->SetListFlag(EkComponentListBox::ItemChecks, true);
  componentList->SetItemHeight(0);
  for (const EkDefinition::Offer& offer : Wizard()->model.Offers()) AddComponent(offer);
  auto* layout = new EkLayoutVertical(this);
  const int32_t listed = componentList->GetItemCount();
  // Above kMaxCheckBoxes the list itself is shown and checkBoxes stays empty; later methods tell
  // the two displays apart by that count. Otherwise the list is hidden but still holds the items
  // and their offers.
  if (listed > kMaxCheckBoxes) {
    layout->Add(componentList);
    return;
  }
  componentList->SetVisible(false);
  for (int32_t i = 0; i < listed; ++i) {
    EkComponentListBoxItem* item = componentList->GetItemAt(i);
    auto* box = new EkCheckBox(this, EkString("CheckBox") + EkString::FromInt32(i), item->GetContent(componentList, 0),
                               EkValueBinding<uint8_t>(uint8_t{1}));
    EkSetupBindElement(box, item->element);
    box->SetFlag(EkControlFlag::plastic, true);
    box->minClientSize = {400, 0};
    box->layoutRatio.height = 0;  // one below the other at their own heights
    box->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    layout->Add(box);
    // Appended in row order: box i must belong to list item i, since ApplyConfiguration and
    // OnLeaveNext use one index for both.
    checkBoxes.Add(box);
  }
}

// A required offer is enabled without being listed, and one with windows false is disabled without
// being listed. Required is tested first, so it wins when both apply. The rest become rows and
// start enabled until OnLeaveNext writes the user's ticks.
void EkComponentSetupPage::AddComponent(const EkDefinition::Offer& offer) {
  EkDefinition::Model& model = Wizard()->model;
  if (offer.required) {
    model.ChooseEnabled(offer.item, true);
  } else if (!offer.windows) {
    model.ChooseEnabled(offer.item, false);
  } else {
    componentList->AddItemValue(new EkComponentListBoxItem(offer));
    model.ChooseEnabled(offer.item, true);
  }
}

void EkComponentSetupPage::ApplyConfiguration() {
  const EkString& configuration = Wizard()->configurationId;
  for (int32_t i = 0; i < componentList->GetItemCount(); ++i) {
    const bool included = componentList->GetItemAt(i)->offer.In(configuration);
    if (checkBoxes.Count() > 0)
      checkBoxes[i]->SetValue(EkValueBinding<uint8_t>(static_cast<uint8_t>(included ? 1 : 0)));
    else
      componentList->SetItemCheck(i, included ? 1 : 0, false);
  }
}

int32_t EkComponentSetupPage::ShouldSkip(int32_t backward) {
  // Going back leaves the ticks as the user set them; a forward pass replaces them with the
  // configuration's own.
  if (backward == 0) ApplyConfiguration();
  // Nothing to choose (every group required or hidden): passed over.
  return Wizard()->componentsEnabled == 0 || componentList->GetItemCount() == 0 ? 1 : 0;
}

int32_t EkComponentSetupPage::OnLeaveNext() {
  for (int32_t i = 0; i < componentList->GetItemCount(); ++i) {
    const bool ticked = checkBoxes.Count() > 0
                            ? checkBoxes[i]->GetState() != 0
                            : (componentList->GetItemAt(i)->flags & EkListItemFlags::CheckState) == 1;
    Wizard()->model.ChooseEnabled(componentList->GetItemAt(i)->element, ticked);
  }
  return 1;
}
