// The product runners the run operation hands its modes to: the update
// search, the update package (found through its uninstall entry), the update
// installer window of one package, and the search that follows the wizard.
// Each makes its window as a local object, shows it and destroys it.
#pragma once

#include "core/ek_string.h"
#include "installer/engine/ek_exit_status.h"

class EkSetupApplication;
class EkStream;
class EkXmlItem;
namespace EkDefinition {
struct Model;
}

// The search form for the installation in directory (absolute): the
// search window shows while the update server is asked (its Cancel ends the
// search), then the search form, modal when there is something to install.
// An EkException of the search leaves it (the window is gone). Whether at
// least one update or package was installed; *outcome, when given, is how
// the search ended (nothing to update counts as done).
bool ShowUpdateSearch(const EkString& directory, EkExitStatus* outcome = nullptr);
// The package form of information for the installation in directory
// (absolute), installing from the package library's stream; modal. How its
// run ended.
EkExitStatus ShowUpdateInstaller(const EkString& directory, EkXmlItem* information, EkStream* packageStream);
// The update package: the installation named by the definition's
// "installationname" (else "name") is found through its uninstall entry
// and updated there; its uninstaller is then replaced by this program.
// Notes the exit status.
void FindInstalledProduct(EkSetupApplication& application);
// After the wizard (definition: the setup definition as the wizard leaves
// it): with "updateaddress" and "executeupdate" "enabled" not 0, and an
// installation that got as far as its uninstaller, the search runs from the
// installation's directory. A failed search is shown with its own text (an
// error box, no owner) and leaves nothing.
void SearchAfterWizard(const EkDefinition::Model& definition, const EkString& uninstallerPath);
