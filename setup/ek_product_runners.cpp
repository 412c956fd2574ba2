#include "setup/ek_product_runners.h"

#include "controls/ek_content.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_registry.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_files.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_update_installer_window.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "widgets/dialogs/ek_message_dialog.h"

#include <memory>

namespace {

const char* const kNoInstallation =
    "No installation has been found on this computer. You either didn't install the software or a buggy "
    "antivirus/registry cleaner removed important components. Please reinstall the software.";

// The window's native part goes before the object, whatever ends the run.
struct WindowScope {
  EkUpdateInstallerWindow& window;
  ~WindowScope() { window.DestroyWindowTree(); }
};

// The program without its payload over the installation's "setup.exe",
// replaced whole; a failure (the uninstaller running, say) leaves the old one.
void ReplaceUninstaller(EkSetupApplication& application, const EkString& directory) {
  try {
    std::unique_ptr<EkStream> image(application.payloadStream != nullptr
                                        ? application.payloadStream->OpenProgramImage()
                                        : new EkStdFileStream(application.filePath, EkFileRead));
    EkMemoryStream bytes;
    image->CopyTo(bytes);
    bytes.Seek(0, 0);
    EkWriteFileWithMode(EkString::CombinePath(directory, "setup.exe"), bytes.GetCurrentPointer(), bytes.Size(),
                        ekos::kMadeProgramMode);
  } catch (const EkException&) {
  }
}

}  // namespace

bool ShowUpdateSearch(const EkString& directory, EkExitStatus* outcome) {
  EkUpdateInstallerWindow window(nullptr, directory);
  WindowScope scope{window};
  if (!window.RunSearch()) {
    // Cancelled, nothing to update, or a search the state does not allow (its box said so).
    if (outcome != nullptr)
      *outcome = window.searchCancelled             ? EkExitStatus::kCancelled
                 : window.dialogs.ErrorsShown() > 0 ? EkExitStatus::kFailed
                                                    : EkExitStatus::kDone;
    return false;
  }
  if (outcome != nullptr) *outcome = window.outcome;
  return window.installer.FinishedItems() > 0;
}

EkExitStatus ShowUpdateInstaller(const EkString& directory, EkXmlItem* information, EkStream* packageStream) {
  EkUpdateInstallerWindow window(information, directory);
  WindowScope scope{window};
  window.SetPackageStream(packageStream);
  window.ShowModal(kEkKeepOwner);
  return window.outcome;
}

void FindInstalledProduct(EkSetupApplication& application) {
  EkXmlItem& definition = application.library;
  const EkDefinition::Model model = application.TakeDefinition();
  EkXmlItem* information = const_cast<EkXmlItem*>(model.information.item);
  if (information == nullptr) information = new EkXmlItem(&definition, EkDefinition::kUpdateInformation, EkString());
  EkDefinition::RequiredValue(model.hasName, model.name, EkDefinition::kName);
  const EkString key = model.InstallationName();
  EkString directory;
  try {
    // An entry that names no absolute program is no installation of ours.
    const EkString uninstaller = EkReadUninstallString(key);
    directory = EkFileSystem::MakeAbsolute(EkPathMacros::RequireAbsolute(uninstaller, uninstaller)).FileDirectory();
  } catch (const EkException&) {
    EkShowError(EkContentHandle::FromText(EkTranslate(kNoInstallation), 8));
    EkNoteExitStatus(EkExitStatus::kFailed);
    return;
  }
  // The state is read from the folder itself: one that is gone is an error,
  // whatever the current directory holds.
  EkFileSystem::SetCurrentDirectory(directory);
  EkNoteExitStatus(ShowUpdateInstaller(directory, information, application.librarySource));
  ReplaceUninstaller(application, directory);
}

void SearchAfterWizard(const EkDefinition::Model& definition, const EkString& uninstallerPath) {
  if (!definition.hasUpdateAddress || !definition.executeUpdate.enabled || uninstallerPath.IsEmpty()) return;
  // The installation is done whatever the search says: a failure is shown
  // with its own text and goes no further.
  try {
    EkFileSystem::SetCurrentDirectory(uninstallerPath.FileDirectory());
    ShowUpdateSearch(uninstallerPath.FileDirectory());
  } catch (const EkException& e) {
    EkShowError(EkContentHandle::FromText(e.Message(), 8));
  }
}
