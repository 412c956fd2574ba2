/*
 * Turns "{name}" macros in paths into folders by text substitution. Patterns and values lie in two
 * lists paired by index, so both must grow together; the table is filled first, then
 * ExpandPathMacros reads it.
 */
#include "installer/ek_path_macros.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"

const char* const EkPathMacros::kStandardNames[15] = {
    "data",    "userdata",         "documents",         "userdocuments",         "programfiles",
    "components", "startmenu",     "userstartmenu",     "startmenuprograms",     "userstartmenuprograms",
    "desktop", "userdesktop",      "system",            "fonts",                 "temp",
};

void EkPathMacros::Clear() {
  patterns_.Clear();
  values_.Clear();
}

void EkPathMacros::DefinePathMacro(const EkString& name, const EkString& value) {
  // Doubled braces stand for literal ones: "data" gives "{data}".
  patterns_.Add(EkFormat("{{{0}}}", name));
  values_.Add(value);
}

void EkPathMacros::DefinePathMacros(bool x64) {
  Clear();
  for (int32_t kind = EkFileSystem::Data; kind <= EkFileSystem::Temp; ++kind) {
    EkString folder;
    bool ok = EkCatchAll("Creating path macros", [&] { folder = EkFileSystem::GetSystemPath(kind); });
    // A macro skipped here is left standing in expanded paths as written.
    if (!ok) continue;
    if (x64) folder.Replace(" (x86)", EkString());
    DefinePathMacro(kStandardNames[kind], folder);
  }
  DefinePathMacro(".exe", ".exe");
}

EkString EkPathMacros::ExpandPathMacros(const EkString& path) const {
  EkString result = path;
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    if (result.ReplaceList(patterns_, values_, 1) == 0) return result;
  }
  // After 32 passes that each replaced something, this 33rd decides: nothing left to replace gives
  // a result, anything else fails.
  if (result.ReplaceList(patterns_, values_, 1) == 0) return result;
  throw EkException(EkFormat(EkTranslate("The path macros of \"{0}\" never stop expanding."), path));
}
