// The typed model of a setup definition (installer/definition/ek_definition_model.h)
// read from generated definitions, as a product and as a package: every
// definition that reads into a model is then read by everything the wizard's
// pages and the install run read from it, without a throw. A product is
// walked with the components each configuration chooses by default, with
// every offered one chosen and with none: the directory page's rows and
// proposed folders, the processing page's folders and macros, each chosen
// group's and copy's destination as the install run expands it, the
// shortcuts' and the information pages' targets. Each entry of each group
// and copy is named under its destination as the install engine names it
// (Group::InstalledNames, then EkInstallOperations::ContainedPath); a
// refusal anywhere, or a file that would land on its folder, aborts.
// Dictionary: xml
// Links: ek_installer_engine ek_setup
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_definition_rules.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/definition/ek_path_macros.h"
#include "os/ek_os_files.h"
#include "setup/pages/ek_directory_setup_page.h"

#include "fuzz/fuzz_sysroot.h"
#include "fuzz/fuzz_xml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using EkDefinition::RequiredValue;

[[noreturn]] void Refused(const EkString& what, const char* how) {
  std::fprintf(stderr, "accepted, then %s: \"%s\"\n", how, what.Utf8().c_str());
  std::abort();
}

// The places of a group's entries below destination, for the group (copy
// null) or one of its copies.
void Plan(const EkDefinition::Group& group, const EkDefinition::Copy* copy, const EkString& destination) {
  std::vector<EkString> places;
  const std::vector<EkString> names = group.InstalledNames(copy);
  for (size_t i = 0; i < group.entries.size(); ++i) {
    const EkDefinition::Entry& entry = group.entries[i];
    const EkString& name = names[i];
    const EkString& at = entry.parent < 0 ? destination : places[static_cast<size_t>(entry.parent)];
    EkString place;
    try {
      place = EkInstallOperations::ContainedPath(at, name);
    } catch (const EkException&) {
      Refused(name, "refused by the install engine");
    }
    if (!entry.dir && place.Compare(at) == 0) Refused(name, "a file that lands on its folder");
    places.push_back(place);
  }
}

// The folder a chosen group or copy installs to, as the install run expands
// and places it: absolute once expanded, on a drive and below its root (the
// run refuses a root before it touches anything).
EkString Destination(const EkDefinition::Placement& place, const EkPathMacros& macros) {
  const EkString& written = RequiredValue(place.hasDestination, place.destination, EkDefinition::kDestination);
  const EkString path = EkPathMacros::RequireAbsolute(macros.ExpandPathMacros(written), written);
  const EkString logical = path.CharAt(0) == u'/' ? EkString("C:") + path : path;
  std::string absolute;
  if ((!ekos::ResolveLogical(logical.Utf8(), &absolute) || absolute.size() <= 2) &&
      !EkDefinition::ClimbsAboveMacro(written))
    throw EkException(EkString("the destination is a drive's root: ") + written);
  return path;
}

// The shortcuts of directory and of the folders it holds (the root's name is
// the product's, no folder's).
void Shortcuts(const EkDefinition::ShortcutDirectory& directory, const EkPathMacros& macros) {
  for (const EkDefinition::Shortcut& shortcut : directory.shortcuts) {
    EkInstallOperations::ContainedPath("C:/menu", RequiredValue(shortcut.hasName, shortcut.name, EkDefinition::kName));
    if (shortcut.hasPreset) continue;
    const EkString& written = RequiredValue(shortcut.hasDestination, shortcut.destination, EkDefinition::kDestination);
    const EkString target = macros.ExpandPathMacros(written);
    if (target.Find("://") < 0) EkPathMacros::RequireAbsolute(target, written);
  }
  for (const EkDefinition::ShortcutDirectory& inner : directory.directories) {
    EkInstallOperations::ContainedPath("C:/menu", RequiredValue(inner.hasName, inner.name, EkDefinition::kName));
    Shortcuts(inner, macros);
  }
}

// "/", "//", "C:/" and the like, which the directory page asks again for.
bool IsRootFolder(const EkString& text) {
  int32_t i = text.Length() >= 2 && text[1] == u':' ? 2 : 0;
  for (; i < text.Length(); ++i)
    if (text[i] != u'/' && text[i] != u'\\') return false;
  return true;
}

enum class Choice { kConfiguration, kEvery, kNone };

// The wizard's pages and the install run over model, the components chosen
// as choice says (kConfiguration: those of the configuration of id).
void Walk(EkDefinition::Model& model, Choice choice, const EkString& id) {
  RequiredValue(model.hasName, model.name, EkDefinition::kName);
  // The components page.
  for (const EkDefinition::Offer& offer : model.Offers()) {
    bool chosen = choice == Choice::kEvery || (choice == Choice::kConfiguration && offer.In(id));
    if (!offer.windows) chosen = false;
    model.ChooseEnabled(offer.item, chosen || offer.required);
  }
  // The directory page: each offered row's proposed folder, which Next chooses.
  EkPathMacros macros;
  macros.DefinePathMacros(false);
  for (EkDefinition::Directory& directory : model.directories) {
    if (!directory.windows) continue;
    const EkString& row = RequiredValue(directory.hasId, directory.id, EkDefinition::kId);
    RequiredValue(directory.hasName, directory.name, EkDefinition::kName);
    const EkString& written = RequiredValue(directory.hasDefault, directory.defaultPath, EkDefinition::kDefault);
    const EkString proposed =
        EkFileSystem::MakeAbsolute(EkPathMacros::RequireAbsolute(macros.ExpandPathMacros(written), written));
    for (const EkString& other : directory.defaults)
      EkPathMacros::RequireAbsolute(macros.ExpandPathMacros(other), other);
    EkDirectoryIsUsed(model, row);
    EkString shown = EkFileSystem::DisplayPath(proposed);
    if (IsRootFolder(shown)) shown = EkString("/typed/") + row;  // asked again: the user types one
    EkDefinition::Model::ChoosePath(directory, EkDirectoryAbsolutePath(shown));
  }
  // The processing page: the offered directories' macros.
  for (const EkDefinition::Directory& directory : model.directories)
    if (directory.windows)
      macros.DefinePathMacro(RequiredValue(directory.hasId, directory.id, EkDefinition::kId),
                             RequiredValue(directory.hasPath, directory.path, EkDefinition::kPath));
  // The install run.
  for (const EkDefinition::Group& group : model.groups) {
    if (group.enabled) Plan(group, nullptr, Destination(group, macros));
    for (const EkDefinition::Copy& copy : group.copies)
      if (copy.enabled) Plan(group, &copy, Destination(copy, macros));
  }
  Shortcuts(model.shortcuts, macros);
  // The information pages' programs and documents.
  for (const EkDefinition::InfoPage* page : {&model.onStart, &model.onSuccess, &model.onAbort, &model.onError})
    for (const EkDefinition::InfoStep& step : page->steps)
      if (!step.screen)
        macros.ExpandPathMacros(RequiredValue(step.hasDestination, step.destination, EkDefinition::kDestination));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ekfuzz::Sysroot();  // the standard folders lie below a scratch root
  for (const bool product : {true, false}) {
    EkXmlItem root;
    if (!ekfuzz::ParseXml(data, size, root)) return 0;
    std::vector<std::pair<Choice, EkString>> choices{
        {Choice::kConfiguration, EkString()}, {Choice::kEvery, EkString()}, {Choice::kNone, EkString()}};
    try {
      const EkDefinition::Model model = EkDefinition::ReadValidDefinition(root, product);
      for (const EkDefinition::Group& group : model.groups) {
        Plan(group, nullptr, "C:/dest");
        for (const EkDefinition::Copy& copy : group.copies) Plan(group, &copy, "C:/dest");
      }
      // A package goes to the installed product's run, not to the wizard.
      if (!product || model.package) continue;
      for (const EkDefinition::Configuration& configuration : model.configurations)
        if (configuration.windows) choices.emplace_back(Choice::kConfiguration, configuration.id);
    } catch (const EkException&) {
      continue;
    }
    // Each walk writes its choices into the elements: a tree of its own.
    for (const auto& [choice, id] : choices) {
      EkXmlItem tree;
      ekfuzz::ParseXml(data, size, tree);
      EkDefinition::Model model = EkDefinition::ReadValidDefinition(tree, product);
      try {
        Walk(model, choice, id);
      } catch (const EkException& e) {
        Refused(e.Message(), "refused by the wizard or the install run");
      }
    }
  }
  return 0;
}
