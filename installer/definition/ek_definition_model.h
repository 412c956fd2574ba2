// EkDefinition::Model: a setup definition read once into types. The check
// (ek_definition_check.h) is that reading with each problem noted as the
// reader meets it, and the rules that need the whole definition run over the
// model after it: a definition that builds a model installs. The defaults
// live in the types (a group is not enabled unless it says so, its folder is
// made unless it says "0" ...), every part keeps its element for the
// packer's line, and every name an entry installs under has passed the one
// rule for names (NameSteps), copies' extension swaps included: a definition
// that reads into a model plans its installation without a name refused.
//
// The raw elements stay where the program writes them back ("setup.state":
// the pages' choices, the paths the installer adds).
#pragma once

#include "core/ek_string.h"
#include "installer/definition/ek_definition_check.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class EkXmlItem;

namespace EkDefinition {

enum class Op : uint8_t { kCreate, kUpdate, kDelete, kLeave };

// A "file" or "dir" of a group.
struct Entry {
  const EkXmlItem* item = nullptr;
  bool dir = false;
  Op op = Op::kCreate;
  bool rewritable = true;
  // A "mode": givesMode when there is one, hasMode when it reads as a file
  // mode (ParseFileMode), held in mode; one that does not, as written, in badMode.
  bool givesMode = false, hasMode = false;
  // A file's "md5": hasMd5 when there is one, md5Read when it is 32
  // hexadecimal digits (ParseDigest), held in md5.
  bool hasMd5 = false, md5Read = false;
  int32_t parent = -1;  // its "dir" among the group's entries; -1 at the group
  uint32_t mode = 0;
  uint8_t md5[16] = {};
  // As written; an unnamed file's is the file name of its group's "path".
  EkString name;
  EkString badMode;
  // What the install plan reads beyond the above. A "setup.state" the check
  // never saw may lack "name" or "op", or hold an op none of the four.
  bool hasName = false, hasOp = false, knownOp = true;
  bool fromPath = false;  // an unnamed file: its name is its group's "path"'s
  bool link = false;      // made as a symbolic link (the packer's "link"), to linkText
  bool hasSize = false;   // the packer's "filesize"
  int64_t size = 0;
  EkString linkText;
  // The packer's "hardlink": the path in the group of the earlier file this
  // one is a second name of (Group::HardLinkSources); empty for none.
  EkString hardLink;
};

// What a group and a copy both say: where they install and how they are offered.
struct Placement {
  const EkXmlItem* item = nullptr;
  EkString name, destination, configurations, text;
  bool hasName = false, listsConfigurations = false, hasDestination = false, enabled = false, required = false,
       createPath = true, ignoreSubdirs = false, windows = true;
};

// A "copy" of a group: its files once more, elsewhere.
struct Copy : Placement {
  std::vector<std::pair<EkString, EkString>> extensions;  // "src" to "dst"

  // The name an entry's file installs under in this copy: its extension
  // swapped by the first "extension" whose "src" it has.
  EkString Swapped(const EkString& name) const;
};

// A "files" group.
struct Group : Placement {
  EkString path;
  bool rewritable = true, uninstall = true, removeLastFileFromPath = false;
  std::vector<Entry> entries;  // in the definition's order, a "dir" before what it holds
  std::vector<Copy> copies;

  // The names the entries install under, one per entry, in the group's own
  // folder (copy null) or in copy's: an entry's own, its extension swapped
  // by the copy.
  std::vector<EkString> InstalledNames(const Copy* copy) const;
  // For each entry, the earlier file its "hardlink" names (by the path of
  // its names' steps in the group, compared as written); -1 for none.
  std::vector<int32_t> HardLinkSources() const;
  // The path of each entry in the group: its folders' and its own names'
  // steps joined with "/" (what a "hardlink" names).
  std::vector<EkString> PathsInGroup() const;
};

struct Directory {
  const EkXmlItem* item = nullptr;
  EkString id, name, defaultPath;
  std::vector<EkString> defaults;  // the "default" elements' texts
  bool windows = true;
  // The directory page's reading: its explanation, and the "path" chosen there (ChoosePath).
  EkString text, path;
  bool hasId = false, hasName = false, hasDefault = false, hasPath = false;
};

struct Configuration {
  const EkXmlItem* item = nullptr;
  EkString id, name, text;
  bool windows = true;
  bool components = true;  // "setup": the components page shows
  bool x64 = false;        // only for a 64-bit system
};

// A group or a copy as the components page offers it.
struct Offer {
  const EkXmlItem* item = nullptr;
  EkString title;        // its "name"; a copy without one, its group's
  EkString description;  // its text
  bool required = false, windows = true;
  bool listsConfigurations = false;  // has "configurations"
  EkString configurations;

  // Whether the configuration of id includes it: always without a
  // "configurations", else when the list names id (folded).
  bool In(const EkString& id) const;
};

// The packer's: an element whose "name" is a file of the payload besides the
// groups' ("licence", "topimage", "leftimage"), and where it stands among them.
struct PayloadFile {
  const EkXmlItem* item = nullptr;
  EkString name;
  size_t groupsBefore = 0;  // the "files" groups ahead of it in the definition
};

// ---- Shortcuts and update information: what the shortcuts and the update
// installer read. A "setup.state" and an update index's item read the same
// way, unchecked: a value missing is told by its "has" flag, and the flags
// read as the installer always read them (a number, not 0).

// A "shortcut": a desktop entry for a path or an address, or a preset
// ("uninstall", "update") that runs the uninstaller with it.
struct Shortcut {
  const EkXmlItem* item = nullptr;
  EkString name, destination, arguments, preset, text;
  bool hasName = false, hasDestination = false, hasPreset = false;
  bool desktop = false;  // on the desktop rather than in the menu
};

// A "shortcutdirectory" (or the root): its shortcuts, then its directories.
struct ShortcutDirectory {
  const EkXmlItem* item = nullptr;
  EkString name;
  bool hasName = false;
  std::vector<Shortcut> shortcuts;
  std::vector<ShortcutDirectory> directories;
};

// An "updateinformation", or an update index's item, which says the same.
struct UpdateInformation {
  const EkXmlItem* item = nullptr;
  EkString name, time, execute, showInfo, text;
  bool hasName = false, hasTime = false, hasExecute = false, hasShowInfo = false, hasRestart = false;
  bool restart = false;  // the installer exits after it
  int64_t kind = 0;      // "package": 0 an update

  // A package rather than an update: its kind's low byte is not 0.
  bool Package() const { return (kind & 0xFF) != 0; }
};

// The shortcuts of element (a definition's or a "setup.state"'s root).
ShortcutDirectory ReadShortcuts(const EkXmlItem& element);
// item read as an "updateinformation".
UpdateInformation ReadUpdateInformation(const EkXmlItem& item);
// The first "updateinformation" of root; false when it has none.
bool ReadPackageInformation(const EkXmlItem& root, UpdateInformation* information);
// The "files" groups of root as far as they read: a "setup.state"'s or a
// package's, whose copies may go without a name in a group without one.
std::vector<Group> ReadGroups(const EkXmlItem& root);
// value when has, else throws as EkXmlItem::GetRequiredAttribute does for attribute.
const EkString& RequiredValue(bool has, const EkString& value, const char* attribute);

// ---- The wizard's own pages: the information pages, the licence, the
// images, the update offer.

// A step of an information page, in document order: an "info" is one
// screen, an "execute" a program, document or web address opened when the
// page's walk passes it.
struct InfoStep {
  const EkXmlItem* item = nullptr;
  bool screen = false;   // an "info"; else an "execute"
  EkString text;         // a screen's body; an execute's offer (none: not offered)
  EkString type, title;  // a screen's
  EkString destination;  // an execute's
  bool hasDestination = false, wait = false;
  bool enabled = true;  // an execute's; its check box chooses it (ChooseEnabled)
};

// "onstart", "onsuccess", "onabort" or "onerror"; without an item the
// definition has none.
struct InfoPage {
  const EkXmlItem* item = nullptr;
  std::vector<InfoStep> steps;
};

// "executeupdate": whether the update search runs after the wizard. The
// success page adds the element when it offers the search.
struct UpdateOffer {
  const EkXmlItem* item = nullptr;
  bool enabled = false;
};

struct Model {
  const EkXmlItem* root = nullptr;
  EkString name, installationName, id, time, updateAddress, exitConfirm;
  bool hasUpdateAddress = false, hasExitConfirm = false;
  bool package = false;  // an update or a package: it has an "updateinformation"
  std::vector<Directory> directories;
  std::vector<Configuration> configurations;
  std::vector<Group> groups;

  // Every group, each followed by its copies.
  std::vector<Offer> Offers() const;

  // The uninstall entry's key name: "installationname", else "name".
  EkString InstallationName() const { return installationName.IsEmpty() ? name : installationName; }

  // The packer's: the payload files besides the groups', in the definition's order.
  std::vector<PayloadFile> payloadFiles;
  // Shortcuts and update information.
  ShortcutDirectory shortcuts;    // the root's
  UpdateInformation information;  // read when package

  // ---- What the wizard's pages read besides the components
  bool hasName = false, hasTime = false;
  InfoPage onStart, onSuccess, onAbort, onError;
  const EkXmlItem* licence = nullptr;  // none: no licence page
  EkString agreeText;
  bool hasAgreeText = false;
  const EkXmlItem* topImage = nullptr;
  const EkXmlItem* leftImage = nullptr;
  std::vector<EkString> uninstalls;  // "uninstall" texts: the products to remove first
  UpdateOffer executeUpdate;

  // The user's choice of "enabled" for the part whose element is item (a
  // group, a copy, an execute, "executeupdate"): written to the element,
  // which goes to "setup.state", and here, where the pages read it after.
  void ChooseEnabled(const EkXmlItem* item, bool enabled);
  // The directory page's choice, written to the element as "path" and here.
  static void ChoosePath(Directory& directory, const EkString& path);
};

// Reads root into a model and checks it as CheckDefinition does (fail gets
// the first problem and throws).
Model ReadDefinition(const EkXmlItem& root, const DefinitionFailure& fail, bool refuseRelative = true);

// The installer's side: throws as RefuseInvalidDefinition.
Model ReadValidDefinition(const EkXmlItem& root, bool refuseRelative = true);
// Whether root is an update's or a package's definition (it holds an
// "updateinformation"): its groups pair with the installation's by position,
// so one may be empty, and their paths may be relative.
bool IsPackageDefinition(const EkXmlItem& root);
// The installer's own definition, with a package's rules when it is one
// (IsPackageDefinition); then as ReadValidDefinition.
Model ReadInstallerDefinition(const EkXmlItem& root);

// The packer's: the groups with their entries and the payload files of a
// definition, checked or not, read as far as they go; the rest of the model
// stays empty, and nothing throws.
Model ReadPackedParts(const EkXmlItem& root);
// ---- The install plan's reading.
// Reads only the root's own attributes of a definition or a "setup.state":
// the product's names and time. Without a "name" it throws (RequiredValue)
// when nameRequired, as the installer's run lock, journal and uninstall entry
// read it.
Model ReadProduct(const EkXmlItem& root, bool nameRequired = true);
// Whether a "dir" that installs under name is left out, its entries going to
// its folder's, where a group's or copy's sub-folders are ("ignoresubdirs"):
// up to the first whose name holds a ".".
inline bool LeftOutFlat(const EkString& name) { return name.IndexOf(u'.') < 0; }

}  // namespace EkDefinition
