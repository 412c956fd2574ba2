// The path-macro table of the setup window: "{name}" patterns and their values,
// expanded as plain text substitutions without regard to ASCII case.
#pragma once

#include "core/ek_list.h"
#include "core/ek_string.h"

class EkPathMacros {
 public:
  // The macro names of the standard folder kinds 0..14, in kind order.
  static const char* const kStandardNames[15];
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
  void Clear();

  const EkList<EkString>& Patterns() const { return patterns_; }
  const EkList<EkString>& Values() const { return values_; }

 private:
  EkList<EkString> patterns_;
  EkList<EkString> values_;
};
