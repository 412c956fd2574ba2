// EkFileFilter, one file type of the file dialogs and listings, and the list of
// them that listings and file controls filter with.
#pragma once

#include "core/ek_list.h"
#include "core/ek_string.h"

struct EkFileFilter {
  EkString description;
  // Extensions without the dot, sorted by EkString::CompareNoCase; empty admits every file.
  EkList<EkString> patterns;

  // Keeps the patterns sorted.
  void AddPattern(const EkString& extension) { patterns.AddSorted(extension); }
  // The first pattern, "" when there is none.
  EkString GetFirstPattern() const { return patterns.IsEmpty() ? EkString() : patterns[0]; }
  // True when the filter has no patterns or holds the file name's extension (case ignored).
  bool Admits(const EkString& fileName) const {
    return patterns.IsEmpty() || patterns.FindSorted(fileName.FileExtension()) >= 0;
  }
};

// Owned filters.
class EkFileFilterList : public EkList<EkFileFilter, 2> {
 public:
  // The first pattern of the first filter that has one, else "".
  EkString GetFirstPattern() const {
    for (EkFileFilter* f : *this)
      if (!f->patterns.IsEmpty()) return f->patterns[0];
    return EkString();
  }
  // The patterns of all filters together.
  int32_t PatternCount() const {
    int32_t n = 0;
    for (EkFileFilter* f : *this) n += f->patterns.Count();
    return n;
  }
  // Exactly one pattern in all: listings then show names without it.
  bool HasSingleExtension() const { return PatternCount() == 1; }
};
