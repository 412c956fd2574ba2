/*
 * Shows a series of screens on a single page by walking the steps with one cursor, position.
 * ShouldSkip resets the cursor and then calls OnLeaveNext, so entering the page and pressing Next
 * use the same path: NextInfo runs the executes it passes and stops at the next screen, which
 * replaces the title and text. The check boxes write "enabled" to the model, where Execute reads
 * it when the walk arrives. OnExit walks whatever is left.
 */
#include "setup/pages/ek_info_setup_page.h"

#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_maker.h"
#include "installer/update/ek_update_installer.h"
#include "os/ek_os_process.h"
#include "setup/ek_setup_dialogs.h"
#include "streams/ek_xml_item.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"

namespace {

constexpr uint8_t kTextFlags = 8;

// One built-in screen. The type is matched without case, and title and body are patterns that
// ComposeInfo fills in.
struct BuiltInScreen {
  const char* type;
  const char* title;
  const char* body;
};

// {0} and {1}: the product name, {2} the maker's; the success body ends with
// the maker's web address.
const BuiltInScreen kScreens[] = {
    {"introduction", "Welcome to {0} installation wizard.",
     "<p>You are going to install {0}.</p> It is strongly recommended that you uninstall any previous version of {1} "
     "and exit all programs before proceeding to installation. <p><p><b>WARNING: This program is protected by "
     "copyright law and international treaties.</b> <p><p>Unauthorized reproduction or distribution of this program, "
     "or any portion of it, may result in severe civil and criminal penalties, and will be prosecuted to the maximum "
     "extent possible under law."},
    {"success", "Installation successfuly finished.",
     "<p>Thank you for choosing {0}. For more information about {2} products see <cred>"},
    {"error", "Installation has not been completed.",
     "An error occured during installation. It is usually caused by corrupt installation files or insufficient "
     "rights."},
    {"abort", "Installation has been aborted.",
     "You have aborted the installation. Launch the installation wizard again to install the software."},
};

const char* const kAnotherInstallation =
    "Another installation of {0} is running. Launch the installation wizard again when it has ended.";

// Only these schemes reach the desktop's opener; it would open any other
// (file:, custom handlers) as well.
bool IsWebAddress(const EkString& destination) {
  for (const char* scheme : {"http://", "https://"}) {
    const EkString prefix(scheme);
    if (destination.Length() >= prefix.Length() && destination.Mid(0, prefix.Length()).EqualsNoCase(prefix))
      return true;
  }
  return false;
}

// The page's text; the runs marked as links in its document take a left press
// (the page opens the maker's address) and show the link cursor.
class EkLinkedText : public EkStaticMultiLine {
 public:
  EkLinkedText(EkInfoSetupPage* page, uint8_t textFlags)
      : EkStaticMultiLine(page, "info", EkString(), textFlags), page_(page) {}

  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override {
    if (LinkAt(x, y) < 0) return EkStaticMultiLine::HitTest(x, y, cursor);
    // The link cursor is given by the return value, so no cursor object is handed back.
    cursor = nullptr;
    return EkStdCursor::Link;
  }

  int32_t OnEvent(const EkSystemEvent& event) override {
    // LinkAt wants a point relative to the control, so the control's position is taken off: an
    // event at x 130 on a control at 100 is tested at 30. HitTest gets such a point already.
    if (event.type != EkSystemEvent::LeftDown || LinkAt(event.x - absolutePosition.x, event.y - absolutePosition.y) < 0)
      return EkStaticMultiLine::OnEvent(event);
    page_->OpenWebAddress();
    return 1;
  }

 private:
  // The link drawn at a point of the control, or -1.
  int32_t LinkAt(int32_t x, int32_t y) {
    const EkContentHandle shown = GetContent();
    // Content without an STML document has no links, which is answered as -1 like a miss.
    return shown.IsEmpty() || shown->stml == nullptr ? -1 : shown->stml->LinkAt(x, y);
  }

  EkInfoSetupPage* page_;
};

[[noreturn]] void CannotExecute(const EkString& destination) {
  throw EkException(EkFormat(EkTranslate("Could not execute file \"{0}\"."), EkFileSystem::MessagePath(destination)));
}

}  // namespace

EkInfoSetupPage::EkInfoSetupPage(EkSetupWindow* window, const EkString& name, const EkDefinition::InfoPage* elementArg,
                                 int32_t offerUpdate)
    : EkSetupPage(window, name), element(elementArg) {
  header = new EkStaticHeader(this, "title", EkString());
  (new EkLayoutTop(this))->Add(header);
  infoText = new EkLinkedText(this, kTextFlags);
  infoText->minClientSize = {400, 400};
  infoText->SetFlag(EkControlFlag::plastic, true);
  SetClientControl(infoText);

  EkList<EkCheckBox*> boxes;
  if (element != nullptr) {
    EkList<const EkDefinition::InfoStep*> offered;
    // Screens are not optional, and an execute without a text gets no box: it runs or not by its
    // own "enabled".
    for (const EkDefinition::InfoStep& step : element->steps)
      if (!step.screen && !step.text.IsEmpty()) offered.Add(&step);
    // Collected backwards because the strips stack upwards. Steps A and B are added as B, then A,
    // which puts B at the bottom and A above it.
    for (int32_t i = offered.Count() - 1; i >= 0; --i) {
      auto* box =
          new EkCheckBox(this, EkString(), EkSetupRichText(offered[i]->text), EkValueBinding<uint8_t>(uint8_t{1}));
      EkSetupBindElement(box, const_cast<EkXmlItem*>(offered[i]->item));
      boxes.Add(box);
    }
  }
  if (offerUpdate != 0) {
    EkDefinition::Model& model = window->model;
    if (model.executeUpdate.item == nullptr)
      model.executeUpdate.item = new EkXmlItem(Definition(), EkDefinition::kExecuteUpdate);
    auto* box = new EkCheckBox(this, EkString(),
                               EkSetupRichText(EkTranslate("<b>Search for updates</b><p>The sofware supports automatic "
                                                           "update management. It is highly recommended to update it "
                                                           "now.")),
                               EkValueBinding<uint8_t>(uint8_t{0}));
    // The update search is set to not chosen before the box is tied to its element, whatever the
    // definition said; it takes a tick to choose it.
    model.ChooseEnabled(model.executeUpdate.item, false);
    EkSetupBindElement(box, const_cast<EkXmlItem*>(model.executeUpdate.item));
    boxes.Add(box);
  }
  // Bottom strips stack upwards: the executes show in document order, the update box above them.
  for (EkCheckBox* box : boxes) {
    (new EkLayoutBottom(this))->Add(box);
    // Connected after the boxes are tied to their elements, so only later changes reach
    // OnOptionChanged.
    box->OnChanged.Connect(this, &EkInfoSetupPage::OnOptionChanged);
    box->SetFlag(EkControlFlag::plastic, true);
    box->layoutRatio.height = 0;
  }
  if (boxes.Count() > 0) new EkLayoutOccupyBorder(this, 0, 0, 0, 64);
}

void EkInfoSetupPage::OnOptionChanged(EkOnNotifyParams& params) {
  auto* box = dynamic_cast<EkCheckBox*>(params.sender);
  if (box == nullptr) return;
  // A box without an element changes nothing.
  if (EkXmlItem* bound = EkSetupBoundElement(box)) Wizard()->model.ChooseEnabled(bound, box->GetState() != 0);
}

void EkInfoSetupPage::Execute(const EkDefinition::InfoStep& action) {
  // Done before the test of enabled and outside the try: a step without a destination throws to
  // the caller even when it is switched off, instead of showing a box.
  const EkString destination = ExpandPathMacros(
      EkDefinition::RequiredValue(action.hasDestination, action.destination, EkDefinition::kDestination));
  const bool wait = action.wait;
  if (!action.enabled) return;
  try {
    // "://" separates addresses from files. An address with another scheme than the two web ones
    // never reaches the opener and ends in the error box below.
    if (destination.Find(EkString("://")) >= 0) {
      if (!IsWebAddress(destination) || ekos::ShellOpen(destination.Utf8(), std::string(), wait) == -1)
        CannotExecute(destination);
    } else if (EkFileSystem::Exists(destination)) {
      // Runs in the file's own folder. A destination that does not exist is passed over without a
      // message.
      EkFileSystem::Execute(destination, nullptr, destination.FileDirectory(), wait);
    }
  } catch (const EkException& e) {
    // Shown but not thrown on, so one failed step does not keep the walk from the following steps.
    EkShowError(EkContentHandle::FromText(e.Message(), kTextFlags), this);
  }
}

const EkDefinition::InfoStep* EkInfoSetupPage::NextInfo() {
  if (element == nullptr) return nullptr;
  // With the steps execute, info, execute, the first call runs step 0 and returns step 1, leaving
  // position at 2; the second runs step 2 and returns null.
  while (position < static_cast<int32_t>(element->steps.size())) {
    const EkDefinition::InfoStep& step = element->steps[position];
    // Moved on before the step is run or returned, so the next call starts behind it and no
    // execute runs twice in one walk.
    ++position;
    if (step.screen) return &step;
    Execute(step);
  }
  return nullptr;
}

void EkInfoSetupPage::ComposeInfo(const EkDefinition::InfoStep& info, EkString& title, EkString& body) {
  const EkString& type = info.type;
  for (const BuiltInScreen& screen : kScreens) {
    if (!type.EqualsNoCase(EkString(screen.type))) continue;
    const EkString& name = Wizard()->productName;
    title = EkFormat(EkString(screen.title), name);
    // The maker's name is escaped because the body is read as STML, where its characters could be
    // taken for markup.
    body = EkFormat(EkString(screen.body), name, name, EkEscapeSTML(EkString::FromUtf8(EkMaker::kName)));
    // Refused by another installation's lock: nothing is corrupt.
    if (type.EqualsNoCase(EkString("error")) && Wizard()->refusedByAnother)
      body = EkFormat(EkTranslate(kAnotherInstallation), name);
    // The success pattern ends with an open "<cred>"; the address and the closing tag are added
    // here, so the two must be changed together.
    if (type.EqualsNoCase(EkString("success")))
      body += EkEscapeSTML(EkUpdateSettings::FromEnvironment().webAddress) + "</cred>.";
    return;
  }
  // Reached only when no built-in type matched: the element's own title and text are used.
  title = info.title;
  body = info.text;
}

int32_t EkInfoSetupPage::ShouldSkip(int32_t) {
  // Executes that stand before the first screen therefore run again each time the page is entered.
  // If there is no screen at all, every enabled step runs here and the page is passed over.
  position = 0;
  return OnLeaveNext();
}

int32_t EkInfoSetupPage::OnLeaveNext() {
  const EkDefinition::InfoStep* info = NextInfo();
  if (info == nullptr) return 1;
  EkString title;
  EkString body;
  ComposeInfo(*info, title, body);
  header->SetText(title);
  EkContentHandle content = EkSetupRichText(body);
  // The built-in success text ends with the maker's address: that run is the link.
  if (content->stml != nullptr && info->type.EqualsNoCase(EkString("success")))
    content->stml->MarkLink(EkUpdateSettings::FromEnvironment().webAddress, 0);
  infoText->SetContent(content);
  return 0;
}

void EkInfoSetupPage::OpenWebAddress() {
  const EkString address = EkUpdateSettings::FromEnvironment().webAddress;
  const EkString target = EkBrowserAddress(address);
  // Only a result of 0 counts as opened. Otherwise the box shows the address as configured, not
  // the form made for the browser.
  if (IsWebAddress(target) && ekos::ShellOpen(target.Utf8(), std::string(), false) == 0) return;
  EkShowInformation(
      EkContentHandle::FromText(EkFormat(EkTranslate("No web browser could be started. Please visit {0}."), address),
                                kTextFlags),
      this);
}

void EkInfoSetupPage::OnExit() {
  // The screens returned are dropped, as the loop is there for the executes NextInfo runs between
  // them. It starts at position, so steps already passed are not repeated.
  while (NextInfo() != nullptr) {
  }
}
