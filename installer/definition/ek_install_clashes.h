// EkInstallClashes: the files being written at once during an installation,
// so that two entries naming one file are never written together.
//
// Entries name one file when their targets resolve to one logical path ("\"
// and "/", repeated separators, "." and ".." folded, a POSIX path on C:, the
// drive's letter in either case) and that path's names are then the same
// characters: the file system decides what is one name
// (EkDefinition::EntryPlaces), and "a.txt" and "A.TXT" are two files. Each
// target's key is that resolved form; a count per key is kept, so that a
// check costs one hash lookup however many entries are in flight, and a key
// leaves the table when its count reaches 0.
#pragma once

#include "core/ek_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class EkInstallClashes {
 public:
  // The key of target: two targets name one file when their keys are equal.
  static std::u16string Key(const EkString& target);
  // The text as EkString::CompareNoCase compares it: two texts compare equal
  // without case exactly when their folded forms are equal. The fold of ids,
  // configuration ids and group names; never of a file's or folder's name.
  static std::u16string Folded(const EkString& text);

  // Notes one more entry in flight on key; true when no other is.
  bool Enter(const std::u16string& key);
  // Notes that an entry entered on key is no longer in flight.
  void Leave(const std::u16string& key);

  // Keys with an entry in flight.
  size_t Size() const { return counts_.size(); }

 private:
  std::unordered_map<std::u16string, int32_t> counts_;
};
