#include "installer/definition/ek_definition_rules.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_list.h"
#include "installer/definition/ek_definition_check.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_install_clashes.h"
#include "streams/ek_xml_item.h"
#include "streams/net/ek_url_split.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace EkDefinition {

namespace {

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool Named(const EkXmlItem* item, const char* name) { return IsNamed(const_cast<EkXmlItem*>(item)->Name(), name); }

// The first attribute of item named name; null when it has none.
const EkAttribute* Find(const EkXmlItem* item, const char* name) {
  for (const EkAttribute* a : item->Attributes())
    if (IsNamed(a->name, name)) return a;
  return nullptr;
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

// ---- The rules over the whole model, each in the order its pass meets the
// definition; each stops at its first problem.

// Every path names known macros (the standard folders', "{.exe}" and every
// directory's id), and one written to is not relative.
void Paths(const Model& model, Checks& checks) {
  std::vector<EkString> known;
  for (const char* name : kFolderMacros) known.push_back(EkFormat("{{{0}}}", EkString(name)));
  known.push_back(EkFormat("{{{0}}}", EkString(kExeMacro)));
  for (const Directory& d : model.directories)
    if (d.hasId) known.push_back(EkFormat("{{{0}}}", d.id));
  for (const Checks::PathUse& use : checks.paths) {
    // The system reads a path up to its first NUL: the installer would go elsewhere.
    EkString problem =
        use.path.IndexOf(u'\0') >= 0
            ? EkFormat(EkTranslate("the path \"{0}\" holds a NUL character (&#0;), where the system ends it."),
                       Printable(use.path))
            : PathProblem(use.path, use.written, checks.refuseRelative, known, use.address);
    if (problem.IsEmpty()) continue;
    checks.Note(Rank::kPaths, use.item, std::move(problem));
    return;
  }
}

// A group or copy the wizard may install: enabled, offered or required.
bool Installs(const Placement& place) { return place.enabled || place.windows || place.required; }

// Calls use with every group and copy of model, each group before its copies.
template <class Use>
void ForEachPlacement(const Model& model, Use&& use) {
  for (const Group& group : model.groups) {
    use(static_cast<const Placement&>(group));
    for (const Copy& copy : group.copies) use(static_cast<const Placement&>(copy));
  }
}

// A required group or copy is installed whatever the user chooses, also
// when it is not offered (the wizard's; a package has none).
void RequiredDestinations(const Model& model, Checks& checks) {
  ForEachPlacement(model, [&checks](const Placement& place) {
    if (place.required && !place.hasDestination) checks.Require(place.item, kDestination, Rank::kRequiredDestinations);
  });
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

// Calls use with the element and the text of every default (the attribute,
// then each "default" element) of the directories the wizard offers.
template <class Use>
void ForEachShownDefault(const Model& model, const Checks& checks, Use&& use) {
  size_t next = 0;  // in checks.defaultItems
  for (const Directory& directory : model.directories) {
    const size_t first = next;
    next += directory.defaults.size();
    if (!directory.windows) continue;
    use(directory.item, directory.defaultPath);
    for (size_t i = 0; i < directory.defaults.size(); ++i) use(checks.defaultItems[first + i], directory.defaults[i]);
  }
}

// The root folder, written from it (of a drive: "C://").
bool IsRootPath(const EkString& written) {
  const EkString path =
      written.Length() >= 2 && written.CharAt(1) == u':' ? written.Mid(2, written.Length() - 2) : written;
  return !path.IsEmpty() && (path.CharAt(0) == u'/' || path.CharAt(0) == u'\\') && FolderDepth(path) == 0;
}

// The problem of a destination or default (what) that is the root folder or
// may be one: written so, or climbing above the folder of its macro, which
// may be the root or a drive's after the wizard (a standard folder one
// level down, a directory the user chose).
EkString RootProblem(const EkString& written, const char* what) {
  EkString macro;
  if (IsRootPath(written))
    return EkFormat("the {0} \"{1}\" is the root folder, where nothing is installed; name a folder below it.",
                    EkString(what), Printable(written));
  if (ClimbsAboveMacro(written, &macro))
    return EkFormat(
        "the {0} \"{1}\" climbs above the folder of {2}, which may be the root folder after the "
        "wizard; name a folder below {3}.",
        EkString(what), Printable(written), macro, macro);
  return EkString();
}

// The install run never installs into a drive's root, and the directory
// page proposes no root folder: a destination, and a shown directory's
// defaults, name a folder below it.
void RootDestinations(const Model& model, Checks& checks) {
  const auto check = [&checks](const EkXmlItem* item, const EkString& path, const char* what) {
    EkString problem = RootProblem(path, what);
    if (!problem.IsEmpty()) checks.Note(Rank::kRootDestinations, item, std::move(problem));
  };
  ForEachPlacement(model, [&check](const Placement& place) {
    if (Installs(place)) check(place.item, place.destination, "destination");
  });
  ForEachShownDefault(model, checks,
                      [&check](const EkXmlItem* item, const EkString& path) { check(item, path, "default"); });
}

// "{id}" of each directory (only those left out of the wizard when hidden)
// whose id is no standard macro's name, which expands first.
std::vector<EkString> DirectoryMacros(const Model& model, bool hidden) {
  std::vector<EkString> macros;
  for (const Directory& directory : model.directories) {
    if (!directory.hasId || (hidden && directory.windows)) continue;
    bool standard = directory.id.EqualsNoCase(EkString(kExeMacro));
    for (const char* name : kFolderMacros) standard = standard || directory.id.EqualsNoCase(EkString(name));
    if (!standard) macros.push_back(EkFormat("{{{0}}}", directory.id));
  }
  return macros;
}

// Notes item when path holds one of macros (case ignored, as expansion
// ignores it), saying problem with the path as "{0}" and the macro as "{1}".
void Unnamed(Checks& checks, Rank rank, const EkXmlItem* item, const EkString& path,
             const std::vector<EkString>& macros, const char* problem) {
  const EkString lower = path.ToLower();
  for (const EkString& macro : macros)
    if (lower.Find(macro.ToLower()) >= 0) return checks.Note(rank, item, EkFormat(problem, Printable(path), macro));
}

// A directory left out of the wizard (windows="0") is never chosen, so its
// macro is never defined: a folder named with it would stay as written.
void HiddenDirectories(const Model& model, Checks& checks) {
  const std::vector<EkString> hidden = DirectoryMacros(model, true);
  if (hidden.empty()) return;
  auto check = [&](const EkXmlItem* item, const EkString& path) {
    Unnamed(checks, Rank::kHiddenDirectories, item, path, hidden,
            "the path \"{0}\" names {1}, the macro of a directory left out of the wizard (windows=\"0\"), which is "
            "never defined; offer the directory or name another folder.");
  };
  ForEachPlacement(model, [&](const Placement& place) {
    if (Installs(place)) check(place.item, place.destination);
  });
  for (const Checks::Aimed& shortcut : checks.aimed) check(shortcut.item, shortcut.destination);
}

// The directory page proposes its folders before any directory's macro is
// defined: an offered directory's defaults name the standard macros only.
void DirectoryDefaults(const Model& model, Checks& checks) {
  const std::vector<EkString> macros = DirectoryMacros(model, false);
  if (macros.empty()) return;
  auto check = [&](const EkXmlItem* item, const EkString& path) {
    Unnamed(checks, Rank::kDirectoryDefaults, item, path, macros,
            "the default \"{0}\" names {1}, a directory's macro, which is not defined yet when the directory page "
            "proposes its folder; start it with a standard macro or \"/\".");
  };
  ForEachShownDefault(model, checks, check);
}

// A group's or copy's "configurations" names configurations the definition has.
bool Configurations(const Placement& place, Checks& checks) {
  if (!place.listsConfigurations) return true;
  EkList<EkString> listed;
  place.configurations.Split(u',', listed);
  for (const EkString& id : listed)
    if (!id.IsEmpty() && checks.configurationIds.count(Lower(id)) == 0) {
      checks.Note(Rank::kValues, place.item,
                  EkFormat("the configuration \"{0}\" is unknown (known: {1}).", id,
                           checks.knownConfigurations.IsEmpty() ? EkString("none") : checks.knownConfigurations));
      return false;
    }
  return true;
}

void Links(const Model& model, Checks& checks) {
  for (const Checks::LinkUse& use : checks.links) {
    bool stays;
    EkString name;
    if (use.group < 0) {
      const EkAttribute* a = Find(use.item, kName);
      if (a != nullptr) name = a->value;
      stays = LinkStaysInGroup(*use.item, use.text);
    } else {
      const Group& group = model.groups[static_cast<size_t>(use.group)];
      const Entry& entry = group.entries[static_cast<size_t>(use.entry)];
      if (!entry.fromPath) name = entry.name;
      std::vector<EkString> dirs;
      for (int32_t at = entry.parent; at >= 0; at = group.entries[static_cast<size_t>(at)].parent)
        dirs.insert(dirs.begin(), group.entries[static_cast<size_t>(at)].name);
      bool flattened = group.ignoreSubdirs;
      for (const Copy& copy : group.copies) flattened = flattened || copy.ignoreSubdirs;
      stays = LinkStays(dirs, name, flattened, use.text);
    }
    if (stays) continue;
    checks.Note(Rank::kLinks, use.item,
                EkFormat("the link \"{0}\" of \"{1}\" is absolute, empty, holds a control character, steps up after "
                         "a name or leaves its group's folder.",
                         Printable(use.text), Printable(name)));
    return;
  }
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
std::u16string Below(const std::u16string& at, const EkString& name) {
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

// Gets the key of what an entry (by its index) installs: a file it writes,
// a folder it leaves standing.
using Landing = std::function<void(const std::u16string& target, int32_t index)>;

// What a group installs in one of its places, under the names the install
// plan gives its entries there (Group::InstalledNames); returns the index
// after the entries from first on whose "dir" is parent.
int32_t Collect(const Group& group, const std::vector<EkString>& names, int32_t first, int32_t parent,
                const std::u16string& at, bool flatten, const Landing& found) {
  const int32_t end = static_cast<int32_t>(group.entries.size());
  int32_t next = first;
  while (next < end && group.entries[next].parent == parent) {
    const int32_t index = next++;
    const Entry& entry = group.entries[index];
    const EkString& name = names[index];
    if (entry.dir && flatten && LeftOutFlat(name)) {
      next = Collect(group, names, next, index, at, flatten, found);
      continue;
    }
    const std::u16string target = Below(at, name);
    if (!entry.dir) {
      if (entry.op == Op::kCreate || entry.op == Op::kUpdate) found(target, index);
    } else {
      if (entry.op != Op::kDelete) found(target, index);
      next = Collect(group, names, next, index, target, false, found);
    }
  }
  return next;
}

// Where folders are left out (ignoresubdirs) depends on the folder chosen:
// the ways a place may install, flat only with the attribute.
constexpr bool kWays[] = {false, true};
size_t Ways(const Placement& place) { return place.ignoreSubdirs ? 2 : 1; }

void CollectInto(const Group& group, const Placement& place, const Copy* copy, Held& held) {
  if (!place.hasDestination) return;
  const std::u16string at = PathKey(place.destination);
  held.Found(at);
  held.roots.push_back(at);
  const std::vector<EkString> names = group.InstalledNames(copy);
  for (size_t way = 0; way < Ways(place); ++way)
    Collect(group, names, 0, -1, at, kWays[way], [&held](const std::u16string& key, int32_t) { held.Found(key); });
}

// Two installed paths name one file when their keys are equal: names as the
// file system compares them, byte for byte (names that differ in case are
// two files), the macros' names folded as their expansion folds them.
std::u16string FileKey(const std::u16string& pathKey) { return pathKey; }

// An entry's name as written below its group's folder ("docs/readme.txt").
EkString EntryPath(const Group& group, int32_t index) {
  EkString path = group.entries[static_cast<size_t>(index)].name;
  for (int32_t at = group.entries[static_cast<size_t>(index)].parent; at >= 0;
       at = group.entries[static_cast<size_t>(at)].parent)
    path = group.entries[static_cast<size_t>(at)].name + "/" + path;
  return path;
}

// No two files of the product install at one place: one would overwrite the
// other (and a shortcut to the lost one would open the other). Two groups or
// copies into one folder, or one whose folders are left out
// ("readme.txt" beside "docs/readme.txt"), each way it may install.
void Overlaps(const Model& model, Checks& checks) {
  struct Landed {
    const Group* group;
    const Placement* place;
    int32_t index;
  };
  std::unordered_map<std::u16string, Landed> product;
  const auto clash = [&checks](const Landed& later, const Landed& first, const std::u16string& key) {
    const auto name = [](const Landed& l) {
      return l.place->hasName || l.place == l.group ? l.place->name : l.group->name;
    };
    checks.Note(Rank::kOverlaps, later.group->entries[static_cast<size_t>(later.index)].item,
                EkFormat("the file \"{0}\" of \"{1}\" installs as \"{2}\", as \"{3}\" of \"{4}\" does: one would "
                         "overwrite the other.",
                         EntryPath(*later.group, later.index), name(later),
                         EkString(key.c_str(), static_cast<int32_t>(key.size())), EntryPath(*first.group, first.index),
                         name(first)));
  };
  for (const Group& group : model.groups) {
    std::vector<std::pair<const Placement*, const Copy*>> places{{&group, nullptr}};
    for (const Copy& copy : group.copies) places.emplace_back(&copy, &copy);
    for (const auto& [place, copy] : places) {
      if (!Installs(*place) || !place->hasDestination) continue;
      const std::u16string at = PathKey(place->destination);
      const std::vector<EkString> names = group.InstalledNames(copy);
      std::vector<std::pair<std::u16string, int32_t>> files;  // this place's, each way, in order
      for (size_t way = 0; way < Ways(*place); ++way) {
        std::unordered_map<std::u16string, int32_t> inWay;
        Collect(group, names, 0, -1, at, kWays[way], [&](const std::u16string& target, int32_t index) {
          if (group.entries[static_cast<size_t>(index)].dir) return;
          const std::u16string key = FileKey(target);
          const auto [it, fresh] = inWay.emplace(key, index);
          if (!fresh) return clash({&group, place, index}, {&group, place, it->second}, key);
          files.emplace_back(key, index);
        });
        if (!checks.Wants(Rank::kOverlaps)) return;
      }
      std::unordered_map<std::u16string, int32_t> mine;
      for (const auto& [key, index] : files) {
        if (!mine.emplace(key, index).second) continue;  // the same file either way
        const auto [it, fresh] = product.emplace(key, Landed{&group, place, index});
        if (!fresh) return clash({&group, place, index}, it->second, key);
      }
    }
  }
}

// A shortcut aimed into the product's folders opens what a group installs
// there (else the installer would leave it out without a word).
void Targets(const Model& model, Checks& checks) {
  if (checks.aimed.empty()) return;
  Held held;
  for (const Checks::Aimed& shortcut : checks.aimed) held.wanted.emplace(PathKey(shortcut.destination), false);
  EkString main = EkFormat("{{data}}/{0}", checks.hasInstallationName ? model.installationName : model.name);
  bool first = true;
  for (const Directory& d : model.directories) {
    if (!d.hasId) continue;
    const EkString macro = EkFormat("{{{0}}}", d.id);
    if (first) main = macro;
    first = false;
    held.roots.push_back(PathKey(macro));
    held.Found(PathKey(macro));
  }
  for (const Group& group : model.groups) {
    CollectInto(group, group, nullptr, held);
    for (const Copy& copy : group.copies) CollectInto(group, copy, &copy, held);
  }
  held.Found(PathKey(main + "/setup.exe"));
  for (const Checks::Aimed& shortcut : checks.aimed) {
    const std::u16string key = PathKey(shortcut.destination);
    if (held.wanted[key]) continue;
    for (const std::u16string& root : held.roots)
      if (key.size() > root.size() && key.compare(0, root.size(), root) == 0 && key[root.size()] == u'/') {
        checks.Note(Rank::kTargets, shortcut.item,
                    shortcut.execute
                        ? EkFormat("the <execute> opens \"{0}\", which no group of the product installs: its choice "
                                   "would do nothing.",
                                   shortcut.destination)
                        : EkFormat("the shortcut \"{0}\" opens \"{1}\", which no group of the product installs.",
                                   shortcut.name, shortcut.destination));
        return;
      }
  }
}

// The extension element of copy that says "src" to "dst" as its index-th.
const EkXmlItem* ExtensionItem(const Copy& copy, size_t index) {
  for (const EkXmlItem* child : copy.item->SubItems())
    if (Named(child, kExtension) && index-- == 0) return child;
  return copy.item;
}

// The names the installer gives a group's entries beyond their own stay
// inside their folder: an unnamed file's, from its group's "path" (a file
// in the group itself only), and a copy's extension swaps.
void Planned(const Model& model, Checks& checks) {
  for (const Group& group : model.groups) {
    for (const Entry& entry : group.entries) {
      const bool file = !entry.dir;
      EkString name = entry.fromPath ? EkString() : entry.name;
      if (entry.fromPath) {
        if (entry.parent >= 0) return checks.Note(Rank::kPlanned, entry.item, kUnnamedInDir);
        name = entry.name;
        std::vector<EkString> steps;
        if (!NameSteps(name, &steps) || steps.size() != 1 || HoldsControl(name))
          return checks.Note(
              Rank::kPlanned, entry.item,
              EkFormat("the file without a name installs under its group's path \"{0}\", which names no file.",
                       Printable(group.path)));
      }
      for (const Copy& copy : group.copies)
        for (size_t i = 0; i < copy.extensions.size(); ++i) {
          const auto& [src, dst] = copy.extensions[i];
          if (!name.FileExtension().EqualsNoCase(src)) continue;
          const EkString swapped = EkString::ReplaceExtension(name, dst);
          std::vector<EkString> steps;
          if (!NameSteps(swapped, &steps) || (file && steps.empty()) || HoldsControl(swapped))
            return checks.Note(Rank::kPlanned, ExtensionItem(copy, i),
                               EkFormat("the extension makes \"{0}\" of \"{1}\", a name that leaves its folder.",
                                        Printable(swapped), Printable(name)));
          break;
        }
    }
  }
}

// A group installs a file or folder (an update's or a package's groups
// pair with the installation's by position, so there one may be empty).
void Filled(const Model& model, Checks& checks) {
  for (const Group& group : model.groups)
    if (group.entries.empty())
      return checks.Note(Rank::kFilled, group.item,
                         EkFormat("the group \"{0}\" holds no <file> or <dir>: it would install nothing.", group.name));
}

}  // namespace

void Checks::Note(Rank rank, const EkXmlItem* item, EkString problem) {
  if (!Wants(rank)) return;
  rank_ = rank;
  item_ = item;
  problem_ = std::move(problem);
}

void Checks::Require(const EkXmlItem* item, const char* attribute, Rank rank) {
  if (!Wants(rank)) return;
  Note(rank, item, EkFormat("<{0}> needs the attribute \"{1}\".", item->GetName(), attribute));
}

bool ClimbsAboveMacro(const EkString& path, EkString* macro) {
  const int32_t close = path.IndexOf(u'}');
  if (path.IsEmpty() || path.CharAt(0) != u'{' || close < 0) return false;
  if (macro != nullptr) *macro = path.Mid(0, close + 1);
  int32_t depth = 0;
  for (int32_t i = close + 1, start = close + 1; i <= path.Length(); ++i) {
    if (i < path.Length() && path.CharAt(i) != u'/' && path.CharAt(i) != u'\\') continue;
    const EkString step = path.Mid(start, i - start);
    start = i + 1;
    if (step == ".." && --depth < 0) return true;
    if (!step.IsEmpty() && step != "." && step != "..") ++depth;
  }
  return false;
}

bool HoldsControl(const EkString& text, bool linesAllowed) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char16_t c = text.CharAt(i);
    if (IsControl(c) && !(linesAllowed && (c == u'\n' || c == u'\r' || c == u'\t'))) return true;
  }
  return false;
}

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

bool LinkStays(const std::vector<EkString>& dirs, const EkString& name, bool flattened, const EkString& text) {
  if (text.IsEmpty() || text.Length() > 4095 || text.IndexOf(u'\\') >= 0 || LinkStepsUp(text) < 0) return false;
  std::vector<EkString> inName;
  if (!StaysInside(name, inName)) return false;
  if (!inName.empty()) inName.pop_back();  // the link's own name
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

void NoteTime(Checks& checks, const EkXmlItem* item, const EkString& time) {
  if (checks.Wants(Rank::kValues) && !IsTime(time))
    checks.Note(Rank::kValues, item,
                EkFormat("the time \"{0}\" is no time of the form \"YYYY-MM-DD hh:mm:ss\".", Printable(time)));
}

void NoteUpdateAddress(Checks& checks, const EkXmlItem* root, const EkString& address) {
  if (!checks.Wants(Rank::kValues)) return;
  try {
    EkUrl::CheckPort(address);
  } catch (const EkException& e) {
    checks.Note(Rank::kValues, root, EkFormat("the updateaddress is refused: {0}", e.Message()));
  }
}

void NoteNameText(Checks& checks, const EkXmlItem* item, const char* attribute, const EkString* value) {
  if (value != nullptr && checks.Wants(Rank::kNames) && HoldsControl(*value))
    checks.Note(Rank::kNames, item,
                EkFormat("the {0} \"{1}\" holds a control character.", attribute, Printable(*value)));
}

void NoteEmptyName(Checks& checks, const EkXmlItem* item, const EkString& value, const char* use,
                   const char* attribute) {
  if (value.IsEmpty() && checks.Wants(Rank::kValues))
    checks.Note(Rank::kValues, item,
                EkFormat("the {0} of <{1}> is empty: {2}.", EkString(attribute), item->GetName(), EkString(use)));
}

void NoteEntryName(Checks& checks, const EkXmlItem* item, const EkString& name) {
  // One that starts like a drive ("C:") the installer refuses as absolute.
  if (checks.Wants(Rank::kDriveNames) && name.Length() >= 2 && name.CharAt(1) == u':')
    checks.Note(Rank::kDriveNames, item,
                EkFormat("the name \"{0}\" of <{1}> starts as a drive does (\"{2}:\"), which the installer refuses "
                         "as a path from the root.",
                         name, item->GetName(), name.Mid(0, 1)));
  if (checks.Wants(Rank::kNames) &&
      (name.IsEmpty() || name == "." || name == ".." || name.IndexOf(u'/') >= 0 || name.IndexOf(u'\\') >= 0))
    checks.Note(Rank::kNames, item,
                EkFormat("the name \"{0}\" of <{1}> is empty, \".\", \"..\" or holds \"/\" or \"\\\": its "
                         "entry lies in the menu's or the desktop's folder itself.",
                         name, item->GetName()));
}

void NoteShortcutTexts(Checks& checks, const Shortcut& shortcut) {
  if (!checks.Wants(Rank::kNames)) return;
  NoteNameText(checks, shortcut.item, kDestination, &shortcut.destination);
  NoteNameText(checks, shortcut.item, kArguments, &shortcut.arguments);
  if (HoldsControl(shortcut.text, true))
    checks.Note(Rank::kNames, shortcut.item,
                EkFormat("the text \"{0}\" holds a control character.", Printable(shortcut.text)));
}

void NoteUnread(Checks& checks, const EkXmlItem* item, bool paths) {
  const bool file = Named(item, kFile);
  if (file && checks.Wants(Rank::kModes))
    if (const EkAttribute* mode = Find(item, kMode)) {
      uint32_t bits = 0;
      if (!ParseFileMode(mode->value, &bits))
        checks.Note(Rank::kModes, item,
                    EkFormat("the mode \"{0}\" is no file mode (three octal digits as \"755\", or four with a "
                             "leading 0).",
                             mode->value));
    }
  if (paths) {
    const bool directory = Named(item, kDirectory);
    const bool execute = !directory && Named(item, kExecute);
    const bool address = execute || Named(item, kShortcut);
    const char* attribute = directory ? kDefault : kDestination;
    if (directory || address || Named(item, kFiles) || Named(item, kCopy))
      if (const EkAttribute* path = Find(item, attribute))
        checks.paths.push_back({item, path->value, !execute, address});
    if (directory)
      for (const EkXmlItem* d : item->SubItems())
        if (Named(d, kDefault)) checks.paths.push_back({d, d->GetText(), true, false});
  }
  const EkAttribute* name = Find(item, kName);
  NoteNameText(checks, item, kName, name != nullptr ? &name->value : nullptr);
  if (const EkAttribute* installationName = Find(item, kInstallationName))
    NoteNameText(checks, item, kInstallationName, &installationName->value);
  const bool shortcut = Named(item, kShortcut);
  if (shortcut || Named(item, kShortcutDirectory))
    NoteEntryName(checks, item, name != nullptr ? name->value : EkString());
  if (shortcut) NoteShortcutTexts(checks, ReadShortcut(*item));
  if (file)
    if (const EkAttribute* link = Find(item, kLink)) checks.links.push_back({item, link->value});
}

void RunWholeRules(const Model& model, Checks& checks) {
  // The wizard's rules: an update or a package is installed by the installed product's run.
  const bool wizard = !model.package;
  if (wizard && checks.Wants(Rank::kRequiredDestinations)) RequiredDestinations(model, checks);
  if (checks.Wants(Rank::kPaths)) Paths(model, checks);
  if (wizard && checks.Wants(Rank::kRootDestinations)) RootDestinations(model, checks);
  if (wizard && checks.Wants(Rank::kHiddenDirectories)) HiddenDirectories(model, checks);
  if (wizard && checks.Wants(Rank::kDirectoryDefaults)) DirectoryDefaults(model, checks);
  if (checks.Wants(Rank::kValues))
    for (const Group& group : model.groups) {
      if (!Configurations(group, checks)) break;
      bool known = true;
      for (const Copy& copy : group.copies) known = known && Configurations(copy, checks);
      if (!known) break;
    }
  if (checks.Wants(Rank::kLinks)) Links(model, checks);
  if (checks.Wants(Rank::kOverlaps)) Overlaps(model, checks);
  if (checks.Wants(Rank::kTargets)) Targets(model, checks);
  if (checks.Wants(Rank::kPlanned)) Planned(model, checks);
  if (wizard && checks.Wants(Rank::kFilled)) Filled(model, checks);
}

}  // namespace EkDefinition
