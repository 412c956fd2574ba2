/*
 * Keeps patterns and values in two parallel lists that pair by index, so they are added to and
 * cleared together. Expansion substitutes over the whole table until a pass replaces nothing;
 * RequireAbsolute then judges the expanded text, not the written one.
 */
#include "installer/definition/ek_path_macros.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"

void EkPathMacros::Clear() {
  patterns_.Clear();
  values_.Clear();
}

void EkPathMacros::DefinePathMacro(const EkString& name, const EkString& value) {
  // Doubled braces stand for literal ones, so the name "data" gives the pattern "{data}".
  patterns_.Add(EkFormat("{{{0}}}", name));
  values_.Add(value);
}

void EkPathMacros::DefinePathMacros(bool x64) {
  Clear();
  for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind) {
    EkString folder;
    bool ok = EkCatchAll("Creating path macros",
                         [&] { folder = EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind)); });
    // Without an entry the folder's macro stays as written, and a path that starts with it is then
    // refused by RequireAbsolute.
    if (!ok) continue;
    if (x64) folder.Replace(" (x86)", EkString());
    DefinePathMacro(EkDefinition::kFolderMacros[kind], folder);
  }
  DefinePathMacro(EkDefinition::kExeMacro, EkDefinition::kExeMacro);
}

EkString EkPathMacros::ExpandPathMacros(const EkString& path) const {
  EkString result = path;
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    if (result.ReplaceList(patterns_, values_, 1) == 0) return result;
  }
  // A path that settled exactly on the 32nd pass returns here; a value holding its own pattern
  // still changes and throws.
  if (result.ReplaceList(patterns_, values_, 1) == 0) return result;
  throw EkException(EkFormat(EkTranslate("The path macros of \"{0}\" never stop expanding."), path));
}

bool EkPathMacros::IsAbsolute(const EkString& path) {
  return !path.IsEmpty() &&
         (path.CharAt(0) == u'/' || path.CharAt(0) == u'\\' || (path.Length() >= 2 && path.CharAt(1) == u':'));
}

EkString EkPathMacros::RequireAbsolute(const EkString& expanded, const EkString& written) {
  if (IsAbsolute(expanded)) return expanded;
  throw EkException(EkFormat(EkTranslate("The path \"{0}\" is relative once its macros are expanded (\"{1}\"); "
                                         "nothing is installed relative to the current directory."),
                             written, expanded));
}
