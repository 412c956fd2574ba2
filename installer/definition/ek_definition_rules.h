// The definition check's own state, shared by the model's reader, which notes
// what one element shows as it reads it, and the rules over the whole model
// that run once it is read (ek_definition_rules.cpp). Not for other callers:
// they use ek_definition_check.h and ek_definition_model.h.
#pragma once

#include "core/ek_string.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class EkXmlItem;

namespace EkDefinition {

struct Model;
struct Shortcut;

// The passes of the check, in the order ek_definition_check.h gives: the
// first problem reported is the first noted of the lowest rank.
enum class Rank : uint8_t {
  kStructure,  // elements and attributes known, flags, ops, a file named twice in one directory
  kRequired,   // the attributes the installer cannot do without
  kRequiredDestinations,
  kSources,  // names inside their folders, nothing listed twice in one group
  kModes,
  kPaths,  // macros known, written paths not relative
  kRootDestinations,
  kHiddenDirectories,
  kDirectoryDefaults,
  kValues,
  kNames,
  kDriveNames,
  kLinks,
  kOverlaps,
  kTargets,
  kPlanned,
  kFilled,
  kNone,
};

class Checks {
 public:
  explicit Checks(bool refuseRelative) : refuseRelative(refuseRelative) {}

  // Whether a problem of rank would be the one reported so far.
  bool Wants(Rank rank) const { return rank < rank_; }
  // Keeps the problem when it is the first of a lower rank than the kept one.
  void Note(Rank rank, const EkXmlItem* item, EkString problem);
  void Require(const EkXmlItem* item, const char* attribute, Rank rank = Rank::kRequired);

  Rank rank() const { return rank_; }
  const EkXmlItem* item() const { return item_; }
  const EkString& problem() const { return problem_; }

  const bool refuseRelative;

  // ---- Gathered in document order for the rules over the whole model.
  struct PathUse {
    const EkXmlItem* item;
    EkString path;
    bool written;  // written to, so never relative
    bool address;  // a shortcut's or an execute's: may be a web address
  };
  std::vector<PathUse> paths;
  struct LinkUse {
    const EkXmlItem* item;
    EkString text;
    int32_t group = -1, entry = -1;  // its place in the model; -1 outside a group's entries
  };
  std::vector<LinkUse> links;
  struct Aimed {
    const EkXmlItem* item;
    EkString name, destination;
    bool execute = false;  // an information page's "execute", else a shortcut
  };
  std::vector<Aimed> aimed;  // the shortcuts and executes whose destination a group must install
  // The "default" elements of the directories, in order (Directory::defaults).
  std::vector<const EkXmlItem*> defaultItems;
  // The root's "installationname", as the product's main folder is named.
  bool hasInstallationName = false;
  // Configuration ids (folded) and their list as written; group names and directory ids (folded).
  std::set<std::u16string> configurationIds, groupNames, directoryIds;
  EkString knownConfigurations;

 private:
  Rank rank_ = Rank::kNone;
  const EkXmlItem* item_ = nullptr;
  EkString problem_;
};

// ---- What one element shows (ek_definition_rules.cpp).

// A file without a name inside a "dir": such a file stands in its group.
inline constexpr char kUnnamedInDir[] = "a <file> without a name stands in its group, not in a <dir>.";
// What an empty name would leave (NoteEmptyName): the product's, a shown
// directory's or configuration's.
inline constexpr char kProductNameUse[] =
    "the installer names the product's folder, run lock and uninstall entry with it";
inline constexpr char kLabelUse[] = "the wizard would show its choice without a label";
// An empty value of item's attribute (its "name" unless said) as a problem
// that says what it would leave.
void NoteEmptyName(Checks& checks, const EkXmlItem* item, const EkString& value, const char* use,
                   const char* attribute = "name");

bool HoldsControl(const EkString& text, bool linesAllowed = false);
// Whether path starts with a macro ("{programfiles}", given in macro) and a
// ".." step climbs above that macro's folder ("{programfiles}/.."): whether
// it reaches the root then depends on the system's folders and the wizard.
bool ClimbsAboveMacro(const EkString& path, EkString* macro = nullptr);
// The text with its control characters as the references that wrote them.
EkString Printable(const EkString& name);
// A source's name as the steps it reads below its folder, "." left out and
// ".." taken back; false when absolute, holding a control character or
// climbing above where it starts.
bool StaysInside(const EkString& name, std::vector<EkString>& components);
// "YYYY-MM-DD hh:mm:ss" with a real date and time.
bool IsTime(const EkString& text);

// Whether a link with this text, at a file of name (as written) in the
// folders dirs (outermost first) of a group, stays inside the group's folder,
// also with the folders left out (flattened) where a copy or the group says
// "ignoresubdirs".
bool LinkStays(const std::vector<EkString>& dirs, const EkString& name, bool flattened, const EkString& text);

// The time of item (the root's, an "updateinformation"'s) reads as one.
void NoteTime(Checks& checks, const EkXmlItem* item, const EkString& time);
// The root's "updateaddress" names a port the update search takes.
void NoteUpdateAddress(Checks& checks, const EkXmlItem* root, const EkString& address);
// A "name" (or "installationname") without control characters.
void NoteNameText(Checks& checks, const EkXmlItem* item, const char* attribute, const EkString* value);
// A shortcut's or shortcut directory's name names an entry inside its
// folder, and does not start as a drive does.
void NoteEntryName(Checks& checks, const EkXmlItem* item, const EkString& name);
// A shortcut's destination, arguments and text without control characters.
void NoteShortcutTexts(Checks& checks, const Shortcut& shortcut);
// The rules above for an element the model does not read (the root itself,
// and what stands inside "uninstall", "updateinformation" and
// "executeupdate"), read from its attributes; paths: its destination or
// defaults are paths the installer expands.
void NoteUnread(Checks& checks, const EkXmlItem* item, bool paths);

// A "shortcut" as ReadShortcuts reads each (ek_definition_model.cpp).
Shortcut ReadShortcut(const EkXmlItem& item);

// The rules over the whole definition, once it is read into model.
void RunWholeRules(const Model& model, Checks& checks);

}  // namespace EkDefinition
