// The names a setup definition is read by (its elements, attributes, values
// and path macros), in one place for the packer and its check, the wizard
// and its pages, the install and uninstall threads and operations, the update
// installer and the demo, so that no two of them can disagree; the one rule
// for entry names and their one identity, the problem of a definition's
// path, and the file-mode attribute's text form.
#pragma once

#include "core/ek_char.h"
#include "core/ek_string.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace EkDefinition {

// ---- Elements (below the root, whose own name is free).
inline constexpr char kFiles[] = "files";  // a group of files into one folder
inline constexpr char kFile[] = "file";
inline constexpr char kDir[] = "dir";
inline constexpr char kCopy[] = "copy";            // the group once more, elsewhere
inline constexpr char kExtension[] = "extension";  // inside "copy"
inline constexpr char kShortcutDirectory[] = "shortcutdirectory";
inline constexpr char kShortcut[] = "shortcut";
inline constexpr char kLicence[] = "licence";
inline constexpr char kTopImage[] = "topimage";
inline constexpr char kLeftImage[] = "leftimage";
inline constexpr char kDirectory[] = "directory";  // defines the macro of its id
inline constexpr char kDefault[] = "default";      // a directory's further default; also its attribute
inline constexpr char kConfiguration[] = "configuration";
inline constexpr char kOnStart[] = "onstart";
inline constexpr char kOnSuccess[] = "onsuccess";
inline constexpr char kOnAbort[] = "onabort";
inline constexpr char kOnError[] = "onerror";
inline constexpr char kInfo[] = "info";                            // inside the four above
inline constexpr char kExecute[] = "execute";                      // inside the four above
inline constexpr char kUninstall[] = "uninstall";                  // an earlier product; a group's flag; a preset
inline constexpr char kUpdateInformation[] = "updateinformation";  // makes the program an update package
inline constexpr char kExecuteUpdate[] = "executeupdate";          // the success page's choice to search for updates
inline constexpr char kPackage[] = "package";                      // a package "setup.state" records; an item's kind

// ---- Attributes.
inline constexpr char kName[] = "name";
inline constexpr char kId[] = "id";
inline constexpr char kInstallationName[] = "installationname";
inline constexpr char kTime[] = "time";
inline constexpr char kUpdateAddress[] = "updateaddress";
inline constexpr char kExitConfirm[] = "exitconfirm";
inline constexpr char kDestination[] = "destination";
inline constexpr char kPath[] = "path";  // a group's source; a directory's chosen folder; a created folder
inline constexpr char kEnabled[] = "enabled";
inline constexpr char kRequired[] = "required";
inline constexpr char kWindows[] = "windows";  // "0": never offered
inline constexpr char kConfigurations[] = "configurations";
inline constexpr char kCreatePath[] = "createpath";
inline constexpr char kIgnoreSubdirs[] = "ignoresubdirs";
inline constexpr char kRewritable[] = "rewritable";
inline constexpr char kRemoveLastFileFromPath[] = "removelastfilefrompath";
inline constexpr char kOp[] = "op";
inline constexpr char kSrc[] = "src";
inline constexpr char kDst[] = "dst";
inline constexpr char kPreset[] = "preset";
inline constexpr char kArguments[] = "arguments";
inline constexpr char kDesktop[] = "desktop";
inline constexpr char kAgreeText[] = "agreetext";
inline constexpr char kType[] = "type";
inline constexpr char kTitle[] = "title";
inline constexpr char kWait[] = "wait";
inline constexpr char kSetup[] = "setup";
inline constexpr char kX64[] = "x64";
// A "file" element's permission bits as octal text: "755" (or "0755"). The
// packer writes its source's (EkPacker::PackedMode); a file of an older
// installer without one is written 0644 (ekos::kMadeFileMode).
inline constexpr char kMode[] = "mode";
// What the packer fills in on each packed entry.
inline constexpr char kFileStart[] = "filestart";
inline constexpr char kFileSize[] = "filesize";
inline constexpr char kMd5[] = "md5";
// What the packer writes on a "file" whose source is a symbolic link that
// stays inside its group: the link's text as written (relative). The
// installer makes the same link; such a file has no stored bytes.
inline constexpr char kLink[] = "link";
// What the packer writes on a "file" whose source is a second name of an
// earlier file of the same group (a hard link, with the same mode): that
// file's path in the group, its names' steps joined with "/". The entry
// keeps its own bytes; the installer makes it a hard link of the file it
// wrote under that path in the same folder, or a copy where it cannot.
inline constexpr char kHardLink[] = "hardlink";
// What the installer adds: each group's and copy's expanded destination, and
// on the root of "setup.state" the main folder and the rights it ran with.
inline constexpr char kCurrentPath[] = "currentpath";
inline constexpr char kMainPath[] = "mainpath";
inline constexpr char kAdminRights[] = "adminrights";

// A folder the installation made that did not exist before it, recorded in
// "setup.state" as <createdfolder path="..."/> under the root; the uninstaller
// removes each one that is empty when it is done.
inline constexpr char kCreatedFolder[] = "createdfolder";

// ---- Values: a file's or dir's op, a shortcut's presets ("uninstall", "update").
inline constexpr char kCreate[] = "create";
inline constexpr char kUpdate[] = "update";
inline constexpr char kDelete[] = "delete";
inline constexpr char kLeave[] = "leave";

// ---- Path macros: the standard folders, kinds 0..14 of EkFileSystem::Folder
// in order, and "{.exe}" (the text ".exe", no folder).
inline constexpr const char* kFolderMacros[15] = {
    "data",
    "userdata",
    "documents",
    "userdocuments",
    "programfiles",
    "components",
    "startmenu",
    "userstartmenu",
    "startmenuprograms",
    "userstartmenuprograms",
    "desktop",
    "userdesktop",
    "system",
    "fonts",
    "temp",
};
inline constexpr char kExeMacro[] = ".exe";

// ---- An "info" element's "type": the wizard's built-in screens.
inline constexpr const char* kInfoTypes[4] = {"introduction", "success", "error", "abort"};

// The mode of "644", "755", "0700" ... : three octal digits, or four with a
// leading 0 (no set-id or sticky bits). False for any other text.
bool ParseFileMode(const EkString& text, uint32_t* mode);
// The 16 bytes of a digest written as 32 hexadecimal digits, either case.
// False for any other text.
bool ParseDigest(const EkString& text, uint8_t* bytes);

// Whether text is name (ASCII, lower case) as the definition's reader matches
// element and attribute names: EkString::CompareNoCase, case and accents
// folded (EkInstallClashes::Folded), without making a string. Inline: the
// check and the model call it for every attribute of every entry.
inline bool IsNamed(const EkString& text, const char* name) {
  const int32_t length = text.Length();
  for (int32_t i = 0; i < length; ++i) {
    if (name[i] == 0) return false;
    char16_t c = text.CharAt(i);
    if (c >= 0xC0) c = EkChar::FoldAccent(c);
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<unsigned char>(name[i])) return false;
  }
  return name[length] == 0;
}

// The one rule for a file's or folder's name inside its destination (the
// packer's check, the install engine, the update merge and "ekpack list"):
// "/" and "\" both separate; empty and "." steps name the folder itself and
// are dropped; a name that is absolute ("/x", "\x", "C:x"), has a ".." step or
// holds a NUL leaves its destination. False for such a name; else steps (when
// not null) gets the name's steps after those it holds.
bool NameSteps(const EkString& name, std::vector<EkString>* steps);
// The name's steps joined with "/" ("./a//b" is "a/b"); the name as it is
// when it leaves its destination.
EkString NormalName(const EkString& name);

// The one identity of files and folders: on this platform the file system
// decides what is one name, so an entry's place inside its destination is
// its name's steps (NameSteps) compared by their characters, neither case
// nor accents folded ("Sys" and "sys" are two folders). The check (nothing
// listed twice in a group), both merges of "setup.state" (an update's and a
// reinstall's), the install plan and the uninstall all compare names so.
// Ids, configurations and group names keep their fold (EkInstallClashes::Folded).
//
// EntryPlaces numbers the places of one group's entries, built once per
// group: 0 is the destination itself, and each step inside a place gets the
// next number when it is first met, so an entry costs its own steps however
// deep it lies.
class EntryPlaces {
 public:
  static constexpr int32_t kTop = 0;
  // The place of step inside the place at, numbered when new.
  int32_t Enter(int32_t at, const EkString& step);
  // The place of step inside at; -1 when none was entered.
  int32_t Find(int32_t at, const EkString& step) const;
  // The places of steps one by one from at on, numbered when new: places[i]
  // is the place of steps[0...i]. Returns the last (at when steps is empty).
  int32_t EnterAll(int32_t at, const std::vector<EkString>& steps, std::vector<int32_t>* places = nullptr);

 private:
  static std::u16string Key(int32_t at, const EkString& step);
  std::unordered_map<std::u16string, int32_t> places_;
};

// The problem of one path of a definition that the installer expands and
// writes to or opens (the check, ek_definition_check.h), given the macros
// known ("{name}" each): a macro in braces must be a standard folder, ".exe"
// or a "directory"'s id, and with refuseRelative a path written to starts
// with a folder's macro or "/"; empty when there is none. An address (a
// shortcut's or an execute's path) may be a web address instead.
EkString PathProblem(const EkString& path, bool written, bool refuseRelative, const std::vector<EkString>& known,
                     bool address = false);

}  // namespace EkDefinition
