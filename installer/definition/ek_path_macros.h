// The path-macro table of the setup window: "{name}" patterns and their values,
// expanded as plain text substitutions without regard to ASCII case.
#pragma once

#include "core/ek_list.h"
#include "core/ek_string.h"

class EkPathMacros {
 public:
  // Passes after which an expansion that still changes is refused.
  static const int32_t kMaxPasses = 32;

  // Appends "{name}" -> value.
  void DefinePathMacro(const EkString& name, const EkString& value);
  // Clears the table, then defines the fifteen standard folders (a folder that
  // cannot be had is skipped) and ".exe". With x64, " (x86)" is removed from
  // the folder paths.
  void DefinePathMacros(bool x64);
  // Repeated passes over the table until one replaces nothing. A path whose
  // expansion never settles (a value containing its own pattern) fails with
  // an EkException naming it.
  EkString ExpandPathMacros(const EkString& path) const;
  // A path the installer writes to, as expanded from the definition's text:
  // one still relative (no "/" or drive at its start) fails with an
  // EkException naming both, as nothing is placed relative to the current
  // directory. An absolute one comes back as it is.
  // A typed or expanded path is taken from the root: "/..." or a drive's form.
  static bool IsAbsolute(const EkString& path);
  static EkString RequireAbsolute(const EkString& expanded, const EkString& written);
  void Clear();

  const EkList<EkString>& Patterns() const { return patterns_; }
  const EkList<EkString>& Values() const { return values_; }

 private:
  EkList<EkString> patterns_;
  EkList<EkString> values_;
};
