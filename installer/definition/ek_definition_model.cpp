/*
 * Turns the element tree of a setup definition into a Model in one walk and, when a Checks is
 * given, notes the problems met on the way. Reader does the walk: the root's attributes first,
 * then each child by its Kind, with a group's folders read recursively. ReadDefinition then lets
 * RunWholeRules judge the finished model together with what was collected in Checks, and fails
 * with the problem Checks holds. Readers for a part of the tree run without Checks and refuse
 * little or nothing. The model keeps pointers into the tree, so the tree must outlive it.
 */
#include "installer/definition/ek_definition_model.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_list.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_definition_rules.h"
#include "installer/definition/ek_install_clashes.h"
#include "streams/ek_xml_item.h"

#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace EkDefinition {

namespace {

// Match hands back the very pointer listed here and the readers compare it with ==, so a rule must
// list the shared name constants; a literal of equal text would match the attribute and could then
// be passed over by the reader.
struct Rule {
  std::vector<const char*> attributes;  // besides those the packer fills in
  std::vector<const char*> children;    // elements the installer acts on inside it
  std::vector<const char*> reads = {};  // read from a "setup.state", though a definition may not say them
};

// What the installer reads in each element it acts on.
const Rule kRootRule = {{kName, kInstallationName, kId, kTime, kUpdateAddress, kExitConfirm, kMainPath, kAdminRights},
                        {}};
const Rule kFilesRule = {{kName, kPath, kDestination, kEnabled, kRequired, kCreatePath, kIgnoreSubdirs, kRewritable,
                          kUninstall, kRemoveLastFileFromPath, kWindows, kConfigurations},
                         {kFile, kDir, kCopy}};
const Rule kDirRule = {{kName, kOp, kRewritable}, {kFile, kDir}, {kMode}};
const Rule kFileRule = {{kName, kOp, kRewritable, kMode}, {}};
const Rule kCopyRule = {
    {kDestination, kEnabled, kCreatePath, kIgnoreSubdirs, kWindows, kName, kRequired, kConfigurations}, {kExtension}};
const Rule kExtensionRule = {{kSrc, kDst}, {}};
const Rule kShortcutDirectoryRule = {{kName}, {kShortcut}};
const Rule kShortcutRule = {{kName, kDestination, kPreset, kArguments, kDesktop}, {}};
const Rule kLicenceRule = {{kName, kAgreeText}, {}};
const Rule kImageRule = {{kName}, {}};
const Rule kDirectoryRule = {{kId, kName, kDefault, kWindows}, {kDefault}, {kPath}};
const Rule kDefaultRule = {{}, {}};
const Rule kConfigurationRule = {{kId, kName, kWindows, kSetup, kX64}, {}};
const Rule kPageRule = {{}, {kInfo, kExecute}};
const Rule kInfoRule = {{kType, kTitle}, {}, {kDestination, kWait, kEnabled}};
const Rule kExecuteRule = {{kDestination, kWait, kEnabled}, {}, {kType, kTitle}};
// Match accepts these under whatever rule it is given, so they are known in every element read
// through it. ReadEntry stores the link, hard link, digest and size of a file; the other two are
// accepted without being stored.
const char* const kFilledIn[] = {kFileStart, kFileSize, kMd5, kCurrentPath, kLink, kHardLink};
// The attributes that read "0" or "1".
const char* const kFlags[] = {
    kEnabled, kRequired, kCreatePath, kIgnoreSubdirs, kRewritable, kUninstall, kRemoveLastFileFromPath,
    kWindows, kDesktop,  kWait,       kSetup,         kX64};

// The elements the root may hold, in the order of Kind.
const char* const kRootElements[] = {
    kFiles,   kShortcutDirectory, kShortcut, kLicence, kTopImage,  kLeftImage,         kDirectory,     kConfiguration,
    kOnStart, kOnSuccess,         kOnAbort,  kOnError, kUninstall, kUpdateInformation, kExecuteUpdate,
};
// KindOf casts an index of kRootElements to this type, so both lists must change together and
// kUnknown must stay last. The four page kinds must also stay side by side in this order, as Read
// tests them as a range and counts from kOnStart into its array of pages.
enum class Kind {
  kFiles,
  kShortcutDirectory,
  kShortcut,
  kLicence,
  kTopImage,
  kLeftImage,
  kDirectory,
  kConfiguration,
  kOnStart,
  kOnSuccess,
  kOnAbort,
  kOnError,
  kUninstall,
  kUpdateInformation,
  kExecuteUpdate,
  kUnknown,
};

const EkString& NameOf(const EkXmlItem* item) { return const_cast<EkXmlItem*>(item)->Name(); }
bool Named(const EkXmlItem* item, const char* name) { return IsNamed(NameOf(item), name); }

Kind KindOf(const EkXmlItem* item) {
  const EkString& name = NameOf(item);
  for (size_t i = 0; i < std::size(kRootElements); ++i)
    if (IsNamed(name, kRootElements[i])) return static_cast<Kind>(i);
  return Kind::kUnknown;
}

// A flag the check let through reads "0" or "1"; one of a "setup.state" it
// never saw reads as the installer reads a number.
bool On(const EkAttribute* a) { return a->value.ToInteger(10) != 0; }

// The first attribute of item named name, as EkXmlItem finds it.
const EkAttribute* Find(const EkXmlItem& item, const char* name) {
  for (const EkAttribute* a : item.Attributes())
    if (IsNamed(a->name, name)) return a;
  return nullptr;
}

// The first of an element's attributes the check refuses: one it does not
// know, or a flag that reads neither "0" nor "1".
struct Flaw {
  const EkAttribute* attribute = nullptr;
  bool unknown = false;
  void Set(const EkAttribute* a, bool isUnknown) {
    if (attribute != nullptr) return;
    attribute = a;
    unknown = isUnknown;
  }
};

// Compares addresses, not text, which works because Match passes the rule's own constant.
bool IsFlag(const char* name) {
  for (const char* flag : kFlags)
    if (flag == name) return true;
  return false;
}

// The name of a as the rule's constant (one the packer fills in, or one read
// besides), null when it is none; flaw (when checking) gets a refused one.
const char* Match(const EkAttribute* a, const Rule& rule, Flaw* flaw) {
  // The rule's own names go first and are the ones tested as flags: with a flaw to fill,
  // windows="yes" under kFilesRule sets it and still returns kWindows, so the caller reads on. The
  // test is on the exact text, so "01" is refused too.
  for (const char* n : rule.attributes)
    if (IsNamed(a->name, n)) {
      if (flaw != nullptr && IsFlag(n) && a->value != "0" && a->value != "1") flaw->Set(a, false);
      return n;
    }
  for (const char* n : kFilledIn)
    if (IsNamed(a->name, n)) return n;
  // Set before the reads list is tried, so an attribute from that list is refused when checking
  // and yet returned. A "mode" on a "dir" is unknown to a definition, while without a flaw to fill
  // it is simply read.
  if (flaw != nullptr) flaw->Set(a, true);
  for (const char* n : rule.reads)
    if (IsNamed(a->name, n)) return n;
  return nullptr;
}

// Names as written (no fold), hashed over every character, by the strings
// the elements hold.
struct ExactName {
  // FNV-1a over the characters. The set stores addresses but hashes and compares the texts behind
  // them, so the strings must stay alive and unchanged as long as the set.
  size_t operator()(const EkString* text) const {
    size_t hash = 14695981039346656037u;
    for (int32_t i = 0; i < text->Length(); ++i) hash = (hash ^ text->CharAt(i)) * 1099511628211u;
    return hash;
  }
  bool operator()(const EkString* a, const EkString* b) const { return *a == *b; }
};

// The places of a group (EntryPlaces), by which nothing is listed twice in
// it: the files' places, and the folders listed.
struct Places {
  // Files and folders have a set each, so a file and a folder at the same place do not count as a
  // repeat here. listed holds the places an element names itself: a folder "a/b" records the place
  // of "b", and a later folder "a" is still new.
  EntryPlaces table;
  std::unordered_set<int32_t> files, listed;
};

// One walk over the definition fills the model; when checking, what each
// element shows is noted as it is read, and what stands where the model does
// not look is noted too. Unchecked, it reads a definition checked before, a
// "setup.state" or a package's as far as it goes.
class Reader {
 public:
  // kAll reads everything; kPacked the groups and the licence and image files; kGroups the groups
  // alone; kRoot the root's attributes without its children. kPacked and kGroups leave the root's
  // attributes out, so the product's name and time stay unset in the model.
  enum class Parts : uint8_t { kAll, kPacked, kGroups, kRoot };
  Reader(Parts parts, Checks* checks) : parts_(parts), checks_(checks) {}

  Model Read(const EkXmlItem& root) {
    Model model;
    model.root = &root;
    if (parts_ == Parts::kAll || parts_ == Parts::kRoot) ReadRoot(root, model);
    if (parts_ == Parts::kRoot) return model;
    const bool all = parts_ == Parts::kAll;
    for (const EkXmlItem* child : root.SubItems()) {
      const Kind kind = KindOf(child);
      if (kind == Kind::kFiles) {
        // The size before the push is the index this group gets; links noted inside it carry that
        // index.
        model.groups.push_back(ReadGroup(child, all, model.groups.size()));
      } else if (kind == Kind::kLicence || kind == Kind::kTopImage || kind == Kind::kLeftImage) {
        if (parts_ != Parts::kGroups) ReadSource(child, kind, model);
      } else if (!all) {
        continue;
      } else if (kind == Kind::kUnknown) {
        if (Wants(Rank::kStructure)) Unknown(child, root);
      } else if (kind == Kind::kDirectory) {
        model.directories.push_back(ReadDirectory(child));
      } else if (kind == Kind::kConfiguration) {
        model.configurations.push_back(ReadConfiguration(child));
      } else if (kind == Kind::kShortcut) {
        model.shortcuts.shortcuts.push_back(NotedShortcut(*child));
      } else if (kind == Kind::kShortcutDirectory) {
        model.shortcuts.directories.push_back(ReadShortcutDirectory(*child, true));
      } else if (kind >= Kind::kOnStart && kind <= Kind::kOnError) {
        InfoPage* pages[] = {&model.onStart, &model.onSuccess, &model.onAbort, &model.onError};
        InfoPage* page = pages[static_cast<int>(kind) - static_cast<int>(Kind::kOnStart)];
        // The first page of a kind fills the model. A later one is read into this throwaway, so
        // that its problems are still noted while its steps are dropped.
        InfoPage later;
        ReadInfoPage(*child, page->item == nullptr ? *page : later);
      } else {
        ReadOther(child, kind, model);
      }
    }
    return model;
  }

  ShortcutDirectory ReadShortcutDirectory(const EkXmlItem& element, bool checked) {
    ShortcutDirectory d;
    d.item = &element;
    Flaw flaw;
    for (const EkAttribute* a : element.Attributes())
      if (Match(a, kShortcutDirectoryRule, checked ? Flawed(flaw) : nullptr) == kName && !d.hasName) {
        d.name = a->value;
        d.hasName = true;
      }
    if (checked && checks_ != nullptr) {
      Note(&element, flaw);
      if (!d.hasName && Wants(Rank::kRequired)) checks_->Require(&element, kName);
      NoteNameText(*checks_, &element, kName, d.hasName ? &d.name : nullptr);
      NoteEntryName(*checks_, &element, d.name);
    }
    for (const EkXmlItem* child : element.SubItems()) {
      const bool shortcut = Named(child, kShortcut);
      if (checked && !shortcut && Wants(Rank::kStructure)) Unknown(child, element);
      // When checking, the line above notes a nested directory as unknown, so it is read unchecked
      // here. Unchecked readings use the same recursion to follow directories inside directories.
      if (Named(child, kShortcutDirectory)) d.directories.push_back(ReadShortcutDirectory(*child, false));
      if (shortcut) d.shortcuts.push_back(checked ? NotedShortcut(*child) : ReadPlainShortcut(*child));
    }
    return d;
  }

  // A shortcut read, its problems noted when checking.
  Shortcut NotedShortcut(const EkXmlItem& item) {
    Flaw flaw;
    Shortcut s = ReadShortcutOf(item, Flawed(flaw));
    if (checks_ == nullptr) return s;
    Note(&item, flaw);
    Leaf(&item);
    // A known preset stands in for the destination: preset="uninstall" passes without one, while a
    // shortcut with no preset, or an unknown one, must say where it points.
    const bool preset = s.preset.EqualsNoCase(kUninstall) || s.preset.EqualsNoCase(kUpdate);
    if (Wants(Rank::kRequired)) {
      if (!s.hasName) checks_->Require(&item, kName);
      if (s.hasPreset && !preset)
        checks_->Note(Rank::kRequired, &item,
                      EkFormat("the preset \"{0}\" is unknown (uninstall or update).", s.preset));
      if (!preset && !s.hasDestination) checks_->Require(&item, kDestination);
    }
    if (s.hasDestination) checks_->paths.push_back({&item, s.destination, true, true});
    NoteNameText(*checks_, &item, kName, s.hasName ? &s.name : nullptr);
    NoteEntryName(*checks_, &item, s.name);
    NoteShortcutTexts(*checks_, s);
    // A destination with "://" is an address rather than a path, and a preset shortcut has its
    // target decided elsewhere, so neither joins the targets to be looked for among the installed
    // files.
    if (!s.hasPreset && s.hasDestination && s.destination.Find("://") < 0)
      checks_->aimed.push_back({&item, s.name, s.destination});
    return s;
  }

  static Shortcut ReadPlainShortcut(const EkXmlItem& item) { return ReadShortcutOf(item, nullptr); }

 private:
  bool Wants(Rank rank) const { return checks_ != nullptr && checks_->Wants(rank); }
  // Null when not checking, which switches off the refusals in Match.
  Flaw* Flawed(Flaw& flaw) const { return checks_ != nullptr ? &flaw : nullptr; }

  void Unknown(const EkXmlItem* child, const EkXmlItem& parent) {
    checks_->Note(Rank::kStructure, child,
                  EkFormat("the element <{0}> is unknown inside <{1}>.", child->GetName(), parent.GetName()));
  }
  // An element that holds no other.
  void Leaf(const EkXmlItem* item) {
    // Naming the first child is enough, as one problem is reported in the end.
    if (Wants(Rank::kStructure) && item->SubItems().Count() > 0) Unknown(item->SubItems()[0], *item);
  }
  void Note(const EkXmlItem* item, const Flaw& flaw) {
    if (flaw.attribute == nullptr || !Wants(Rank::kStructure)) return;
    const EkAttribute* a = flaw.attribute;
    checks_->Note(Rank::kStructure, item,
                  flaw.unknown ? EkFormat("the attribute \"{0}\" of <{1}> is unknown.", a->name, item->GetName())
                               : EkFormat("the attribute {0}=\"{1}\" of <{2}> is no flag (\"0\" or \"1\").", a->name,
                                          Printable(a->value), item->GetName()));
  }
  // "uninstall", "updateinformation" or "executeupdate", whose insides the
  // check knows nothing of, or an element inside one, with what it holds.
  void Unread(const EkXmlItem* item, bool paths) {
    NoteUnread(*checks_, item, paths);
    // paths turns false below a "directory" and stays so for everything under it; the "directory"
    // itself still gets the value passed in.
    for (const EkXmlItem* child : item->SubItems()) Unread(child, paths && !Named(item, kDirectory));
  }

  void ReadRoot(const EkXmlItem& root, Model& model) {
    Flaw flaw;
    bool hasInstallationName = false;
    for (const EkAttribute* a : root.Attributes()) {
      const char* n = Match(a, kRootRule, Flawed(flaw));
      if (n == kName) {
        model.name = a->value;
        model.hasName = true;
      } else if (n == kInstallationName) {
        model.installationName = a->value;
        hasInstallationName = true;
      } else if (n == kId) {
        model.id = a->value;
      } else if (n == kTime) {
        model.time = a->value;
        model.hasTime = true;
      } else if (n == kUpdateAddress) {
        model.updateAddress = a->value;
        model.hasUpdateAddress = true;
      } else if (n == kExitConfirm) {
        model.exitConfirm = a->value;
        model.hasExitConfirm = true;
      }
    }
    if (checks_ != nullptr) {
      Note(&root, flaw);
      if (!model.hasName) checks_->Require(&root, kName);
      if (model.hasName) NoteEmptyName(*checks_, &root, model.name, kProductNameUse);
      if (hasInstallationName)
        NoteEmptyName(*checks_, &root, model.installationName, kProductNameUse, kInstallationName);
      if (model.hasTime) NoteTime(*checks_, &root, model.time);
      if (model.hasUpdateAddress) NoteUpdateAddress(*checks_, &root, model.updateAddress);
      checks_->hasInstallationName = hasInstallationName;
      NoteUnread(*checks_, &root, false);
    }
    if (parts_ == Parts::kRoot) {
      // The product's names and time alone: the pages' flags stay unset.
      model.hasName = model.hasTime = false;
      return;
    }
    // The root acts as the outermost shortcut directory under the product's name, so shortcuts
    // placed straight below it land in the same structure as those in a "shortcutdirectory".
    model.shortcuts.item = &root;
    model.shortcuts.hasName = model.hasName;
    model.shortcuts.name = model.name;
  }

  // "licence", "topimage" and "leftimage": a payload file besides the groups'.
  void ReadSource(const EkXmlItem* item, Kind kind, Model& model) {
    Flaw flaw;
    const EkAttribute *name = nullptr, *agree = nullptr;
    for (const EkAttribute* a : item->Attributes()) {
      const char* n = Match(a, kind == Kind::kLicence ? kLicenceRule : kImageRule, Flawed(flaw));
      if (n == kName && name == nullptr) name = a;
      if (n == kAgreeText && agree == nullptr) agree = a;
    }
    // The last value is how many groups were read before this element, which keeps its place among
    // them: a licence between the first and second group gets 1. It is recorded for repeated
    // elements too, and before the return below, as the packed reading needs nothing else.
    model.payloadFiles.push_back({item, name != nullptr ? name->value : EkString(), model.groups.size()});
    if (parts_ != Parts::kAll) return;
    const EkXmlItem*& first = kind == Kind::kLicence    ? model.licence
                              : kind == Kind::kTopImage ? model.topImage
                                                        : model.leftImage;
    if (first == nullptr && kind == Kind::kLicence) {
      model.hasAgreeText = agree != nullptr;
      if (agree != nullptr) model.agreeText = agree->value;
    }
    // Taken before the slot is filled; afterwards even the first element would look like a repeat.
    const bool again = first != nullptr;
    if (first == nullptr) first = item;
    if (checks_ == nullptr) return;
    Note(item, flaw);
    if (again && Wants(Rank::kStructure))
      checks_->Note(Rank::kStructure, item,
                    EkFormat("<{0}> is given twice; the wizard shows the first only.", item->GetName()));
    Leaf(item);
    if (name == nullptr && Wants(Rank::kRequired)) checks_->Require(item, kName);
    std::vector<EkString> components;
    if (name != nullptr && Wants(Rank::kSources) && !StaysInside(name->value, components))
      NoteOutside(item, name->value);
  }

  void NoteOutside(const EkXmlItem* item, const EkString& name) {
    checks_->Note(
        Rank::kSources, item,
        EkFormat("the name \"{0}\" is absolute, holds a control character or leaves its folder.", Printable(name)));
  }

  // "uninstall", "updateinformation" and "executeupdate".
  void ReadOther(const EkXmlItem* item, Kind kind, Model& model) {
    if (kind == Kind::kUninstall) model.uninstalls.push_back(item->GetText());
    // The first element fills the model and marks it as a package. Later ones are read when
    // checking, to have their time tested, and leave the model's information as it is.
    if (kind == Kind::kUpdateInformation && (!model.package || checks_ != nullptr)) {
      const UpdateInformation information = ReadUpdateInformation(*item);
      if (!model.package) model.information = information;
      if (checks_ != nullptr && information.hasTime) NoteTime(*checks_, item, information.time);
      model.package = true;
    }
    if (kind == Kind::kExecuteUpdate && model.executeUpdate.item == nullptr) {
      model.executeUpdate.item = item;
      if (const EkAttribute* a = Find(*item, kEnabled)) model.executeUpdate.enabled = On(a);
    }
    if (checks_ != nullptr && Wants(Rank::kModes)) Unread(item, true);
  }

  static Shortcut ReadShortcutOf(const EkXmlItem& item, Flaw* flaw) {
    Shortcut s;
    s.item = &item;
    for (const EkAttribute* a : item.Attributes()) {
      const char* n = Match(a, kShortcutRule, flaw);
      if (n == kName && !s.hasName) {
        s.name = a->value;
        s.hasName = true;
      } else if (n == kDestination && !s.hasDestination) {
        s.destination = a->value;
        s.hasDestination = true;
      } else if (n == kPreset && !s.hasPreset) {
        s.preset = a->value;
        s.hasPreset = true;
      } else if (n == kArguments) {
        s.arguments = a->value;
      } else if (n == kDesktop) {
        s.desktop = On(a);
      }
    }
    s.text = item.GetText();
    return s;
  }

  Directory ReadDirectory(const EkXmlItem* item) {
    Directory d;
    d.item = item;
    Flaw flaw;
    for (const EkAttribute* a : item->Attributes()) {
      const char* n = Match(a, kDirectoryRule, Flawed(flaw));
      if (n == kId) {
        d.id = a->value;
        d.hasId = true;
      } else if (n == kName) {
        d.name = a->value;
        d.hasName = true;
      } else if (n == kDefault) {
        d.defaultPath = a->value;
        d.hasDefault = true;
      } else if (n == kWindows) {
        d.windows = On(a);
      } else if (n == kPath) {
        // ChoosePath writes this attribute, so it comes back from a saved state. kDirectoryRule
        // lists it under reads, which makes the check refuse it in a definition.
        d.path = a->value;
        d.hasPath = true;
      }
    }
    d.text = item->GetText();
    if (checks_ != nullptr) {
      Note(item, flaw);
      if (d.hasDefault) checks_->paths.push_back({item, d.defaultPath, true, false});
    }
    for (const EkXmlItem* child : item->SubItems()) {
      if (!Named(child, kDefault)) {
        if (Wants(Rank::kStructure)) Unknown(child, *item);
        continue;
      }
      // The texts of the "default" elements are kept in document order, apart from the "default"
      // attribute, which went to defaultPath.
      d.defaults.push_back(child->GetText());
      if (checks_ == nullptr) continue;
      Flaw inner;
      for (const EkAttribute* a : child->Attributes()) Match(a, kDefaultRule, &inner);
      Note(child, inner);
      Leaf(child);
      checks_->paths.push_back({child, d.defaults.back(), true, false});
      checks_->defaultItems.push_back(child);
    }
    if (checks_ == nullptr) return d;
    if (Wants(Rank::kRequired)) {
      if (!d.hasId) checks_->Require(item, kId);
      if (!d.hasName) checks_->Require(item, kName);
      if (!d.hasDefault) checks_->Require(item, kDefault);
    }
    // The insert records the id and tells in the same step whether its folded form was there
    // before.
    if (Wants(Rank::kValues) && !checks_->directoryIds.insert(EkInstallClashes::Folded(d.id)).second)
      checks_->Note(Rank::kValues, item, EkFormat("the directory id \"{0}\" is given twice.", d.id));
    NoteNameText(*checks_, item, kName, d.hasName ? &d.name : nullptr);
    if (d.hasName && d.windows) NoteEmptyName(*checks_, item, d.name, kLabelUse);
    return d;
  }

  Configuration ReadConfiguration(const EkXmlItem* item) {
    Configuration c;
    c.item = item;
    Flaw flaw;
    bool hasId = false, hasName = false;
    for (const EkAttribute* a : item->Attributes()) {
      const char* n = Match(a, kConfigurationRule, Flawed(flaw));
      if (n == kId) {
        c.id = a->value;
        hasId = true;
      } else if (n == kName) {
        c.name = a->value;
        hasName = true;
      } else if (n == kWindows) {
        c.windows = On(a);
      } else if (n == kSetup) {
        c.components = On(a);
      } else if (n == kX64) {
        c.x64 = On(a);
      }
    }
    c.text = item->GetText();
    if (checks_ == nullptr) {
      // What the check requires, read as required from one it never saw.
      RequiredValue(hasName, c.name, kName);
      // Called for its throw; the value it returns is dropped. With both missing, the name is the
      // one reported, as it is asked for first.
      RequiredValue(hasId, c.id, kId);
      return c;
    }
    Note(item, flaw);
    Leaf(item);
    if (Wants(Rank::kRequired)) {
      if (!hasId) checks_->Require(item, kId);
      if (!hasName) checks_->Require(item, kName);
    }
    if (Wants(Rank::kValues)) {
      if (!checks_->configurationIds.insert(EkInstallClashes::Folded(c.id)).second)
        checks_->Note(Rank::kValues, item, EkFormat("the configuration id \"{0}\" is given twice.", c.id));
      // The first id goes in bare and later ones after a comma: "std" and "full" give "std, full".
      EkString& known = checks_->knownConfigurations;
      known += (known.IsEmpty() ? EkString() : EkString(", ")) + c.id;
    }
    NoteNameText(*checks_, item, kName, hasName ? &c.name : nullptr);
    if (hasName && c.windows) NoteEmptyName(*checks_, item, c.name, kLabelUse);
    return c;
  }

  void ReadInfoPage(const EkXmlItem& item, InfoPage& page) {
    page.item = &item;
    if (checks_ != nullptr) {
      Flaw flaw;
      // The rule is empty, so an attribute on the page itself is refused unless it is one the
      // packer fills in.
      for (const EkAttribute* a : item.Attributes()) Match(a, kPageRule, &flaw);
      Note(&item, flaw);
    }
    for (const EkXmlItem* child : item.SubItems()) {
      InfoStep step;
      step.item = child;
      step.screen = Named(child, kInfo);
      if (!step.screen && !Named(child, kExecute)) {
        if (Wants(Rank::kStructure)) Unknown(child, item);
        continue;
      }
      step.text = child->GetText();
      Flaw flaw;
      bool hasType = false;
      for (const EkAttribute* a : child->Attributes()) {
        // Each rule lists the other's attributes under reads, so a "destination" on an "info" is
        // refused when checking and still stored by an unchecked reading.
        const char* n = Match(a, step.screen ? kInfoRule : kExecuteRule, Flawed(flaw));
        if (n == kType) {
          step.type = a->value;
          hasType = true;
        } else if (n == kTitle) {
          step.title = a->value;
        } else if (n == kDestination) {
          step.destination = a->value;
          step.hasDestination = true;
        } else if (n == kWait) {
          step.wait = On(a);
        } else if (n == kEnabled) {
          step.enabled = On(a);
        }
      }
      page.steps.push_back(step);
      if (checks_ == nullptr) continue;
      Note(child, flaw);
      Leaf(child);
      if (!step.screen) {
        if (!step.hasDestination && Wants(Rank::kRequired)) checks_->Require(child, kDestination);
        if (step.hasDestination) checks_->paths.push_back({child, step.destination, false, true});
        if (step.hasDestination && step.destination.Find("://") < 0)
          checks_->aimed.push_back({child, EkString(), step.destination, true});
      } else if (hasType && Wants(Rank::kValues)) {
        // Reached when a type was given; an "info" without one is not refused here. The comparison
        // ignores case.
        bool builtIn = false;
        for (const char* type : kInfoTypes) builtIn = builtIn || step.type.EqualsNoCase(EkString(type));
        if (!builtIn)
          checks_->Note(
              Rank::kValues, child,
              EkFormat("the info type \"{0}\" is unknown (introduction, success, error or abort).", step.type));
      }
    }
  }

  // ---- A "files" group: its copies and entries in one walk.

  // The group under way, and the check's state for it.
  struct Walk {
    Walk(Group& g, size_t i) : group(g), index(i) {}
    Group& group;
    size_t index;  // among the model's groups
    bool hasPath = false;
    Places places;
    // The first attribute missing in the group, as the check meets the group's
    // elements: each folder before what it holds, the last first.
    const EkXmlItem* missingAt = nullptr;
    const char* missing = nullptr;
    // Each call replaces the one before, so ReadGroup reports the last that was noted. For an
    // unnamed "dir" holding an unnamed file the calls come as dir, file, dir, and the folder is
    // the one reported.
    void Missing(const EkXmlItem* item, const char* attribute) {
      missingAt = item;
      missing = attribute;
    }
  };

  // What a group and a copy share; false for any other attribute.
  static bool Place(const char* n, const EkAttribute* a, Placement& p) {
    // n is the pointer from Match and may be null for an unknown attribute; that falls through to
    // false like a name the two do not share.
    if (n == kName) {
      p.name = a->value;
      p.hasName = true;
    } else if (n == kDestination) {
      p.destination = a->value;
      p.hasDestination = true;
    } else if (n == kConfigurations) {
      p.configurations = a->value;
      p.listsConfigurations = true;
    } else if (n == kEnabled) {
      p.enabled = On(a);
    } else if (n == kRequired) {
      p.required = On(a);
    } else if (n == kCreatePath) {
      p.createPath = On(a);
    } else if (n == kIgnoreSubdirs) {
      p.ignoreSubdirs = On(a);
    } else if (n == kWindows) {
      p.windows = On(a);
    } else {
      return false;
    }
    return true;
  }

  // offered: a copy without a name is offered under its group's, which the
  // check requires.
  Group ReadGroup(const EkXmlItem* item, bool offered, size_t index) {
    Group g;
    g.item = item;
    g.text = item->GetText();
    Walk walk(g, index);
    Flaw flaw;
    for (const EkAttribute* a : item->Attributes()) {
      const char* n = Match(a, kFilesRule, Flawed(flaw));
      // Attributes shared with a copy are finished once Place takes them; those tested below are
      // not part of a copy.
      if (Place(n, a, g)) continue;
      if (n == kPath) {
        g.path = a->value;
        walk.hasPath = true;
      } else if (n == kRewritable) {
        g.rewritable = On(a);
      } else if (n == kUninstall) {
        g.uninstall = On(a);
      } else if (n == kRemoveLastFileFromPath) {
        g.removeLastFileFromPath = On(a);
      }
    }
    if (checks_ != nullptr) {
      Note(item, flaw);
      // A group that starts disabled and is not shown may do without a destination; enabled or
      // shown, it needs one.
      if ((g.enabled || g.windows) && !g.hasDestination && Wants(Rank::kRequired)) checks_->Require(item, kDestination);
      std::vector<EkString> components;
      if (Wants(Rank::kSources) && !StaysInside(g.path, components)) NoteOutside(item, g.path);
      if (g.hasDestination) checks_->paths.push_back({item, g.destination, true, false});
      if (!g.name.IsEmpty() && Wants(Rank::kValues) &&
          !checks_->groupNames.insert(EkInstallClashes::Folded(g.name)).second)
        checks_->Note(Rank::kValues, item, EkFormat("the group name \"{0}\" is given twice.", g.name));
      NoteNameText(*checks_, item, kName, g.hasName ? &g.name : nullptr);
    }
    // -1 says the entries have no parent entry, and 0 is the place of the group's own folder. The
    // walk must be complete before the next line, since it settles which missing attribute is
    // reported.
    Children(item, -1, 0, walk);
    if (walk.missingAt != nullptr && Wants(Rank::kRequired)) checks_->Require(walk.missingAt, walk.missing);
    if (checks_ == nullptr && offered)
      for (const Copy& c : g.copies)
        if (!c.hasName) RequiredValue(g.hasName, g.name, kName);
    return g;
  }

  // The copies and entries of parent (the group, or its "dir" at among the
  // entries), whose folder is place among the check's places.
  void Children(const EkXmlItem* parent, int32_t at, int32_t place, Walk& walk) {
    // A new set for each folder, so two folders may hold files of one name. It keeps the addresses
    // of the strings held by the attributes, which live as long as the tree.
    std::unordered_set<const EkString*, ExactName, ExactName> names;
    for (const EkXmlItem* child : parent->SubItems()) {
      const bool file = Named(child, kFile);
      if (file || Named(child, kDir)) {
        ReadEntry(child, file, at, place, walk, names);
      } else if (at < 0 && Named(child, kCopy)) {
        // at is negative in the group itself alone, so a "copy" inside a "dir" falls to the branch
        // below and is noted as unknown.
        walk.group.copies.push_back(ReadCopy(child, walk));
      } else if (Wants(Rank::kStructure)) {
        Unknown(child, *parent);
      }
    }
  }

  Copy ReadCopy(const EkXmlItem* item, Walk& walk) {
    Copy c;
    c.item = item;
    c.text = item->GetText();
    Flaw flaw;
    for (const EkAttribute* a : item->Attributes()) Place(Match(a, kCopyRule, Flawed(flaw)), a, c);
    if (checks_ != nullptr) Note(item, flaw);
    const EkXmlItem* missingAt = nullptr;
    const char* missing = nullptr;
    // One missing attribute is kept per copy, the destination before the name and both before
    // those of the extensions. Across copies and entries it goes through walk.Missing, where the
    // last one stands.
    if ((c.enabled || c.windows) && !c.hasDestination) {
      missingAt = item;
      missing = kDestination;
    } else if (!c.hasName && !walk.group.hasName) {
      missingAt = walk.group.item;  // the copy is offered under its group's
      missing = kName;
    }
    for (const EkXmlItem* child : item->SubItems()) {
      if (!Named(child, kExtension)) {
        if (Wants(Rank::kStructure)) Unknown(child, *item);
        continue;
      }
      Flaw inner;
      const EkAttribute *src = nullptr, *dst = nullptr;
      for (const EkAttribute* a : child->Attributes()) {
        const char* n = Match(a, kExtensionRule, Flawed(inner));
        if (n == kSrc && src == nullptr) src = a;
        if (n == kDst && dst == nullptr) dst = a;
      }
      c.extensions.emplace_back(src != nullptr ? src->value : EkString(), dst != nullptr ? dst->value : EkString());
      if (checks_ == nullptr) continue;
      Note(child, inner);
      Leaf(child);
      if (missingAt == nullptr && (src == nullptr || dst == nullptr)) {
        missingAt = child;
        missing = src == nullptr ? kSrc : kDst;
      }
    }
    if (checks_ == nullptr) return c;
    if (missingAt != nullptr) walk.Missing(missingAt, missing);
    if (c.hasDestination) checks_->paths.push_back({item, c.destination, true, false});
    NoteNameText(*checks_, item, kName, c.hasName ? &c.name : nullptr);
    return c;
  }

  void ReadEntry(const EkXmlItem* child, bool file, int32_t at, int32_t place, Walk& walk,
                 std::unordered_set<const EkString*, ExactName, ExactName>& names) {
    Group& g = walk.group;
    Entry e;
    e.item = child;
    e.dir = !file;
    e.parent = at;
    Flaw flaw;
    const EkAttribute *name = nullptr, *op = nullptr, *mode = nullptr, *link = nullptr;
    for (const EkAttribute* a : child->Attributes()) {
      const char* n = Match(a, file ? kFileRule : kDirRule, Flawed(flaw));
      if (n == kName) {
        e.name = a->value;
        e.hasName = true;
        name = a;
      } else if (n == kRewritable) {
        e.rewritable = On(a);
      } else if (n == kOp) {
        // An unknown op falls back to kCreate and is told from a written "create" by knownOp:
        // "delete" gives kDelete and true, "create" gives kCreate and true, "move" gives kCreate
        // and false.
        e.op = IsNamed(a->value, kUpdate)   ? Op::kUpdate
               : IsNamed(a->value, kDelete) ? Op::kDelete
               : IsNamed(a->value, kLeave)  ? Op::kLeave
                                            : Op::kCreate;
        e.hasOp = true;
        e.knownOp = e.op != Op::kCreate || IsNamed(a->value, kCreate);
        op = a;
      } else if (n == kMode) {
        // givesMode says the attribute stood there, hasMode that it could be read; badMode keeps
        // the text that could not.
        e.givesMode = true;
        e.hasMode = ParseFileMode(a->value, &e.mode);
        if (!e.hasMode) e.badMode = a->value;
        mode = a;
      } else if (file && n == kLink) {
        e.link = true;
        e.linkText = a->value;
        link = a;
      } else if (file && n == kHardLink) {
        e.hardLink = a->value;
      } else if (file && n == kMd5) {
        e.hasMd5 = true;
        e.md5Read = ParseDigest(a->value, e.md5);
      } else if (file && n == kFileSize) {
        e.size = a->value.ToInteger(10);
        e.hasSize = true;
      }
    }
    e.fromPath = file && e.name.IsEmpty();
    // An unnamed file, with the attribute missing or empty, takes its name from the group's
    // "path". The checks below use the written name instead, so the borrowed one cannot hide the
    // gap.
    if (e.fromPath) e.name = g.path.FileName();
    // Taken before the push, so it is the index this entry will have and the parent its children
    // store.
    const int32_t index = static_cast<int32_t>(g.entries.size());
    const bool wantsMissing = Wants(Rank::kRequired);
    int32_t inner = 0;
    if (checks_ != nullptr) {
      // Static because its address may go into names, which Children keeps beyond this call; a
      // local empty string would leave a dangling pointer there.
      static const EkString kNone;
      const EkString& written = name != nullptr ? name->value : kNone;
      if (Wants(Rank::kStructure)) {
        if (file && !names.insert(&written).second)
          checks_->Note(Rank::kStructure, child,
                        EkFormat("the file \"{0}\" is named twice in one directory.", written));
        Note(child, flaw);
        if (op != nullptr && !e.knownOp)
          checks_->Note(Rank::kStructure, child,
                        EkFormat("the op \"{0}\" is unknown (create, update, delete or leave).", op->value));
        if (op == nullptr) checks_->Note(Rank::kStructure, child, EkFormat("<{0}> needs an \"op\".", child->GetName()));
        if (file) Leaf(child);
      }
      if (wantsMissing && name == nullptr) walk.Missing(child, kName);
      // An unnamed file is the file the group's "path" names, in the group itself.
      if (wantsMissing && file && name != nullptr && written.IsEmpty() && at >= 0)
        checks_->Note(Rank::kRequired, child, EkTranslate(kUnnamedInDir));
      else if (wantsMissing && file && name != nullptr && written.IsEmpty() && !walk.hasPath)
        walk.Missing(g.item, kPath);
      // For a "dir" this is the place its children are entered under. It is 0, the group's own
      // folder, when the name was refused or this step is not wanted.
      if (Wants(Rank::kSources)) inner = Listed(child, file, written, place, walk);
      if (file && mode != nullptr && !e.hasMode && Wants(Rank::kModes))
        checks_->Note(Rank::kModes, child,
                      EkFormat("the mode \"{0}\" is no file mode (three octal digits as \"755\", or four with a "
                               "leading 0).",
                               mode->value));
      // Group and entry are kept as indices, since the vectors holding them may move their
      // elements while the walk still adds to them.
      if (link != nullptr) checks_->links.push_back({child, link->value, static_cast<int32_t>(walk.index), index});
    }
    // The folder goes in before its children, so a parent's index is below theirs; PathsInGroup
    // counts on it. e is moved from and not used afterwards, and the children may make the vector
    // grow, so no reference to the entry may be held across the call below.
    g.entries.push_back(std::move(e));
    if (file) return;
    Children(child, index, inner, walk);
    // A folder is met before what it holds.
    if (wantsMissing && name == nullptr) walk.Missing(child, kName);
  }

  // Where an entry named name installs among the group's places, inside its
  // folder and listed once; returns a "dir"'s own place.
  int32_t Listed(const EkXmlItem* child, bool file, const EkString& name, int32_t at, Walk& walk) {
    std::vector<EkString> steps;
    if (HoldsControl(name) || !NameSteps(name, &steps)) {
      NoteOutside(child, name);
      return 0;
    }
    if (file && name.IsEmpty()) return 0;  // the file the group's "path" names
    if (file && steps.empty()) {
      checks_->Note(Rank::kSources, child,
                    EkFormat("the file name \"{0}\" names its folder, not a file.", Printable(name)));
      return 0;
    }
    Places& places = walk.places;
    // A folder named "." or "" is the folder it stands in, listed under a
    // place of its own ("." is never a step).
    const int32_t place = steps.empty() ? places.table.Enter(at, EkString(".")) : places.table.EnterAll(at, steps);
    if (file && !places.files.insert(place).second)
      checks_->Note(Rank::kSources, child, EkFormat("the file \"{0}\" is listed twice in one group.", name));
    if (!file && !places.listed.insert(place).second)
      checks_->Note(Rank::kSources, child, EkFormat("the folder \"{0}\" is listed twice in one group.", name));
    // Children of a "." folder are entered under the folder around it, so a file "x" inside it and
    // a file "x" beside it meet at one place and count as listed twice.
    if (steps.empty()) return at;
    return place;
  }

  const Parts parts_;
  Checks* const checks_;
};

}  // namespace

Shortcut ReadShortcut(const EkXmlItem& item) { return Reader::ReadPlainShortcut(item); }

ShortcutDirectory ReadShortcuts(const EkXmlItem& element) {
  return Reader(Reader::Parts::kAll, nullptr).ReadShortcutDirectory(element, false);
}

// Reads through Find, not Match, so attributes it does not look for are passed over and no flaw is
// noted.
UpdateInformation ReadUpdateInformation(const EkXmlItem& item) {
  UpdateInformation u;
  u.item = &item;
  // Writes the value when the attribute is there and leaves it alone otherwise, so the has flag is
  // the way to tell a missing attribute from an empty one.
  auto take = [&item](const char* name, EkString* value) {
    const EkAttribute* a = Find(item, name);
    if (a != nullptr) *value = a->value;
    return a != nullptr;
  };
  u.hasName = take(kName, &u.name);
  u.hasTime = take(kTime, &u.time);
  u.hasExecute = take(kExecute, &u.execute);
  u.hasShowInfo = take("showinfo", &u.showInfo);
  const EkAttribute* restart = Find(item, "restart");
  u.hasRestart = restart != nullptr;
  u.restart = u.hasRestart && On(restart);
  if (const EkAttribute* kind = Find(item, kPackage)) u.kind = kind->value.ToInteger(10);
  u.text = item.GetText();
  return u;
}

// Stops at the first "updateinformation" below the root. With none, the caller's information is
// left as it was and the result is false.
bool ReadPackageInformation(const EkXmlItem& root, UpdateInformation* information) {
  for (const EkXmlItem* child : root.SubItems()) {
    if (!Named(child, kUpdateInformation)) continue;
    *information = ReadUpdateInformation(*child);
    return true;
  }
  return false;
}

std::vector<Group> ReadGroups(const EkXmlItem& root) {
  return Reader(Reader::Parts::kGroups, nullptr).Read(root).groups;
}

// Returns the reference it was given, so the caller must keep the value alive; a caller that
// passes a temporary may use it for the throw alone.
const EkString& RequiredValue(bool has, const EkString& value, const char* attribute) {
  if (!has) throw EkException(EkFormat(EkTranslate("Could not find required attribute ({0})."), EkString(attribute)));
  return value;
}

// Sets the choice both in the element and in the model's flag, so that the tree, if saved, and the
// model agree. Parts are found by the address of their element; item must not be null and must
// belong to this model's tree.
void Model::ChooseEnabled(const EkXmlItem* item, bool enabled) {
  const_cast<EkXmlItem*>(item)->SetAttributeInteger(kEnabled, enabled ? 1 : 0);
  auto choose = [&](const EkXmlItem* part, bool& flag) {
    if (part == item) flag = enabled;
  };
  for (Group& g : groups) {
    choose(g.item, g.enabled);
    for (Copy& c : g.copies) choose(c.item, c.enabled);
  }
  for (InfoPage* page : {&onStart, &onSuccess, &onAbort, &onError})
    for (InfoStep& step : page->steps) choose(step.item, step.enabled);
  choose(executeUpdate.item, executeUpdate.enabled);
}

// As with ChooseEnabled, element and model change together. The caller must pass the model's own
// Directory; a copy would take the path while the model kept the old one.
void Model::ChoosePath(Directory& directory, const EkString& path) {
  const_cast<EkXmlItem*>(directory.item)->SetAttribute(kPath, path);
  directory.path = path;
  directory.hasPath = true;
}

// The first pair whose source matches, case ignored, decides, and its result is not run through
// later pairs: with txt to bak and then bak to old, a txt file ends as bak.
EkString Copy::Swapped(const EkString& name) const {
  const EkString extension = name.FileExtension();
  for (const auto& [src, dst] : extensions)
    if (extension.CompareNoCase(src) == 0) return EkString::ReplaceExtension(name, dst);
  return name;
}

// The names stand in the order of entries, one for each, so index i here belongs to entries[i]. A
// null copy gives the names of the group itself.
std::vector<EkString> Group::InstalledNames(const Copy* copy) const {
  std::vector<EkString> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(copy != nullptr ? copy->Swapped(e.name) : e.name);
  return names;
}

// One pass is enough because a folder stands before what it holds, so the parent's path is already
// filled in. "bin" with parent -1 gives "bin", and "a.txt" with parent 0 gives "bin/a.txt".
std::vector<EkString> Group::PathsInGroup() const {
  std::vector<EkString> paths(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const EkString above = e.parent < 0 ? EkString() : paths[static_cast<size_t>(e.parent)];
    paths[i] = NormalName(above.IsEmpty() ? e.name : above + "/" + e.name);
  }
  return paths;
}

// Gives for each entry the index of the file it is a hard link to, or -1 for a folder, a file
// without a hard link and one whose target was not met before it. With "a" and then "b" linked to
// "a" the result is -1, 0.
std::vector<int32_t> Group::HardLinkSources() const {
  std::vector<int32_t> sources(entries.size(), -1);
  std::unordered_map<std::u16string, int32_t> files;
  const std::vector<EkString> paths = PathsInGroup();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].dir) continue;
    if (!entries[i].hardLink.IsEmpty()) {
      const auto found = files.find(NormalName(entries[i].hardLink).ToU16());
      if (found != files.end()) sources[i] = found->second;
    }
    // Entered after the lookup, so a file cannot be its own source and a target must be an earlier
    // file. emplace keeps the first file when a path comes twice.
    files.emplace(paths[i].ToU16(), static_cast<int32_t>(i));
  }
  return sources;
}

// Without a list the offer is in every configuration. With "std,full" the id "FULL" is in; an
// attribute that is there but empty lists nothing, so the answer is false for every id.
bool Offer::In(const EkString& id) const {
  if (!listsConfigurations) return true;
  EkList<EkString> ids;
  configurations.Split(u',', ids);
  for (const EkString& listed : ids)
    if (!listed.IsEmpty() && listed.EqualsNoCase(id)) return true;
  return false;
}

// Each group comes just before its copies. An unnamed copy borrows the group's name but keeps its
// own text, flags and configurations.
std::vector<Offer> Model::Offers() const {
  std::vector<Offer> offers;
  for (const Group& g : groups) {
    offers.push_back({g.item, g.name, g.text, g.required, g.windows, g.listsConfigurations, g.configurations});
    for (const Copy& c : g.copies)
      offers.push_back({c.item, c.hasName ? c.name : g.name, c.text, c.required, c.windows, c.listsConfigurations,
                        c.configurations});
  }
  return offers;
}

Model ReadDefinition(const EkXmlItem& root, const DefinitionFailure& fail, bool refuseRelative) {
  Checks checks(refuseRelative);
  Model model = Reader(Reader::Parts::kAll, &checks).Read(root);
  // Runs after the walk because it takes the finished model and the lists gathered in checks, such
  // as links, paths and aimed targets.
  RunWholeRules(model, checks);
  if (checks.item() != nullptr) {
    fail(*checks.item(), checks.problem());
    throw EkException(checks.problem(), EkErrStream);  // a failure that returned
  }
  return model;
}

Model ReadValidDefinition(const EkXmlItem& root, bool refuseRelative) {
  return ReadDefinition(root, InstallerFailure(), refuseRelative);
}

Model ReadProduct(const EkXmlItem& root, bool nameRequired) {
  // Looked up here because Read with kRoot clears hasName again before it returns. The empty text
  // passed to RequiredValue is a filler, as its result is dropped.
  bool named = false;
  for (const EkAttribute* a : root.Attributes()) named = named || IsNamed(a->name, kName);
  if (nameRequired) RequiredValue(named, EkString(), kName);
  return Reader(Reader::Parts::kRoot, nullptr).Read(root);
}

bool IsPackageDefinition(const EkXmlItem& root) {
  for (const EkXmlItem* child : root.SubItems())
    if (Named(child, kUpdateInformation)) return true;
  return false;
}

// A root with an "updateinformation" is a package, and for it refuseRelative is false; for a whole
// product it is true.
Model ReadInstallerDefinition(const EkXmlItem& root) { return ReadValidDefinition(root, !IsPackageDefinition(root)); }

Model ReadPackedParts(const EkXmlItem& root) { return Reader(Reader::Parts::kPacked, nullptr).Read(root); }

}  // namespace EkDefinition
