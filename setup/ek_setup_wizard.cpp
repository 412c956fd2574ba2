#include "setup/ek_setup_wizard.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_registry.h"
#include "os/ek_os_process.h"
#include "setup/ek_product_runners.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_dialogs.h"
#include "setup/pages/ek_component_setup_page.h"
#include "setup/pages/ek_configuration_setup_page.h"
#include "setup/pages/ek_directory_setup_page.h"
#include "setup/pages/ek_info_setup_page.h"
#include "setup/pages/ek_licence_setup_page.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "streams/ek_large_resource_library.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_color_box.h"

#include <memory>
#include <utility>

namespace {

constexpr uint8_t kTextFlags = 8;

EkContentHandle PlainText(const EkString& text) { return EkContentHandle::FromText(text, kTextFlags); }

// The information page as its wizard page takes it: null where the definition has none.
const EkDefinition::InfoPage* Shown(const EkDefinition::InfoPage& page) {
  return page.item != nullptr ? &page : nullptr;
}

}  // namespace

// ---- Element binding

void EkSetupBindElement(EkControl* control, EkXmlItem* element) {
  const int32_t slot = control->properties.SlotOf(0);
  if (slot >= 0) control->properties.Erase(slot);
  control->properties.Insert(0, reinterpret_cast<intptr_t>(element), 0);
}

EkXmlItem* EkSetupBoundElement(EkControl* control) {
  const int32_t slot = control->properties.SlotOf(0);
  return slot < 0 ? nullptr : reinterpret_cast<EkXmlItem*>(control->properties.slots[slot].first);
}

// ---- EkSetupPage

EkSetupPage::EkSetupPage(EkControl* parent, const EkString& name) : EkPanel(parent, name, false) {
  SetVisible(false);
  layoutPlacement = static_cast<uint8_t>(EkAlignment::Parse("center,center"));
}

int32_t EkSetupPage::ShouldSkip(int32_t) { return 0; }
int32_t EkSetupPage::CanGoNext() { return 1; }
int32_t EkSetupPage::CanGoBack() { return 1; }
int32_t EkSetupPage::CanExit() { return 1; }
int32_t EkSetupPage::OnLeaveNext() { return 1; }
int32_t EkSetupPage::OnLeaveBack() { return 1; }
void EkSetupPage::OnExit() {}
void EkSetupPage::StopWorker() {}

EkSetupWindow* EkSetupPage::Wizard() const { return static_cast<EkSetupWindow*>(window); }

EkXmlItem* EkSetupPage::Definition() const { return Wizard()->Definition(); }

bool EkSetupPage::IsFirstPage() {
  const EkList<EkSetupPage*>& pages = Wizard()->pages;
  return pages.Count() > 0 && pages[0] == this;
}

bool EkSetupPage::IsLastPage() {
  const EkList<EkSetupPage*>& pages = Wizard()->pages;
  return pages.Count() == 0 || pages.Last() == this;
}

void EkSetupPage::UpdateNavigation() {
  EkSetupWindow* w = Wizard();
  w->nextButton->SetVisible(closing == 0);
  w->previousButton->SetVisible(closing == 0);
  w->nextButton->SetEnabled(!IsLastPage() && CanGoNext() != 0);
  w->previousButton->SetEnabled(!IsFirstPage() && CanGoBack() != 0);
  w->exitButton->SetVisible(CanExit() != 0);
}

void EkSetupPage::OnControlChanged(EkOnNotifyParams&) { UpdateNavigation(); }

void EkSetupPage::Present() {
  EkSetupWindow* w = Wizard();
  w->currentPage = this;
  SetVisible(true);
  UpdateNavigation();
}

void EkSetupPage::GoToPage(int32_t backward) {
  EkSetupWindow* w = Wizard();
  // Entered, or passed over where the definition gives it nothing to show.
  if (this == w->errorPage)
    w->outcome = EkExitStatus::kFailed;
  else if (this == w->abortPage)
    w->outcome = EkExitStatus::kCancelled;
  try {
    const int32_t skip = ShouldSkip(backward);
    if (skip == kLeftForAnotherPage) return;
    if (skip == 0) {
      Present();
      return;
    }
    EkSetupPage* other = backward != 0 ? previousPage : nextPage;
    if (other == nullptr) {
      if (backward != 0 && w->currentPage != nullptr) {
        // Every page before the one the user left is passed over: back there,
        // rather than ending the wizard as if it had finished.
        w->currentPage->Present();
        return;
      }
      w->End(EkSetupWindow::kResultFinished);
      return;
    }
    OnLeaveNext();
    SetVisible(false);
    other->GoToPage(backward);
  } catch (const EkException& e) {
    SetVisible(false);
    // The error page failing itself still shows, rather than entering it again.
    if (this == w->errorPage)
      Present();
    else
      w->errorPage->GoToPage(0);
    EkShowError(PlainText(e.Message()), this);
  }
}

// The keys that left a page from one of its controls go on from Next (where
// it can take them), not from the control after the hidden one: Enter again
// must not go back.
void EkSetupPage::GoNext() {
  if (IsLastPage() || CanGoNext() == 0) return;
  if (OnLeaveNext() == 0) return;
  if (nextPage == nullptr) {
    Wizard()->End(EkSetupWindow::kResultFinished);
    return;
  }
  const bool focused = ContainsFocus();
  SetVisible(false);
  nextPage->GoToPage(0);
  if (focused) Wizard()->nextButton->SetFocus();
}

void EkSetupPage::GoBack() {
  if (IsFirstPage() || CanGoBack() == 0) return;
  if (OnLeaveBack() == 0) return;
  if (previousPage == nullptr) return;
  const bool focused = ContainsFocus();
  SetVisible(false);
  previousPage->GoToPage(1);
  if (focused) Wizard()->nextButton->SetFocus();
}

void EkSetupPage::ConfirmExit() {
  EkSetupWindow* w = Wizard();
  if (closing != 0) {
    OnExit();
    w->End(EkSetupWindow::kResultClosed);
    return;
  }
  const EkDefinition::Model& model = w->model;
  const EkString question =
      model.hasExitConfirm ? model.exitConfirm : EkTranslate("Are you sure you want to exit the installation.");
  if (!EkAskQuestion(PlainText(question), this)) return;
  OnExit();
  SetVisible(false);
  w->abortPage->GoToPage(0);
}

EkString EkSetupPage::ExpandPathMacros(const EkString& text) { return Wizard()->ExpandPathMacros(text); }

// ---- EkStaticHeader

EkStaticHeader::EkStaticHeader(EkSetupPage* page, const EkString& name, const EkString& text)
    : EkStaticMultiLine(page, name, EkString(), kTextFlags) {
  SetText(text);
  SetFlag(EkControlFlag::plastic, true);
}

void EkStaticHeader::SetText(const EkString& text) {
  if (text.IsEmpty())
    SetContent(PlainText(EkString()));
  else
    SetContent(EkSetupRichText(EkFormat(EkString("<left><l1><cred>{0}</left><p>"), text)));
}

// ---- EkSetupWindow

EkSetupWindow::EkSetupWindow(EkLargeResourceLibrary* libraryArg, EkDefinition::Model* checked)
    : EkControl(nullptr, "EkSetupWindow"), library(libraryArg) {
  if (checked != nullptr && checked->root == library) {
    model = std::move(*checked);
    *checked = EkDefinition::Model();
  } else {
    // Not given the program's checked model: checked here as the program
    // checks it, so a definition it would refuse builds no wizard either.
    model = EkDefinition::ReadInstallerDefinition(*library);
  }
  LoadEntries();
  UninstallEarlierProducts();
  DefinePathMacros();
  adminRights = 1;
  productName = EkDefinition::RequiredValue(model.hasName, model.name, EkDefinition::kName);
  const EkString title = productName + EkTranslate(" installer");
  CreateAsWindow(nullptr, title, 1, {0, 0}, {1, 1}, 0);
  SetCaptionType(0);
  // No caption of its own; a window manager may minimise it, as nothing
  // else can (a manager that gives no window back is asked for none).
  SetCaptionFlags(CaptionMinimize);
  SetFlag(EkControlFlag::resizableX, false);
  SetFlag(EkControlFlag::resizableY, false);
  // Escape is a close request: the exit question where Exit is offered (QueryClose).
  SetFlag(EkControlFlag::autoSaveState, false);
  SetFlag(EkControlFlag::enableSaveState, false);
  SetFlag(EkControlFlag::frameVariant, true);

  EkContentHandle headerContent;
  if (model.topImage != nullptr) {
    headerContent = EkContentHandle::FromBitmap(&topImage);
  } else {
    headerContent = PlainText(title);
  }
  auto* gradient = new EkPanelGradientBlack(this, "gradient", headerContent, true);
  gradient->SetFont(EkStdFont::Large3);
  (new EkLayoutTop(this))->Add(gradient);
  // Side layouts take their strips in creation order: the button row's before the image column's.
  auto* bottom = new EkLayoutBottom(this);
  if (model.leftImage != nullptr) {
    auto* image = new EkStatic(this, "leftimage", EkContentHandle::FromBitmap(&leftImage));
    (new EkLayoutLeft(this))->Add(image);
  }
  new EkLayoutOccupyBorder(this, 8, 8, 8, 0);
  auto* overlay = new EkLayoutSwitch(this);

  if (model.onStart.item != nullptr) pages.Add(new EkInfoSetupPage(this, "onstart", &model.onStart, 0));
  if (model.licence != nullptr) pages.Add(new EkLicenceSetupPage(this, "licence"));
  if (!model.configurations.empty()) pages.Add(new EkConfigurationSetupPage(this, "configuration"));
  if (!model.groups.empty()) pages.Add(new EkComponentSetupPage(this, "components"));
  if (!model.directories.empty()) pages.Add(new EkDirectorySetupPage(this, "directories"));
  pages.Add(new EkProcessingSetupPage(this, "processing"));
  auto* success = new EkInfoSetupPage(this, "onsuccess", Shown(model.onSuccess), model.hasUpdateAddress ? 1 : 0);
  success->closing = 1;
  pages.Add(success);

  EkControlList chain;
  for (int32_t i = 0; i < pages.Count(); ++i) {
    EkSetupPage* page = pages[i];
    page->previousPage = i > 0 ? pages[i - 1] : nullptr;
    page->nextPage = i + 1 < pages.Count() ? pages[i + 1] : nullptr;
    page->minClientSize = {400, 0};
    overlay->Add(page);
    chain.Add(page);
  }
  chain.ShowOnly(pages[0], false);
  minClientSize = {750, 400};

  abortPage = new EkInfoSetupPage(this, "onabort", Shown(model.onAbort), 0);
  errorPage = new EkInfoSetupPage(this, "onerror", Shown(model.onError), 0);
  for (EkInfoSetupPage* page : {abortPage, errorPage}) {
    page->closing = 1;
    pages.Add(page);
    overlay->Add(page);
  }

  BuildButtons(bottom);
  componentsEnabled = 1;
  pages[0]->GoToPage(0);
}

EkSetupWindow::~EkSetupWindow() {
  for (EkSetupPage* page : pages) page->StopWorker();
}

void EkSetupWindow::UninstallEarlierProducts() {
  EkList<EkString> names;
  EkList<EkString> paths;
  for (const EkString& name : model.uninstalls) {
    try {
      const EkString entry = EkReadUninstallString(name);
      const EkString path = EkFileSystem::MakeAbsolute(EkPathMacros::RequireAbsolute(entry, entry));
      // Only a program is started, never a document through the desktop's opener.
      if (!ekos::IsExecutableFile(path.Utf8())) continue;
      names.Add(name);
      paths.Add(path);
    } catch (const EkException&) {
    }
  }
  if (names.Count() == 0) return;
  const EkString question = EkTranslate("Setup needs to uninstall following software from your computer.") + "\n\n" +
                            EkString::Join(names, "\n") + "\n\n" + EkTranslate("Do you want to proceed?");
  if (!EkAskQuestion(PlainText(question), nullptr)) return;
  for (const EkString& path : paths) ekos::SpawnProgram(path.Utf8(), {"uninstall"}, std::string(), true);
}

void EkSetupWindow::LoadEntries() {
  for (auto [element, image] : {std::pair{model.topImage, &topImage}, std::pair{model.leftImage, &leftImage}}) {
    if (element != nullptr) {
      EkMemoryStream bytes;
      library->ReadEntry(const_cast<EkXmlItem*>(element), bytes);
      image->LoadTGA(bytes, true);
    }
  }
  if (model.licence != nullptr) {
    EkMemoryStream bytes;
    library->ReadEntry(const_cast<EkXmlItem*>(model.licence), bytes);
    licenceText = bytes.ReadAllText(true);
  }
}

void EkSetupWindow::BuildButtons(EkLayout* bottom) {
  auto* box = new EkColorBox(this, "Buttons");
  box->colourIndex = EkStdColor::Dark;
  box->layoutRatio.height = 0;
  bottom->Add(box);
  auto* row = new EkLayoutHorizontal(box);
  row->SetDefaultBorder(4, 4);
  // The buttons keep their text's width (at least kMinButtonWidth) at the
  // row's right; the empty label before them takes the spare width.
  auto* spare = new EkStatic(box, "Spare", EkContentHandle::Create(), true);
  spare->layoutRatio.width = 100;
  row->Add(spare);
  auto make = [&](const char* id, const char* text, void (EkSetupWindow::*handler)(EkOnClickParams&)) {
    auto* button = new EkButton(box, id, EkContentHandle::FromText(text));
    button->SetFont(EkStdFont::Large1);
    button->layoutRatio.width = 0;
    button->minClientSize.width = kMinButtonWidth;
    button->OnButtonClick.Connect(this, handler);
    row->Add(button);
    return button;
  };
  previousButton = make("Prev", "< Previous", &EkSetupWindow::OnPrevious);
  nextButton = make("Next", "Next >", &EkSetupWindow::OnNext);
  exitButton = make("Exit", "Exit", &EkSetupWindow::OnExit);
  // Enter goes on from any control that does not take it: Next, or on the
  // closing pages, where Next is hidden, Exit. The buttons keep their row's
  // font; the style's edge marks the one Enter presses.
  for (EkButton* button : {nextButton, exitButton}) {
    button->MakeDefaultButton();
    button->SetFont(EkStdFont::Large1);
  }
  nextButton->SetFocus();
}

EkXmlItem* EkSetupWindow::Definition() const { return library; }

void EkSetupWindow::DefinePathMacros() { pathMacros.DefinePathMacros(x64Configuration != 0); }

void EkSetupWindow::DefinePathMacro(const EkString& name, const EkString& value) {
  pathMacros.DefinePathMacro(name, value);
}

EkString EkSetupWindow::ExpandPathMacros(const EkString& text) const { return pathMacros.ExpandPathMacros(text); }

void EkSetupWindow::GetLayoutDrivenAxes(uint8_t& bits) { bits = 0; }

bool EkSetupWindow::QueryClose() {
  if (currentPage != nullptr && exitButton != nullptr && exitButton->GetFlag(EkControlFlag::visible) &&
      exitButton->IsEnabled())
    currentPage->ConfirmExit();
  return false;
}

void EkSetupWindow::End(int32_t result) {
  if (endedWith_ == 0) endedWith_ = result;
  if (IsRunningModally()) CloseWithResult(result);
}

int32_t EkSetupWindow::ShowModal(EkControl* owner) {
  if (endedWith_ != 0) return endedWith_;
  return EkControl::ShowModal(owner);
}

void EkSetupWindow::OnExit(EkOnClickParams&) {
  if (currentPage != nullptr) currentPage->ConfirmExit();
}

void EkSetupWindow::OnNext(EkOnClickParams&) {
  if (currentPage != nullptr) currentPage->GoNext();
}

void EkSetupWindow::OnPrevious(EkOnClickParams&) {
  if (currentPage != nullptr) currentPage->GoBack();
}

// ---- The runner

void RunSetupWizard(EkSetupApplication& application) {
  EkDefinition::Model model = application.TakeDefinition();
  EkSetupWindow wizard(&application.library, &model);
  wizard.ShowModal(nullptr);
  // A search that follows leaves the installation done whatever it finds.
  EkNoteExitStatus(wizard.outcome);
  SearchAfterWizard(wizard.model, wizard.uninstallerPath);
}
