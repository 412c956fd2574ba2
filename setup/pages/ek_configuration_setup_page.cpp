/*
 * Builds a scrolling column of check boxes, one for each configuration meant for this system, and
 * turns the current one into the wizard's settings on Next. The boxes share one group, whose
 * current member is read by the scrolling, the Next button and the commit alike. Each box is tied
 * to its configuration's XML element, and OnLeaveNext finds the configuration again by that
 * element pointer, so model and boxes must keep referring to the same elements.
 */
#include "setup/pages/ek_configuration_setup_page.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"
#include "setup/ek_setup_dialogs.h"
#include "streams/ek_xml_item.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_scroller.h"

EkConfigurationSetupPage::EkConfigurationSetupPage(EkSetupWindow* window, const EkString& name)
    : EkSetupPage(window, name) {
  auto* header =
      new EkStaticHeader(this, "header", EkTranslate("Click the type of setup you prefer, then click Next."));
  (new EkLayoutTop(this))->Add(header);
  // The options stand one below the other at their own heights; more than
  // the page holds scroll.
  list = new EkScroller(this, "configurations", EkControlType::Empty, EkScrollerBars::None);
  list->ShowVerticalBarOnlyWhenNeeded();
  SetClientControl(list);
  auto* buttons = new EkLayoutVertical(list->container);
  for (const EkDefinition::Configuration& configuration : Wizard()->model.configurations) {
    // A configuration left out here gets no box and is not counted, so count may be smaller than
    // the model's list. ShouldSkip relies on this: three configurations of which one is offered
    // give a count of 1, and the page is passed over.
    if (!configuration.windows) continue;
    auto* box = new EkCheckBox(
        list->container, configuration.id,
        EkSetupRichText(EkFormat(EkString("<b>{0}</b><justify>{1}"), configuration.name, configuration.text)),
        EkValueBinding<uint8_t>(uint8_t{1}));
    EkXmlItem* item = const_cast<EkXmlItem*>(configuration.item);
    EkSetupBindElement(box, item);
    box->OnChanged.Connect(this, &EkConfigurationSetupPage::OnChosen);
    box->SetFlag(EkControlFlag::plastic, true);
    box->layoutRatio.height = 0;
    box->minClientSize = {400, 0};
    box->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    group.Add(box);
    buttons->Add(box);
    ++count;
  }
}

EkConfigurationSetupPage::~EkConfigurationSetupPage() = default;

void EkConfigurationSetupPage::OnChosen(EkOnNotifyParams& params) {
  // A choice made by keys may lie outside the view.
  if (group.current != nullptr) list->ScrollIntoView(group.current);
  OnControlChanged(params);
}

int32_t EkConfigurationSetupPage::ShouldSkip(int32_t) { return count < 2 ? 1 : 0; }

int32_t EkConfigurationSetupPage::CanGoNext() { return group.current != nullptr ? 1 : 0; }

int32_t EkConfigurationSetupPage::OnLeaveNext() {
  EkSetupWindow* w = Wizard();
  // Null when no box is current.
  const EkXmlItem* chosen = group.current != nullptr ? EkSetupBoundElement(group.current) : nullptr;
  EkString id;
  int32_t components = 1;
  int32_t x64 = 0;
  // Nothing offered (every configuration left out): the defaults, nothing read.
  for (const EkDefinition::Configuration& configuration : w->model.configurations) {
    // The element's address is the identity compared, not the id text. The loop runs to the end,
    // so the last match would win.
    if (configuration.item != chosen) continue;
    id = configuration.id;
    components = configuration.components ? 1 : 0;
    x64 = configuration.x64 ? 1 : 0;
  }
  if (x64 != 0 && !EkFileSystem::IsSystem64Bit()) {
    const EkString refusal = EkTranslate("This configuration does not support 32-bit operating system.");
    if (w->currentPage != this) throw EkException(refusal);
    EkShowError(EkContentHandle::FromText(refusal, 8), this);
    return 0;
  }
  // Stored only after the 64-bit check, so a refused choice leaves the wizard's earlier id and
  // flags as they were.
  w->configurationId = id;
  w->componentsEnabled = components;
  w->x64Configuration = x64;
  w->DefinePathMacros();
  return 1;
}
