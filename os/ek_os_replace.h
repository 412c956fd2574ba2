// Replacing a file in one step: the new content is moved over the old file, so
// a reader (or a crash) sees either the old file or the new one.
#pragma once

#include <string>

namespace ekos {

// Moves the file `from` over `to` (both logical paths, same directory); an
// existing `to` is replaced atomically. False with the last error set on failure.
bool ReplaceFile(const std::string& from, const std::string& to);

// Makes `copy` (which must not exist) a second name of the file `path`, or a
// full copy where the file system has no hard links. Both logical paths, in
// one directory. False with the last error set; no `copy` is then left.
bool KeepCopy(const std::string& path, const std::string& copy);

// Makes `name` (which must not exist) a second name (hard link) of the file
// `existing`, a link itself when that is one (never what it names). Both
// logical paths. False with the last error set: across file systems, on one
// without hard links, or at the most links a file may have.
bool MakeHardLink(const std::string& existing, const std::string& name);

}  // namespace ekos
