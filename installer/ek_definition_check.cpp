#include "installer/ek_definition_check.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "installer/ek_definition_model.h"
#include "installer/ek_definition_names.h"
#include "installer/ek_install_clashes.h"
#include "streams/ek_xml_item.h"
#include "streams/net/ek_url_split.h"

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace EkDefinition {

namespace {

struct Rule {
  const char* element;
  std::vector<const char*> attributes;  // besides those the packer fills in
  std::vector<const char*> children;    // elements the installer acts on inside it
};

// The elements inside which the installer acts on what it finds, and what it reads there.
const Rule kRules[] = {
    {kFiles,
     {kName, kPath, kDestination, kEnabled, kRequired, kCreatePath, kIgnoreSubdirs, kRewritable, kUninstall,
      kRemoveLastFileFromPath, kWindows, kConfigurations},
     {kFile, kDir, kCopy}},
    {kDir, {kName, kOp, kRewritable}, {kFile, kDir}},
    {kFile, {kName, kOp, kRewritable, kMode}, {}},
    {kCopy, {kDestination, kEnabled, kCreatePath, kIgnoreSubdirs, kWindows, kName, kRequired, kConfigurations},
     {kExtension}},
    {kExtension, {kSrc, kDst}, {}},
    {kShortcutDirectory, {kName}, {kShortcut}},
    {kShortcut, {kName, kDestination, kPreset, kArguments, kDesktop}, {}},
    {kLicence, {kName, kAgreeText}, {}},
    {kTopImage, {kName}, {}},
    {kLeftImage, {kName}, {}},
    {kDirectory, {kId, kName, kDefault, kWindows}, {kDefault}},
    {kDefault, {}, {}},
    {kConfiguration, {kId, kName, kWindows, kSetup, kX64}, {}},
    {kOnStart, {}, {kInfo, kExecute}},
    {kOnSuccess, {}, {kInfo, kExecute}},
    {kOnAbort, {}, {kInfo, kExecute}},
    {kOnError, {}, {kInfo, kExecute}},
    {kInfo, {kType, kTitle}, {}},
    {kExecute, {kDestination, kWait, kEnabled}, {}},
};
// What the root may hold: the elements of kRules that stand at the root, and
// those whose insides the update installer and the wizard read on their own.
const char* const kRootElements[] = {
    kFiles,   kShortcutDirectory, kShortcut, kLicence, kTopImage, kLeftImage, kDirectory,         kConfiguration,
    kOnStart, kOnSuccess,         kOnAbort,  kOnError, kUninstall, kUpdateInformation, kExecuteUpdate,
};
// The root's own attributes, and those the installer adds to "setup.state".
const Rule kRootRule = {
    "", {kName, kInstallationName, kId, kTime, kUpdateAddress, kExitConfirm, kMainPath, kAdminRights}, {}};
const char* const kFilledIn[] = {kFileStart, kFileSize, kMd5, kCurrentPath, kLink};
// The attributes that read "0" or "1".
const char* const kFlags[] = {
    kEnabled, kRequired, kCreatePath, kIgnoreSubdirs, kRewritable, kUninstall, kRemoveLastFileFromPath,
    kWindows, kDesktop,  kWait,       kSetup,         kX64};
const char* const kOps[] = {kCreate, kUpdate, kDelete, kLeave};

// Names are compared as the reader compares them (IsNamed), without copies.
const EkString& NameOf(const EkXmlItem* item) { return const_cast<EkXmlItem*>(item)->Name(); }

const Rule* RuleOf(const EkString& name) {
  for (const Rule& rule : kRules)
    if (IsNamed(name, rule.element)) return &rule;
  return nullptr;
}

template <class Names>
bool Listed(const EkString& name, const Names& names) {
  for (const char* n : names)
    if (IsNamed(name, n)) return true;
  return false;
}

bool Named(const EkXmlItem* item, const char* name) { return IsNamed(NameOf(item), name); }

// Names as written (no fold), hashed over every character, by the strings
// the elements hold.
struct ExactName {
  size_t operator()(const EkString* text) const {
    size_t hash = 14695981039346656037u;
    for (int32_t i = 0; i < text->Length(); ++i) hash = (hash ^ text->CharAt(i)) * 1099511628211u;
    return hash;
  }
  bool operator()(const EkString* a, const EkString* b) const { return *a == *b; }
};

// Whether name, one of kRules' own, is one of kFlags: the same constants.
bool IsFlag(const char* name) {
  for (const char* flag : kFlags)
    if (flag == name) return true;
  return false;
}

// The attribute of item named name as EkXmlItem::GetAttribute finds it (of
// two alike, the one its look-up picks), without making a string of name;
// null when item has none.
const EkAttribute* Find(const EkXmlItem* item, const char* name) {
  const EkAttribute* found = nullptr;
  for (const EkAttribute* a : item->Attributes()) {
    if (!IsNamed(a->name, name)) continue;
    if (found != nullptr) return item->Attributes()[item->FindAttributeIndex(EkString(name))];
    found = a;
  }
  return found;
}
bool Has(const EkXmlItem* item, const char* name) { return Find(item, name) != nullptr; }
// The attribute's value, empty without one.
const EkString& Value(const EkXmlItem* item, const char* name) {
  static const EkString kNone;
  const EkAttribute* a = Find(item, name);
  return a != nullptr ? a->value : kNone;
}

// Offered or installed: a component the user may end up installing.
bool MayInstall(const EkXmlItem* item) {
  return item->GetAttribute(kEnabled, "0").ToInteger() != 0 || item->GetAttribute(kWindows, "1").ToInteger() != 0;
}

// How many folders below its start a path lies, its ".." steps taken back
// ("/" and "\\" both separate, as on the installer's drives).
int32_t FolderDepth(const EkString& path) {
  int32_t depth = 0;
  for (int32_t i = 0, start = 0; i <= path.Length(); ++i) {
    if (i < path.Length() && path.CharAt(i) != u'/' && path.CharAt(i) != u'\\') continue;
    const EkString step = path.Mid(start, i - start);
    start = i + 1;
    if (step == "..")
      depth = depth > 0 ? depth - 1 : 0;
    else if (!step.IsEmpty() && step != ".")
      ++depth;
  }
  return depth;
}

bool Required(const EkXmlItem* item) { return Value(item, kRequired).ToInteger() != 0; }

// An update or a package: installed by the installed product's run, not the wizard.
bool IsPackage(const EkXmlItem& root) {
  for (const EkXmlItem* child : root.SubItems())
    if (Named(child, kUpdateInformation)) return true;
  return false;
}

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool HoldsControl(const EkString& text, bool linesAllowed) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char16_t c = text.CharAt(i);
    if (IsControl(c) && !(linesAllowed && (c == u'\n' || c == u'\r' || c == u'\t'))) return true;
  }
  return false;
}

bool HoldsControl(const EkString& text, bool linesAllowed = false);

// A source's name (a licence's, an image's, a group's "path") as the steps
// it reads below the source folder, "." left out and ".." taken back; false
// when the name is absolute, holds a control character (a "&#0;" would cut
// the name where the system reads it) or climbs above where it starts.
bool StaysInside(const EkString& name, std::vector<EkString>& components) {
  if (name.IsEmpty()) return true;
  const char16_t first = name.CharAt(0);
  if (first == u'/' || first == u'\\' || (name.Length() >= 2 && name.CharAt(1) == u':')) return false;
  int32_t start = 0;
  for (int32_t i = 0; i <= name.Length(); ++i) {
    if (i < name.Length() && IsControl(name.CharAt(i))) return false;
    if (i < name.Length() && name.CharAt(i) != u'/' && name.CharAt(i) != u'\\') continue;
    const EkString part = name.Mid(start, i - start);
    start = i + 1;
    if (part.IsEmpty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return false;
      components.pop_back();
      continue;
    }
    components.push_back(part);
  }
  return true;
}

// The text with its control characters as the references that wrote them.
EkString Printable(const EkString& name) {
  EkString out;
  for (int32_t i = 0; i < name.Length(); ++i) {
    const char16_t c = name.CharAt(i);
    if (IsControl(c))
      out.Append(EkFormat("&#{0};", static_cast<int32_t>(c)));
    else
      out.Append(c);
  }
  return out;
}

// Names that the installer takes for one (ids, group names, files in a
// folder) have one key: the fold of EkString::CompareNoCase.
std::u16string Lower(const EkString& text) { return EkInstallClashes::Folded(text); }

// A path as written, in one form for comparing: "\" as "/", "." and empty
// steps left out, ".." taken back, macro names in lower case and "{.exe}" as
// the text it stands for. A leading "/" stays.
std::u16string PathKey(const EkString& path) {
  std::u16string text;
  bool inMacro = false;
  for (int32_t i = 0; i < path.Length(); ++i) {
    char16_t c = path.CharAt(i);
    if (c == u'{') inMacro = true;
    if (c == u'}') inMacro = false;
    if (c == u'\\') c = u'/';
    if (inMacro && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    text += c;
  }
  for (size_t at; (at = text.find(u"{.exe}")) != std::u16string::npos;) text.replace(at, 6, u".exe");
  std::vector<std::u16string> steps;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(u'/', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string step = text.substr(start, end - start);
    if (step == u"..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != u".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::u16string key = !text.empty() && text[0] == u'/' ? u"/" : u"";
  for (size_t i = 0; i < steps.size(); ++i) key += (i > 0 ? u"/" : u"") + steps[i];
  return key;
}

// "YYYY-MM-DD hh:mm:ss" with a real date and time.
bool IsTime(const EkString& text) {
  static const char kForm[] = "dddd-dd-dd dd:dd:dd";
  if (text.Length() != 19) return false;
  int32_t value[6] = {};
  for (int32_t i = 0, field = 0; i < 19; ++i) {
    const char16_t c = text.CharAt(i);
    if (kForm[i] != 'd') {
      if (c != static_cast<char16_t>(kForm[i])) return false;
      ++field;
      continue;
    }
    if (c < u'0' || c > u'9') return false;
    value[field] = value[field] * 10 + (c - u'0');
  }
  static const int32_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int32_t year = value[0], month = value[1], day = value[2];
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  return value[3] < 24 && value[4] < 60 && value[5] < 60;
}

class Checker {
 public:
  Checker(const DefinitionFailure& fail, bool refuseRelative) : fail_(fail), refuseRelative_(refuseRelative) {}

  [[noreturn]] void Fail(const EkXmlItem* item, const EkString& what) const {
    fail_(*item, what);
    throw EkException(what, EkErrStream);  // a failure that returned
  }

  void Run(const EkXmlItem& root) const {
    Attributes(&root, kRootRule);
    for (const EkXmlItem* child : root.SubItems()) {
      bool known = false;
      for (const char* name : kRootElements) known = known || Named(child, name);
      if (!known) Fail(child, EkFormat("the element <{0}> is unknown inside <{1}>.", child->GetName(), root.GetName()));
      if (const Rule* rule = RuleOf(child->GetName())) Element(child, *rule);
    }
    Installable(root);
    RequiredDestinations(root);
    Paths(root);
    CheckModes(root);
    CheckPaths(
        root, [](void* self, const EkXmlItem* item, const EkString& problem) {
          static_cast<const Checker*>(self)->Fail(item, problem);
        },
        const_cast<Checker*>(this), refuseRelative_);
    RootDestinations(root);
    HiddenDirectories(root);
    DirectoryDefaults(root);
    Values(root);
    Names(root);
    DriveNames(root);
    Links(root);
    Targets(root);
    Planned(root);
    if (refuseRelative_) Filled(root);
  }

 private:
  void Require(const EkXmlItem* item, const char* attribute) const {
    if (!Has(item, attribute)) Fail(item, EkFormat("<{0}> needs the attribute \"{1}\".", item->GetName(), attribute));
  }

  // Returns the element's "op" as Find finds it.
  const EkAttribute* Attributes(const EkXmlItem* item, const Rule& rule) const {
    const EkAttribute* op = nullptr;
    bool opTwice = false;
    for (const EkAttribute* a : item->Attributes()) {
      // A name matches one listed name at most; the flags are all the rule's.
      const char* listed = nullptr;
      for (const char* n : rule.attributes)
        if (listed == nullptr && IsNamed(a->name, n)) listed = n;
      if (listed == nullptr && !Listed(a->name, kFilledIn))
        Fail(item, EkFormat("the attribute \"{0}\" of <{1}> is unknown.", a->name, item->GetName()));
      if (listed != nullptr && IsFlag(listed) && a->value != "0" && a->value != "1")
        Fail(item, EkFormat("the attribute {0}=\"{1}\" of <{2}> is no flag (\"0\" or \"1\").", a->name,
                            Printable(a->value), item->GetName()));
      if (listed == kOp) {
        opTwice = op != nullptr;
        op = a;
      }
    }
    return opTwice ? Find(item, kOp) : op;
  }

  void Element(const EkXmlItem* item, const Rule& rule) const {
    if (const EkAttribute* opAttribute = Attributes(item, rule)) {
      const EkString& op = opAttribute->value;
      bool known = false;
      for (const char* o : kOps) known = known || IsNamed(op, o);
      if (!known) Fail(item, EkFormat("the op \"{0}\" is unknown (create, update, delete or leave).", op));
    } else if (Named(item, kFile) || Named(item, kDir)) {
      Fail(item, EkFormat("<{0}> needs an \"op\".", item->GetName()));
    }
    std::unordered_set<const EkString*, ExactName, ExactName> names;
    for (const EkXmlItem* child : item->SubItems()) {
      const Rule* inner = RuleOf(NameOf(child));
      if (inner == nullptr || !Listed(NameOf(child), rule.children))
        Fail(child, EkFormat("the element <{0}> is unknown inside <{1}>.", child->GetName(), item->GetName()));
      if (Named(child, kFile) && !names.insert(&Value(child, kName)).second)
        Fail(child, EkFormat("the file \"{0}\" is named twice in one directory.", Value(child, kName)));
      Element(child, *inner);
    }
  }

  // Every attribute the installer cannot do without, where it reads it.
  void Installable(const EkXmlItem& root) const {
    Require(&root, kName);
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kConfiguration)) {
        Require(child, kId);
        Require(child, kName);
      } else if (Named(child, kDirectory)) {
        Require(child, kId);
        Require(child, kName);
        Require(child, kDefault);
      } else if (Named(child, kLicence) || Named(child, kTopImage) || Named(child, kLeftImage) ||
                 Named(child, kShortcutDirectory)) {
        Require(child, kName);
        for (const EkXmlItem* shortcut : child->SubItems())
          if (Named(shortcut, kShortcut)) Shortcut(shortcut);
      } else if (Named(child, kShortcut)) {
        Shortcut(child);
      } else if (Named(child, kOnStart) || Named(child, kOnSuccess) || Named(child, kOnAbort) ||
                 Named(child, kOnError)) {
        for (const EkXmlItem* action : child->SubItems())
          if (Named(action, kExecute)) Require(action, kDestination);
      } else if (Named(child, kFiles)) {
        Group(child);
      }
    }
  }

  void Shortcut(const EkXmlItem* shortcut) const {
    Require(shortcut, kName);
    Presets(shortcut);
    const EkString preset = Value(shortcut, kPreset);
    if (!preset.EqualsNoCase(kUninstall) && !preset.EqualsNoCase(kUpdate)) Require(shortcut, kDestination);
  }

  void Group(const EkXmlItem* group) const {
    if (MayInstall(group)) Require(group, kDestination);
    std::vector<const EkXmlItem*> pending;
    for (const EkXmlItem* child : group->SubItems()) pending.push_back(child);
    while (!pending.empty()) {
      const EkXmlItem* item = pending.back();
      pending.pop_back();
      if (Named(item, kCopy)) {
        if (MayInstall(item)) Require(item, kDestination);
        if (!Has(item, kName)) Require(group, kName);  // the copy is offered under its group's
        for (const EkXmlItem* extension : item->SubItems()) {
          Require(extension, kSrc);
          Require(extension, kDst);
        }
      } else if (Named(item, kFile) || Named(item, kDir)) {
        const EkAttribute* name = Find(item, kName);
        if (name == nullptr) Require(item, kName);
        // An unnamed file is the file the group's "path" names.
        if (Named(item, kFile) && name != nullptr && name->value.IsEmpty()) Require(group, kPath);
        if (Named(item, kDir))
          for (const EkXmlItem* child : item->SubItems()) pending.push_back(child);
      }
    }
  }

  // A required group or copy is installed whatever the user chooses, also
  // when it is not offered (the wizard's; a package has none).
  void RequiredDestinations(const EkXmlItem& root) const {
    if (IsPackage(root)) return;
    for (const EkXmlItem* group : root.SubItems()) {
      if (!Named(group, kFiles)) continue;
      if (Required(group)) Require(group, kDestination);
      for (const EkXmlItem* copy : group->SubItems())
        if (Named(copy, kCopy) && Required(copy)) Require(copy, kDestination);
    }
  }

  // Every name a source file is read by, and every place a group installs to,
  // stays inside its folder; no file or folder is listed twice in one group.
  void Paths(const EkXmlItem& root) const {
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kLicence) || Named(child, kTopImage) || Named(child, kLeftImage)) {
        std::vector<EkString> components;
        Inside(child, Value(child, kName), components);
      } else if (Named(child, kFiles)) {
        std::vector<EkString> groupPath;
        Inside(child, Value(child, kPath), groupPath);
        Places places;
        GroupEntries(child, 0, places);
      }
    }
  }

  void Inside(const EkXmlItem* item, const EkString& name, std::vector<EkString>& components) const {
    if (!StaysInside(name, components))
      Fail(item, EkFormat("the name \"{0}\" is absolute, holds a control character or leaves its folder.",
                          Printable(name)));
  }

  // The places of a group: a folder is a number, 0 the group's destination;
  // a step in a folder is the folder's number and the step folded. Every
  // entry costs its own steps, however deep it lies.
  struct Places {
    std::unordered_map<std::u16string, int32_t> folders;  // every folder on an entry's way
    std::unordered_set<std::u16string> files, listed;     // by their place; the folders listed
    static std::u16string Key(int32_t folder, const EkString& step) {
      std::u16string key;
      key.reserve(static_cast<size_t>(step.Length()) + 1 + sizeof folder / sizeof(char16_t));
      EkInstallClashes::AppendFolded(step, key);
      key += u'\0';
      key.append(reinterpret_cast<const char16_t*>(&folder), sizeof folder / sizeof(char16_t));
      return key;
    }
  };

  // The files and folders of a group by the place they install to.
  void GroupEntries(const EkXmlItem* parent, int32_t at, Places& places) const {
    std::vector<EkString> steps;
    for (const EkXmlItem* child : parent->SubItems()) {
      const bool file = Named(child, kFile), dir = Named(child, kDir);
      if (!file && !dir) continue;
      const EkString name = Value(child, kName);
      steps.clear();
      if (HoldsControl(name) || !NameSteps(name, &steps))
        Fail(child, EkFormat("the name \"{0}\" is absolute, holds a control character or leaves its folder.",
                             Printable(name)));
      if (file && name.IsEmpty()) continue;  // the file the group's "path" names
      if (file && steps.empty())
        Fail(child, EkFormat("the file name \"{0}\" names its folder, not a file.", Printable(name)));
      int32_t place = at;
      std::u16string key;
      for (size_t i = 0; i < steps.size(); ++i) {
        key = Places::Key(place, steps[i]);
        if (file && i + 1 == steps.size()) break;
        place = places.folders.emplace(key, static_cast<int32_t>(places.folders.size()) + 1).first->second;
      }
      if (file && !places.files.insert(std::move(key)).second)
        Fail(child, EkFormat("the file \"{0}\" is listed twice in one group.", name));
      if (dir) {
        if (!places.listed.insert(steps.empty() ? Places::Key(at, EkString(".")) : std::move(key)).second)
          Fail(child, EkFormat("the folder \"{0}\" is listed twice in one group.", name));
        GroupEntries(child, place, places);
      }
    }
  }

  void CheckModes(const EkXmlItem& item) const {
    const EkAttribute* modeAttribute = nullptr;
    if (Named(&item, kFile))
      for (const EkAttribute* a : item.Attributes())
        if (modeAttribute == nullptr && IsNamed(a->name, kMode)) modeAttribute = a;
    if (modeAttribute != nullptr) {
      const EkString mode = modeAttribute->value;
      uint32_t bits = 0;
      if (!ParseFileMode(mode, &bits))
        Fail(&item, EkFormat("the mode \"{0}\" is no file mode (three octal digits as \"755\", or four with a "
                             "leading 0).",
                             mode));
    }
    for (const EkXmlItem* child : item.SubItems()) CheckModes(*child);
  }

  // Values the installer would read otherwise than meant: a time it cannot
  // compare, a screen it does not have, a configuration that never includes
  // its component, two components or configurations it cannot tell apart.
  void Values(const EkXmlItem& root) const {
    if (Has(&root, kTime)) Time(&root);
    if (Has(&root, kUpdateAddress)) UpdateAddress(root);
    std::set<std::u16string> ids, groups, directories;
    EkString known;
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kDirectory) && !directories.insert(Lower(Value(child, kId))).second)
        Fail(child, EkFormat("the directory id \"{0}\" is given twice.", Value(child, kId)));
      if (Named(child, kUpdateInformation) && Has(child, kTime)) Time(child);
      if (Named(child, kConfiguration)) {
        if (!ids.insert(Lower(Value(child, kId))).second)
          Fail(child, EkFormat("the configuration id \"{0}\" is given twice.", Value(child, kId)));
        known += (known.IsEmpty() ? EkString() : EkString(", ")) + Value(child, kId);
      }
      if (Named(child, kFiles) && !Value(child, kName).IsEmpty() && !groups.insert(Lower(Value(child, kName))).second)
        Fail(child, EkFormat("the group name \"{0}\" is given twice.", Value(child, kName)));
      if (Named(child, kShortcut) || Named(child, kShortcutDirectory)) Presets(child);
      if (!(Named(child, kOnStart) || Named(child, kOnSuccess) || Named(child, kOnAbort) || Named(child, kOnError)))
        continue;
      for (const EkXmlItem* info : child->SubItems()) {
        if (!Named(info, kInfo) || !Has(info, kType)) continue;
        bool builtIn = false;
        for (const char* type : kInfoTypes) builtIn = builtIn || Value(info, kType).EqualsNoCase(EkString(type));
        if (!builtIn)
          Fail(info, EkFormat("the info type \"{0}\" is unknown (introduction, success, error or abort).",
                              Value(info, kType)));
      }
    }
    for (const EkXmlItem* group : root.SubItems()) {
      if (!Named(group, kFiles)) continue;
      Configurations(group, ids, known);
      for (const EkXmlItem* copy : group->SubItems())
        if (Named(copy, kCopy)) Configurations(copy, ids, known);
    }
  }

  // A group or copy the wizard may install: enabled, offered or required.
  static bool Installs(const EkXmlItem* item) { return MayInstall(item) || Required(item); }

  // Calls use with every "files" group and "copy" of root.
  template <class Use>
  static void ForEachPlacement(const EkXmlItem& root, Use&& use) {
    for (const EkXmlItem* group : root.SubItems()) {
      if (!Named(group, kFiles)) continue;
      use(group);
      for (const EkXmlItem* copy : group->SubItems())
        if (Named(copy, kCopy)) use(copy);
    }
  }

  // The install run never installs into a drive's root: a destination
  // written from the root (of a drive: "C://") names a folder below it.
  void RootDestinations(const EkXmlItem& root) const {
    if (IsPackage(root)) return;
    ForEachPlacement(root, [this](const EkXmlItem* item) {
      const EkString& written = Value(item, kDestination);
      const EkString path =
          written.Length() >= 2 && written.CharAt(1) == u':' ? written.Mid(2, written.Length() - 2) : written;
      if (Installs(item) && !path.IsEmpty() && (path.CharAt(0) == u'/' || path.CharAt(0) == u'\\') &&
          FolderDepth(path) == 0)
        Fail(item, EkFormat("the destination \"{0}\" is the root folder, where nothing is installed; name a folder "
                            "below it.",
                            Printable(written)));
    });
  }

  // A directory left out of the wizard (windows="0") is never chosen, so its
  // macro is never defined: a folder named with it would stay as written.
  void HiddenDirectories(const EkXmlItem& root) const {
    if (IsPackage(root)) return;
    const std::vector<EkString> hidden = DirectoryMacros(root, true);
    if (hidden.empty()) return;
    auto check = [&](const EkXmlItem* item, const EkString& path) {
      Unnamed(item, path, hidden,
              "the path \"{0}\" names {1}, the macro of a directory left out of the wizard (windows=\"0\"), which is "
              "never defined; offer the directory or name another folder.");
    };
    ForEachPlacement(root, [&](const EkXmlItem* item) {
      if (Installs(item)) check(item, Value(item, kDestination));
    });
    std::vector<const EkXmlItem*> shortcuts;
    Aimed(root, shortcuts);
    for (const EkXmlItem* shortcut : shortcuts) check(shortcut, Value(shortcut, kDestination));
  }

  // The directory page proposes its folders before any directory's macro is
  // defined: an offered directory's defaults name the standard macros only.
  void DirectoryDefaults(const EkXmlItem& root) const {
    if (IsPackage(root)) return;
    const std::vector<EkString> macros = DirectoryMacros(root, false);
    if (macros.empty()) return;
    auto check = [&](const EkXmlItem* item, const EkString& path) {
      Unnamed(item, path, macros,
              "the default \"{0}\" names {1}, a directory's macro, which is not defined yet when the directory page "
              "proposes its folder; start it with a standard macro or \"/\".");
    };
    for (const EkXmlItem* directory : root.SubItems()) {
      if (!Named(directory, kDirectory) || Value(directory, kWindows) == "0") continue;
      check(directory, Value(directory, kDefault));
      for (const EkXmlItem* other : directory->SubItems())
        if (Named(other, kDefault)) check(other, other->GetText());
    }
  }

  // "{id}" of each "directory" (only those left out of the wizard when
  // hidden) whose id is no standard macro's name, which expands first.
  static std::vector<EkString> DirectoryMacros(const EkXmlItem& root, bool hidden) {
    std::vector<EkString> macros;
    for (const EkXmlItem* directory : root.SubItems()) {
      if (!Named(directory, kDirectory) || !Has(directory, kId)) continue;
      if (hidden && Value(directory, kWindows) != "0") continue;
      const EkString& id = Value(directory, kId);
      bool standard = id.EqualsNoCase(EkString(kExeMacro));
      for (const char* name : kFolderMacros) standard = standard || id.EqualsNoCase(EkString(name));
      if (!standard) macros.push_back(EkFormat("{{{0}}}", id));
    }
    return macros;
  }

  // Fails item when path holds one of macros (case ignored, as expansion
  // ignores it), saying problem with the path as "{0}" and the macro as "{1}".
  void Unnamed(const EkXmlItem* item, const EkString& path, const std::vector<EkString>& macros,
               const char* problem) const {
    const EkString lower = path.ToLower();
    for (const EkString& macro : macros)
      if (lower.Find(macro.ToLower()) >= 0) Fail(item, EkFormat(problem, Printable(path), macro));
  }

  // A port the update search would refuse.
  void UpdateAddress(const EkXmlItem& root) const {
    try {
      EkUrl::CheckPort(Value(&root, kUpdateAddress));
    } catch (const EkException& e) {
      Fail(&root, EkFormat("the updateaddress is refused: {0}", e.Message()));
    }
  }

  void Time(const EkXmlItem* item) const {
    if (!IsTime(Value(item, kTime)))
      Fail(item,
           EkFormat("the time \"{0}\" is no time of the form \"YYYY-MM-DD hh:mm:ss\".", Printable(Value(item, kTime))));
  }

  void Presets(const EkXmlItem* item) const {
    if (Named(item, kShortcutDirectory)) {
      for (const EkXmlItem* shortcut : item->SubItems()) Presets(shortcut);
      return;
    }
    const EkString preset = Value(item, kPreset);
    if (Has(item, kPreset) && !preset.EqualsNoCase(kUninstall) && !preset.EqualsNoCase(kUpdate))
      Fail(item, EkFormat("the preset \"{0}\" is unknown (uninstall or update).", preset));
  }

  void Configurations(const EkXmlItem* item, const std::set<std::u16string>& ids, const EkString& known) const {
    if (!Has(item, kConfigurations)) return;
    EkList<EkString> listed;
    Value(item, kConfigurations).Split(u',', listed);
    for (const EkString& id : listed)
      if (!id.IsEmpty() && ids.count(Lower(id)) == 0)
        Fail(item, EkFormat("the configuration \"{0}\" is unknown (known: {1}).", id,
                            known.IsEmpty() ? EkString("none") : known));
  }

  // The names the installer gives a group's entries beyond their own: an
  // unnamed file's, from the "path" of the element it stands in (a group's
  // only), and a copy's extension swaps; each stays inside its folder.
  void Planned(const EkXmlItem& root) const {
    for (const EkXmlItem* group : root.SubItems()) {
      if (!Named(group, kFiles)) continue;
      std::vector<const EkXmlItem*> copies;
      for (const EkXmlItem* copy : group->SubItems())
        if (Named(copy, kCopy)) copies.push_back(copy);
      PlannedNames(group, group, copies);
    }
  }

  void PlannedNames(const EkXmlItem* group, const EkXmlItem* parent,
                    const std::vector<const EkXmlItem*>& copies) const {
    for (const EkXmlItem* child : parent->SubItems()) {
      const bool file = Named(child, kFile);
      if (!file && !Named(child, kDir)) continue;
      EkString name = Value(child, kName);
      if (file && name.IsEmpty()) {
        if (parent != group) Fail(child, "a <file> without a name stands in its group, not in a <dir>.");
        name = Value(group, kPath).FileName();
        std::vector<EkString> steps;
        if (!NameSteps(name, &steps) || steps.size() != 1 || HoldsControl(name))
          Fail(child, EkFormat("the file without a name installs under its group's path \"{0}\", which names no file.",
                               Printable(Value(group, kPath))));
      }
      for (const EkXmlItem* copy : copies)
        for (const EkXmlItem* extension : copy->SubItems()) {
          if (!Named(extension, kExtension) || !name.FileExtension().EqualsNoCase(Value(extension, kSrc))) continue;
          const EkString swapped = EkString::ReplaceExtension(name, Value(extension, kDst));
          std::vector<EkString> steps;
          if (!NameSteps(swapped, &steps) || (file && steps.empty()) || HoldsControl(swapped))
            Fail(extension, EkFormat("the extension makes \"{0}\" of \"{1}\", a name that leaves its folder.",
                                     Printable(swapped), Printable(name)));
          break;
        }
      if (!file) PlannedNames(group, child, copies);
    }
  }

  // A group installs a file or folder (an update's or a package's groups
  // pair with the installation's by position, so there one may be empty).
  void Filled(const EkXmlItem& root) const {
    for (const EkXmlItem* group : root.SubItems()) {
      if (!Named(group, kFiles)) continue;
      bool entries = false;
      for (const EkXmlItem* child : group->SubItems()) entries = entries || Named(child, kFile) || Named(child, kDir);
      if (!entries)
        Fail(group,
             EkFormat("the group \"{0}\" holds no <file> or <dir>: it would install nothing.", Value(group, kName)));
    }
  }

  // What reaches a menu or desktop entry holds nothing the entry format forbids.
  void Names(const EkXmlItem& item) const {
    // The first of each that holds one; a "name" reported before an "installationname".
    const EkAttribute* faulty[2] = {};
    for (const EkAttribute* a : item.Attributes()) {
      const int32_t which = IsNamed(a->name, kName) ? 0 : IsNamed(a->name, kInstallationName) ? 1 : -1;
      if (which >= 0 && faulty[which] == nullptr && HoldsControl(a->value)) faulty[which] = a;
    }
    for (int32_t which = 0; which < 2; ++which)
      if (faulty[which] != nullptr)
        Fail(&item, EkFormat("the {0} \"{1}\" holds a control character.", which == 0 ? kName : kInstallationName,
                             Printable(faulty[which]->value)));
    if (Named(&item, kShortcut) || Named(&item, kShortcutDirectory)) {
      const EkString name = Value(&item, kName);
      if (name.IsEmpty() || name == "." || name == ".." || name.IndexOf(u'/') >= 0 || name.IndexOf(u'\\') >= 0)
        Fail(&item, EkFormat("the name \"{0}\" of <{1}> is empty, \".\", \"..\" or holds \"/\" or \"\\\": its "
                             "entry lies in the menu's or the desktop's folder itself.",
                             name, item.GetName()));
    }
    if (Named(&item, kShortcut)) {
      for (const char* attribute : {kDestination, kArguments})
        if (HoldsControl(Value(&item, attribute)))
          Fail(&item,
               EkFormat("the {0} \"{1}\" holds a control character.", attribute, Printable(Value(&item, attribute))));
      if (HoldsControl(item.GetText(), true))
        Fail(&item, EkFormat("the text \"{0}\" holds a control character.", Printable(item.GetText())));
    }
    for (const EkXmlItem* child : item.SubItems()) Names(*child);
  }

  // A shortcut's or shortcut folder's name is an entry's name in its folder:
  // one that starts like a drive ("C:") the installer refuses as absolute.
  void DriveNames(const EkXmlItem& item) const {
    if (Named(&item, kShortcut) || Named(&item, kShortcutDirectory)) {
      const EkString& name = Value(&item, kName);
      if (name.Length() >= 2 && name.CharAt(1) == u':')
        Fail(&item, EkFormat("the name \"{0}\" of <{1}> starts as a drive does (\"{2}:\"), which the installer refuses "
                             "as a path from the root.",
                             name, item.GetName(), name.Mid(0, 1)));
    }
    for (const EkXmlItem* child : item.SubItems()) DriveNames(*child);
  }

  void Links(const EkXmlItem& item) const {
    if (Named(&item, kFile) && Has(&item, kLink) && !LinkStaysInGroup(item, Value(&item, kLink)))
      Fail(&item, EkFormat("the link \"{0}\" of \"{1}\" is absolute, empty, holds a control character, steps up after "
                           "a name or leaves its group's folder.",
                           Printable(Value(&item, kLink)), Printable(Value(&item, kName))));
    for (const EkXmlItem* child : item.SubItems()) Links(*child);
  }

  // What the shortcuts aimed into the product's folders open, by PathKey,
  // and whether a group installs a file or folder there.
  struct Held {
    std::unordered_map<std::u16string, bool> wanted;
    std::vector<std::u16string> roots;  // the product's folders
    void Found(const std::u16string& key) {
      auto i = wanted.find(key);
      if (i != wanted.end()) i->second = true;
    }
  };

  // The key of name in the folder whose key is at: at, "/" and the name
  // when the name needs no PathKey ("\", a macro's brace, an empty, "." or
  // ".." step), else PathKey of both.
  static std::u16string Below(const std::u16string& at, const EkString& name) {
    bool plain = !name.IsEmpty();
    for (int32_t i = 0, start = 0; plain && i <= name.Length(); ++i) {
      const char16_t c = i < name.Length() ? name.CharAt(i) : u'/';
      if (c == u'\\' || c == u'{' || c == u'}') plain = false;
      if (c != u'/') continue;
      const int32_t size = i - start;
      if (size == 0 || (name.CharAt(start) == u'.' && (size == 1 || (size == 2 && name.CharAt(start + 1) == u'.'))))
        plain = false;
      start = i + 1;
    }
    std::u16string key = at;
    if (key.empty() || key.back() != u'/') key += u'/';
    if (plain) return key + name.ToU16();
    return PathKey(EkString(key.c_str(), static_cast<int32_t>(key.size())) + name);
  }

  // What a group installs in one of its places, under the names the install
  // plan gives its entries there (Group::InstalledNames); returns the index
  // after the entries from first on whose "dir" is parent.
  static int32_t Collect(const EkDefinition::Group& group, const std::vector<EkString>& names, int32_t first,
                         int32_t parent, const std::u16string& at, bool flatten, Held& held) {
    const int32_t end = static_cast<int32_t>(group.entries.size());
    int32_t next = first;
    while (next < end && group.entries[next].parent == parent) {
      const int32_t index = next++;
      const Entry& entry = group.entries[index];
      const EkString& name = names[index];
      if (entry.dir && flatten && LeftOutFlat(name)) {
        next = Collect(group, names, next, index, at, flatten, held);
        continue;
      }
      const std::u16string target = Below(at, name);
      if (!entry.dir) {
        if (entry.op == Op::kCreate || entry.op == Op::kUpdate) held.Found(target);
      } else {
        if (entry.op != Op::kDelete) held.Found(target);
        next = Collect(group, names, next, index, target, false, held);
      }
    }
    return next;
  }

  static void CollectInto(const EkDefinition::Group& group, const Placement& place, const Copy* copy, Held& held) {
    if (!place.hasDestination) return;
    const std::u16string at = PathKey(place.destination);
    held.Found(at);
    held.roots.push_back(at);
    const std::vector<EkString> names = group.InstalledNames(copy);
    Collect(group, names, 0, -1, at, false, held);
    // Where folders are left out depends on the folder chosen: both ways.
    if (place.ignoreSubdirs) Collect(group, names, 0, -1, at, true, held);
  }

  // The shortcuts whose destination a group must install (a path, no preset).
  static void Aimed(const EkXmlItem& root, std::vector<const EkXmlItem*>& shortcuts) {
    auto add = [&](const EkXmlItem* shortcut) {
      if (Named(shortcut, kShortcut) && !Has(shortcut, kPreset) && Has(shortcut, kDestination) &&
          Value(shortcut, kDestination).Find("://") < 0)
        shortcuts.push_back(shortcut);
    };
    for (const EkXmlItem* child : root.SubItems()) {
      add(child);
      if (Named(child, kShortcutDirectory))
        for (const EkXmlItem* shortcut : child->SubItems()) add(shortcut);
    }
  }

  // A shortcut aimed into the product's folders opens what a group installs
  // there (else the installer would leave it out without a word).
  void Targets(const EkXmlItem& root) const {
    std::vector<const EkXmlItem*> shortcuts;
    Aimed(root, shortcuts);
    if (shortcuts.empty()) return;
    Held held;
    for (const EkXmlItem* shortcut : shortcuts) held.wanted.emplace(PathKey(Value(shortcut, kDestination)), false);
    EkString main = EkFormat("{{data}}/{0}", root.GetAttribute(kInstallationName, Value(&root, kName)));
    bool first = true;
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kDirectory) && Has(child, kId)) {
        const EkString macro = EkFormat("{{{0}}}", Value(child, kId));
        if (first) main = macro;
        first = false;
        held.roots.push_back(PathKey(macro));
        held.Found(PathKey(macro));
      }
    }
    for (const EkDefinition::Group& group : ReadGroups(root)) {
      CollectInto(group, group, nullptr, held);
      for (const Copy& copy : group.copies) CollectInto(group, copy, &copy, held);
    }
    held.Found(PathKey(main + "/setup.exe"));
    for (const EkXmlItem* shortcut : shortcuts) {
      const EkString destination = Value(shortcut, kDestination);
      const std::u16string key = PathKey(destination);
      if (held.wanted[key]) continue;
      for (const std::u16string& root : held.roots)
        if (key.size() > root.size() && key.compare(0, root.size(), root) == 0 && key[root.size()] == u'/')
          Fail(shortcut, EkFormat("the shortcut \"{0}\" opens \"{1}\", which no group of the product installs.",
                                  Value(shortcut, kName), destination));
    }
  }

  const DefinitionFailure& fail_;
  const bool refuseRelative_;
};

}  // namespace

void CheckDefinition(const EkXmlItem& root, const DefinitionFailure& fail, bool refuseRelative) {
  Checker(fail, refuseRelative).Run(root);
}

int32_t LinkStepsUp(const EkString& text) {
  int32_t up = 0;
  bool named = false;
  for (int32_t i = 0, start = 0; i <= text.Length(); ++i) {
    if (i < text.Length() && text.CharAt(i) != u'/') continue;
    const EkString part = text.Mid(start, i - start);
    start = i + 1;
    if (part.IsEmpty() || part == ".") continue;
    if (part != "..") {
      named = true;
    } else {
      if (named) return -1;
      ++up;
    }
  }
  return up;
}

bool LinkStaysInGroup(const EkXmlItem& file, const EkString& text) {
  if (text.IsEmpty() || text.Length() > 4095 || text.IndexOf(u'\\') >= 0 || LinkStepsUp(text) < 0) return false;
  // The folders from the group's down to the link's, outermost first.
  std::vector<EkString> dirs;
  const EkXmlItem* group = file.GetParent();
  for (; group != nullptr && !Named(group, kFiles); group = group->GetParent())
    if (Named(group, kDir)) dirs.insert(dirs.begin(), Value(group, kName));
  if (group == nullptr) return false;
  std::vector<EkString> inName;
  if (!StaysInside(Value(&file, kName), inName)) return false;
  if (!inName.empty()) inName.pop_back();  // the link's own name
  bool flattened = group->GetAttribute(kIgnoreSubdirs, "0").ToInteger() != 0;
  for (const EkXmlItem* copy : group->SubItems())
    flattened = flattened || (Named(copy, kCopy) && copy->GetAttribute(kIgnoreSubdirs, "0").ToInteger() != 0);
  // Where the installer puts it: below every folder, and with the folders
  // left out up to the first whose name holds a "." (ignoresubdirs).
  auto staysFrom = [&](size_t firstDir) {
    std::vector<EkString> components;
    for (size_t i = firstDir; i < dirs.size(); ++i)
      if (!StaysInside(dirs[i], components)) return false;
    for (const EkString& part : inName) components.push_back(part);
    return StaysInside(text, components);
  };
  if (!staysFrom(0)) return false;
  if (!flattened) return true;
  size_t kept = 0;
  while (kept < dirs.size() && dirs[kept].IndexOf(u'.') < 0) ++kept;
  return staysFrom(kept);
}

const DefinitionFailure& InstallerFailure() {
  static const DefinitionFailure fail = [](const EkXmlItem& item, const EkString& problem) {
    const EkString element = EkFormat("<{0}>", item.GetName());
    throw EkException(problem.Mid(0, element.Length()) == element ? problem : EkFormat("{0}: {1}", element, problem),
                      EkErrStream);
  };
  return fail;
}

void RefuseInvalidDefinition(const EkXmlItem& root, bool refuseRelative) {
  CheckDefinition(root, InstallerFailure(), refuseRelative);
}

}  // namespace EkDefinition
