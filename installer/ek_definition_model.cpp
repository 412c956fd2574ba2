/*
 * Reads the XML tree of a definition into a Model of plain values, each part keeping a pointer to
 * its element, so the tree must outlive the Model. The entry points at the end differ in whether
 * CheckDefinition runs first and in how much is read; the reading itself is Reader's. Reader::Read
 * takes the root's attributes, then its children in document order, and then calls the shortcut,
 * update and page readers, the last of which works on directories already in the Model.
 * ChooseEnabled and ChoosePath later change a value in the tree and the Model together, so that
 * the two agree.
 */
#include "installer/ek_definition_model.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_list.h"
#include "installer/ek_definition_names.h"
#include "streams/ek_xml_item.h"

namespace EkDefinition {

namespace {

// The cast lets a const element be asked for its name; nothing here changes the element.
const EkString& NameOf(const EkXmlItem* item) { return const_cast<EkXmlItem*>(item)->Name(); }
bool Named(const EkXmlItem* item, const char* name) { return IsNamed(NameOf(item), name); }
// The element's "name", empty without one.
EkString NamedValue(const EkXmlItem* item) {
  // The first match ends the search, whereas the loops in Reader run on, so there the last of a
  // repeated attribute wins.
  for (const EkAttribute* a : item->Attributes())
    if (IsNamed(a->name, kName)) return a->value;
  return EkString();
}
// A flag the check let through reads "0" or "1"; one of a "setup.state" it
// never saw reads as the installer reads a number.
bool On(const EkAttribute* a) { return a->value.ToInteger(10) != 0; }

// Below: what the wizard's pages read besides the components.
void ReadPages(const EkXmlItem& root, Model& model);

// Reads a definition the check accepted: every value is one the check let
// through, so the reading fails only on a definition it never saw.
class Reader {
 public:
  // rootOnly: the root's own attributes only.
  explicit Reader(bool rootOnly = false) : rootOnly_(rootOnly) {}

  // Order matters here: the children fill directories and groups before ReadPages goes over the
  // directories again. Each flag or text is set only if its attribute is there, so the defaults of
  // Model stand otherwise.
  Model Read(const EkXmlItem& root) {
    Model model;
    model.root = &root;
    for (const EkAttribute* a : root.Attributes()) {
      if (IsNamed(a->name, kName)) model.name = a->value;
      if (IsNamed(a->name, kInstallationName)) model.installationName = a->value;
      if (IsNamed(a->name, kId)) model.id = a->value;
      if (IsNamed(a->name, kTime)) model.time = a->value;
      if (IsNamed(a->name, kUpdateAddress)) {
        model.updateAddress = a->value;
        model.hasUpdateAddress = true;
      }
      if (IsNamed(a->name, kExitConfirm)) {
        model.exitConfirm = a->value;
        model.hasExitConfirm = true;
      }
    }
    // With rootOnly the lists stay empty, and neither the shortcuts nor the pages are read.
    if (rootOnly_) return model;
    // A payload file notes how many groups came before it, which keeps its place in the document:
    // after two "files" elements a licence gets 2, and one ahead of them all gets 0.
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kUpdateInformation)) model.package = true;
      if (Named(child, kDirectory)) model.directories.push_back(ReadDirectory(child));
      if (Named(child, kConfiguration)) model.configurations.push_back(ReadConfiguration(child));
      if (Named(child, kFiles)) model.groups.push_back(ReadGroup(child, true));
      if (Named(child, kLicence) || Named(child, kTopImage) || Named(child, kLeftImage))
        model.payloadFiles.push_back({child, NamedValue(child), model.groups.size()});
    }
    model.shortcuts = ReadShortcuts(root);
    // The flag was set by the loop above, so information keeps its defaults in a definition
    // without the element.
    if (model.package) ReadPackageInformation(root, &model.information);
    ReadPages(root, model);
    return model;
  }

  // The groups without the components page's demand of a name.
  static std::vector<Group> ReadGroups(const EkXmlItem& root) {
    // Passing false to ReadGroup lets a copy through even if neither it nor its group has a name.
    std::vector<Group> groups;
    for (const EkXmlItem* child : root.SubItems())
      if (Named(child, kFiles)) groups.push_back(ReadGroup(child, false));
    return groups;
  }

 private:
  // The default can come in two forms, kept apart: the attribute goes to defaultPath, the child
  // elements go to defaults in document order. ReadPages fills in the text, the path and the has
  // flags later.
  static Directory ReadDirectory(const EkXmlItem* item) {
    Directory d;
    d.item = item;
    for (const EkAttribute* a : item->Attributes()) {
      if (IsNamed(a->name, kId)) d.id = a->value;
      if (IsNamed(a->name, kName)) d.name = a->value;
      if (IsNamed(a->name, kDefault)) d.defaultPath = a->value;
      if (IsNamed(a->name, kWindows)) d.windows = On(a);
    }
    for (const EkXmlItem* child : item->SubItems())
      if (Named(child, kDefault)) d.defaults.push_back(child->GetText());
    return d;
  }

  static Configuration ReadConfiguration(const EkXmlItem* item) {
    Configuration c;
    c.item = item;
    // What the check requires, read as required from one it never saw.
    c.name = item->GetRequiredAttribute(kName);
    // The loop below sets name and id again from the same attributes; these two calls are there
    // for their demand that both exist.
    c.id = item->GetRequiredAttribute(kId);
    for (const EkAttribute* a : item->Attributes()) {
      if (IsNamed(a->name, kId)) c.id = a->value;
      if (IsNamed(a->name, kName)) c.name = a->value;
      if (IsNamed(a->name, kWindows)) c.windows = On(a);
      if (IsNamed(a->name, kSetup)) c.components = On(a);
      if (IsNamed(a->name, kX64)) c.x64 = On(a);
    }
    c.text = item->GetText();
    return c;
  }

  // The group's own attributes must be read before ReadEntries, because an entry without a name
  // takes it from g.path.
  static Group ReadGroup(const EkXmlItem* item, bool offered = true) {
    Group g;
    // Place fills the fields shared with a copy and hands back the same attributes, so this loop
    // adds just those a group has beyond a copy.
    for (const EkAttribute* a : Place(item, g)) {
      if (IsNamed(a->name, kPath)) g.path = a->value;
      if (IsNamed(a->name, kRewritable)) g.rewritable = On(a);
      if (IsNamed(a->name, kUninstall)) g.uninstall = On(a);
      if (IsNamed(a->name, kRemoveLastFileFromPath)) g.removeLastFileFromPath = On(a);
    }
    for (const EkXmlItem* child : item->SubItems())
      if (Named(child, kCopy)) g.copies.push_back(ReadCopy(child));
    // A copy without a name is offered under its group's, which the check requires.
    for (const Copy& c : g.copies)
      if (!c.hasName && offered) item->GetRequiredAttribute(kName);
    // The index -1 marks an entry that lies directly in the group.
    ReadEntries(item, -1, g);
    return g;
  }

  // The extension pairs keep document order, which decides the outcome in Copy::Swapped.
  static Copy ReadCopy(const EkXmlItem* item) {
    Copy c;
    Place(item, c);
    for (const EkXmlItem* child : item->SubItems())
      if (Named(child, kExtension)) c.extensions.emplace_back(child->GetAttribute(kSrc), child->GetAttribute(kDst));
    return c;
  }

  // Reads what a group and a copy share; the element's attributes for the rest.
  static const EkList<EkAttribute, 2>& Place(const EkXmlItem* item, Placement& p) {
    // The has flags and listsConfigurations tell a missing attribute from an empty one. An empty
    // configurations list admits no configuration, a missing one admits them all; see Offer::In.
    p.item = item;
    p.text = item->GetText();
    for (const EkAttribute* a : item->Attributes()) {
      if (IsNamed(a->name, kName)) {
        p.name = a->value;
        p.hasName = true;
      }
      if (IsNamed(a->name, kDestination)) {
        p.destination = a->value;
        p.hasDestination = true;
      }
      if (IsNamed(a->name, kConfigurations)) {
        p.configurations = a->value;
        p.listsConfigurations = true;
      }
      if (IsNamed(a->name, kEnabled)) p.enabled = On(a);
      if (IsNamed(a->name, kRequired)) p.required = On(a);
      if (IsNamed(a->name, kCreatePath)) p.createPath = On(a);
      if (IsNamed(a->name, kIgnoreSubdirs)) p.ignoreSubdirs = On(a);
      if (IsNamed(a->name, kWindows)) p.windows = On(a);
    }
    return item->Attributes();
  }

  // Flattens the tree of files and folders into g.entries, each folder ahead of its content, with
  // parent as an index into the same list. A folder A holding file B, followed by a file C, gives
  // A (-1), B (0), C (-1). An index is used because a pointer to an entry would not survive the
  // growth of the vector.
  static void ReadEntries(const EkXmlItem* parent, int32_t at, Group& g) {
    for (const EkXmlItem* child : parent->SubItems()) {
      const bool file = Named(child, kFile);
      // An element of another name is passed over together with everything below it.
      if (!file && !Named(child, kDir)) continue;
      Entry e;
      e.item = child;
      e.dir = !file;
      e.parent = at;
      for (const EkAttribute* a : child->Attributes()) {
        if (IsNamed(a->name, kName)) {
          e.name = a->value;
          e.hasName = true;
        }
        if (IsNamed(a->name, kRewritable)) e.rewritable = On(a);
        if (IsNamed(a->name, kOp)) {
          // Text that matches none of the names falls back to kCreate. The knownOp flag below
          // tells that fallback from a real create, so a misspelt operation can still be noticed.
          e.op = IsNamed(a->value, kUpdate)   ? Op::kUpdate
                 : IsNamed(a->value, kDelete) ? Op::kDelete
                 : IsNamed(a->value, kLeave)  ? Op::kLeave
                                              : Op::kCreate;
          e.hasOp = true;
          e.knownOp = e.op != Op::kCreate || IsNamed(a->value, kCreate);
        }
        if (IsNamed(a->name, kMode)) {
          e.givesMode = true;
          // Text that does not parse leaves givesMode true and hasMode false, with the raw text in
          // badMode for a message.
          e.hasMode = ParseFileMode(a->value, &e.mode);
          if (!e.hasMode) e.badMode = a->value;
        }
        // The link, digest and size attributes are read for files alone; on a folder they are
        // ignored.
        if (file && IsNamed(a->name, kLink)) {
          e.link = true;
          e.linkText = a->value;
        }
        if (file && IsNamed(a->name, kMd5)) {
          e.hasMd5 = true;
          // Presence and validity are kept apart: hasMd5 says that the attribute exists, md5Read
          // whether its text could be parsed.
          e.md5Read = ParseDigest(a->value, e.md5);
        }
        if (file && IsNamed(a->name, kFileSize)) {
          e.size = a->value.ToInteger(10);
          e.hasSize = true;
        }
      }
      // A file with a missing or empty name takes the last part of the group's path, and fromPath
      // remembers this. A folder without a name keeps the empty one.
      e.fromPath = file && e.name.IsEmpty();
      if (e.fromPath) e.name = g.path.FileName();
      g.entries.push_back(std::move(e));
      // The index of the folder just added is worked out before the call, while it is still the
      // last entry.
      if (!file) ReadEntries(child, static_cast<int32_t>(g.entries.size()) - 1, g);
    }
  }

  const bool rootOnly_;

 public:
  // The packer's: the groups with their entries and the payload files, of a
  // definition checked or not; nothing else is read, nothing throws.
  static Model ReadPacked(const EkXmlItem& root) {
    Model model;
    model.root = &root;
    for (const EkXmlItem* child : root.SubItems()) {
      // With false no name is demanded of the group, which keeps this reading free of that
      // failure.
      if (Named(child, kFiles)) model.groups.push_back(ReadGroup(child, false));
      if (Named(child, kLicence) || Named(child, kTopImage) || Named(child, kLeftImage))
        model.payloadFiles.push_back({child, NamedValue(child), model.groups.size()});
    }
    return model;
  }
};

// ---- Shortcuts and update information.

// A flag as the installer reads it unchecked: a number, not 0.
bool Set(const EkAttribute* a) { return a->value.ToInteger(10) != 0; }

// The first attribute of item named name, as EkXmlItem finds it.
const EkAttribute* Find(const EkXmlItem& item, const char* name) {
  for (const EkAttribute* a : item.Attributes())
    if (IsNamed(a->name, name)) return a;
  return nullptr;
}

// Reads the attribute name of item into value; whether item has it.
bool Take(const EkXmlItem& item, const char* name, EkString* value) {
  // A missing attribute leaves value untouched, so a default set by the caller holds. An attribute
  // that is there but empty empties the value and still counts as found.
  const EkAttribute* a = Find(item, name);
  if (a != nullptr) *value = a->value;
  return a != nullptr;
}

// ---- What the wizard's pages read besides the components: of a root
// element, as of the attribute that EkXmlItem finds, the first.

void ReadInfoPage(const EkXmlItem& item, InfoPage& page) {
  // Setting item also marks the page as read, which ReadPages tests to skip a second element of
  // the same name.
  page.item = &item;
  for (const EkXmlItem* child : item.SubItems()) {
    InfoStep step;
    step.item = child;
    // The screen flag tells an information step from a program to run; both share one list,
    // because they take their turn in document order.
    step.screen = Named(child, kInfo);
    if (!step.screen && !Named(child, kExecute)) continue;
    step.text = child->GetText();
    Take(*child, kType, &step.type);
    Take(*child, kTitle, &step.title);
    step.hasDestination = Take(*child, kDestination, &step.destination);
    // Without the attribute the step keeps the default that InfoStep gives it, here and for
    // enabled.
    if (const EkAttribute* a = Find(*child, kWait)) step.wait = Set(a);
    if (const EkAttribute* a = Find(*child, kEnabled)) step.enabled = Set(a);
    page.steps.push_back(step);
  }
}

// Runs after the directories are in the model, and completes them through their item pointers.
void ReadPages(const EkXmlItem& root, Model& model) {
  model.hasName = Find(root, kName) != nullptr;
  model.hasTime = Find(root, kTime) != nullptr;
  for (Directory& d : model.directories) {
    d.text = d.item->GetText();
    d.hasId = Find(*d.item, kId) != nullptr;
    d.hasName = Find(*d.item, kName) != nullptr;
    d.hasDefault = Find(*d.item, kDefault) != nullptr;
    d.hasPath = Take(*d.item, kPath, &d.path);
  }
  const std::pair<const char*, InfoPage*> pages[] = {{kOnStart, &model.onStart},
                                                     {kOnSuccess, &model.onSuccess},
                                                     {kOnAbort, &model.onAbort},
                                                     {kOnError, &model.onError}};
  for (const EkXmlItem* child : root.SubItems()) {
    // Whether child is the first of its name, kept in found.
    auto first = [child](const char* name, const EkXmlItem*& found) {
      // For a later element of the same name found is already set to another child, so the answer
      // is false and the first one stays.
      if (found == nullptr && Named(child, name)) found = child;
      return found == child;
    };
    for (const auto& [name, page] : pages)
      if (page->item == nullptr && Named(child, name)) ReadInfoPage(*child, *page);
    // The result is not needed for the two images; the call just stores the element.
    first(kTopImage, model.topImage);
    first(kLeftImage, model.leftImage);
    if (first(kLicence, model.licence)) model.hasAgreeText = Take(*child, kAgreeText, &model.agreeText);
    if (first(kExecuteUpdate, model.executeUpdate.item))
      if (const EkAttribute* a = Find(*child, kEnabled)) model.executeUpdate.enabled = Set(a);
    // Unlike the elements above, each "uninstall" counts, not just the first.
    if (Named(child, kUninstall)) model.uninstalls.push_back(child->GetText());
  }
}

// Calls itself for nested directories, so the result mirrors the nesting. Directories and
// shortcuts go to separate lists, each in document order; how they were interleaved is not kept.
ShortcutDirectory ReadDirectoryOfShortcuts(const EkXmlItem& element) {
  ShortcutDirectory d;
  d.item = &element;
  d.hasName = Take(element, kName, &d.name);
  for (const EkXmlItem* child : element.SubItems()) {
    if (Named(child, kShortcutDirectory)) d.directories.push_back(ReadDirectoryOfShortcuts(*child));
    if (!Named(child, kShortcut)) continue;
    Shortcut s;
    s.item = child;
    s.hasName = Take(*child, kName, &s.name);
    s.hasDestination = Take(*child, kDestination, &s.destination);
    s.hasPreset = Take(*child, kPreset, &s.preset);
    Take(*child, kArguments, &s.arguments);
    const EkAttribute* desktop = Find(*child, kDesktop);
    // A missing attribute means no desktop shortcut.
    s.desktop = desktop != nullptr && Set(desktop);
    s.text = child->GetText();
    d.shortcuts.push_back(s);
  }
  return d;
}

}  // namespace

// Called with the root element, the outermost directory takes the root's own "name" as its name.
ShortcutDirectory ReadShortcuts(const EkXmlItem& element) { return ReadDirectoryOfShortcuts(element); }

// Each has flag records whether the attribute exists, apart from its value; kind keeps its default
// without one.
UpdateInformation ReadUpdateInformation(const EkXmlItem& item) {
  UpdateInformation u;
  u.item = &item;
  u.hasName = Take(item, kName, &u.name);
  u.hasTime = Take(item, kTime, &u.time);
  u.hasExecute = Take(item, kExecute, &u.execute);
  u.hasShowInfo = Take(item, "showinfo", &u.showInfo);
  const EkAttribute* restart = Find(item, "restart");
  u.hasRestart = restart != nullptr;
  // hasRestart is tested first, so a missing attribute is never dereferenced.
  u.restart = u.hasRestart && Set(restart);
  if (const EkAttribute* kind = Find(item, kPackage)) u.kind = kind->value.ToInteger(10);
  u.text = item.GetText();
  return u;
}

// The first matching child decides. Without one the result is false and *information is left as it
// was.
bool ReadPackageInformation(const EkXmlItem& root, UpdateInformation* information) {
  for (const EkXmlItem* child : root.SubItems()) {
    if (!Named(child, kUpdateInformation)) continue;
    *information = ReadUpdateInformation(*child);
    return true;
  }
  return false;
}

std::vector<Group> ReadGroups(const EkXmlItem& root) { return Reader::ReadGroups(root); }

// Tests presence, not content, so an empty value passes. The reference returned is the one passed
// in, so a temporary given as value must not be used past the calling statement.
const EkString& RequiredValue(bool has, const EkString& value, const char* attribute) {
  if (!has) throw EkException(EkFormat(EkTranslate("Could not find required attribute ({0})."), EkString(attribute)));
  return value;
}

// Writes the choice to the element and then to whichever part of the model was read from it,
// matched by address. An element that is none of these parts gets its attribute changed and
// nothing else.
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

// The attribute and the two fields must change together, or a later reading of the tree would give
// another path than this model.
void Model::ChoosePath(Directory& directory, const EkString& path) {
  const_cast<EkXmlItem*>(directory.item)->SetAttribute(kPath, path);
  directory.path = path;
  directory.hasPath = true;
}

// The first pair whose source matches wins, without regard to case, and pairs are not chained:
// with x to y and y to z, a name ending in x gets y. Without a match the name comes back
// unchanged.
EkString Copy::Swapped(const EkString& name) const {
  const EkString extension = name.FileExtension();
  for (const auto& [src, dst] : extensions)
    if (extension.CompareNoCase(src) == 0) return EkString::ReplaceExtension(name, dst);
  return name;
}

// The result has one name for each entry, folders included, at the same index as in entries, so
// the two lists can be walked together. A null copy gives the group's own names.
std::vector<EkString> Group::InstalledNames(const Copy* copy) const {
  std::vector<EkString> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(copy != nullptr ? copy->Swapped(e.name) : e.name);
  return names;
}

// Without a list the offer belongs to every configuration. Empty pieces are skipped, so "a,,B"
// admits "b" but not an empty id.
bool Offer::In(const EkString& id) const {
  if (!listsConfigurations) return true;
  EkList<EkString> ids;
  configurations.Split(u',', ids);
  for (const EkString& listed : ids)
    if (!listed.IsEmpty() && listed.EqualsNoCase(id)) return true;
  return false;
}

// Each group is followed by its copies: a group with two copies and then a plain group give four
// offers in that order. A copy borrows just the group's name, and only if it has none; its other
// values are its own.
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
  CheckDefinition(root, fail, refuseRelative);
  return Reader().Read(root);
}

// Does not run CheckDefinition; that is left to the caller.
Model ReadCheckedDefinition(const EkXmlItem& root) { return Reader().Read(root); }

Model ReadValidDefinition(const EkXmlItem& root, bool refuseRelative) {
  return ReadDefinition(root, InstallerFailure(), refuseRelative);
}

// Looks for the name before reading, since Model would otherwise not show that it is missing:
// Reader leaves hasName alone when it reads the root only.
Model ReadProduct(const EkXmlItem& root, bool nameRequired) {
  bool named = false;
  for (const EkAttribute* a : root.Attributes()) named = named || IsNamed(a->name, kName);
  if (nameRequired) RequiredValue(named, EkString(), kName);
  return Reader(true).Read(root);
}

// The children are scanned ahead of the reading because the check needs to know already whether
// this is an update package: with update information relative paths are not refused, without it
// they are.
Model ReadInstallerDefinition(const EkXmlItem& root) {
  bool package = false;
  for (const EkXmlItem* child : root.SubItems()) package = package || Named(child, kUpdateInformation);
  return ReadValidDefinition(root, !package);
}

Model ReadPackedParts(const EkXmlItem& root) { return Reader::ReadPacked(root); }

}  // namespace EkDefinition
