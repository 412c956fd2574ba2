// The component page: the optional components ("files" elements and the
// "copy" elements inside them) as check boxes, or as a check list when there
// are more than eight. Required components and those not meant for this
// system are decided without asking; the ticks start from the chosen
// configuration each time the wizard moves forward onto the page.
#pragma once

#include "controls/ek_stml_list_item.h"
#include "setup/ek_setup_wizard.h"
#include "widgets/lists/ek_list_box.h"

#include <cstdint>

class EkCheckBox;

class EkComponentListBoxItem : public EkSTMLListBoxItem<0> {
 public:
  explicit EkComponentListBoxItem(const EkDefinition::Offer& offer);

  EkDefinition::Offer offer;
  EkXmlItem* element;  // its element, which takes the choice as "enabled" (the model too)
  EkString title;
  EkString description;

 protected:
  // "<b>title</b><justify>description".
  EkSTML* CreateDocument(EkControl* control, bool selected) override;
};

using EkComponentListBox = EkListBoxT<EkList<EkComponentListBoxItem, 2>>;

class EkComponentSetupPage : public EkSetupPage {
 public:
  static constexpr int32_t kMaxCheckBoxes = 8;

  EkComponentSetupPage(EkSetupWindow* window, const EkString& name);

  // Required: "enabled" 1; "windows" 0: "enabled" 0; else listed, "enabled" 1.
  void AddComponent(const EkDefinition::Offer& offer);
  // Ticks every listed component that the chosen configuration includes.
  void ApplyConfiguration();
  // Forward, the ticks start from the configuration; passed over when the
  // configuration shows no components.
  int32_t ShouldSkip(int32_t backward) override;
  // "enabled" on every listed component from its tick.
  int32_t OnLeaveNext() override;

  EkComponentListBox* componentList = nullptr;
  EkList<EkCheckBox*> checkBoxes;  // not owned: children
};
