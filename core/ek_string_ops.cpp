// String operations beyond storage: comparison with accent folding, search and
// replace, split and join, trimming and filtering, path pieces, hex decoding and
// the feedback note's check text.
#include "core/ek_char.h"
#include "core/ek_char_filter.h"
#include "core/ek_list.h"
#include "core/ek_string.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace {

// Reads both storage forms as the same 16-bit units, so that narrow and heap text can be compared,
// searched and rebuilt alike. Accents fold only in comparisons; searching lowers A-Z and nothing
// more. Most edits scan first and leave the string alone when nothing would change, otherwise they
// build a second string and assign it at the end. The path functions cut at one shared separator
// rule, and relative paths are assembled step by step through CombinePath, whose handling of ".."
// they depend on.
inline char16_t ReadUnit(char c) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))); }
inline char16_t ReadUnit(char16_t c) { return c; }

inline char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Accent folding with the cheap cases first: nothing below U+00C0 or above the
// table's last row (sign-extended narrow bytes land there) can have a row.
inline char16_t Fold(char16_t c) {
  if (c < 0xC0 || c > EkChar::kAccentTable[EkChar::kAccentTableSize - 1].character) return c;
  return EkChar::FoldAccent(c);
}

// One loop of the comparison rule per pair of storage forms and case mode.
template <bool NoCase, class A, class B>
int32_t CompareLoop(const A* a, int32_t na, const B* b, int32_t nb, int32_t maxCount) {
  // Past its end a text reads as zero, so the shorter one sorts first: "ab" against "abc" gives 0
  // - 99 = -99. A maxCount of zero or less compares nothing and gives 0.
  for (int32_t i = 0; i < maxCount; ++i) {
    char16_t ca = i < na ? ReadUnit(a[i]) : char16_t(0);
    char16_t cb = i < nb ? ReadUnit(b[i]) : char16_t(0);
    // Equal units stay equal after folding, so the table is consulted only where the texts differ.
    if (ca != cb) {
      ca = Fold(ca);
      cb = Fold(cb);
      if constexpr (NoCase) {
        ca = LowerAscii(ca);
        cb = LowerAscii(cb);
      }
      if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    }
    // Reached with both sides matching, so a zero here means both have ended; a zero unit inside
    // both texts ends the comparison in the same way.
    if (ca == 0) return 0;
  }
  return 0;
}

template <bool NoCase>
int32_t CompareForms(const EkString& a, int32_t offset, const EkString& b, int32_t otherOffset, int32_t maxCount) {
  // An offset outside the text is pulled to its nearest end, so one past the end compares as empty
  // text.
  auto clamp = [](int32_t o, int32_t len) { return o < 0 ? 0 : (o > len ? len : o); };
  offset = clamp(offset, a.Length());
  otherOffset = clamp(otherOffset, b.Length());
  int32_t na = a.Length() - offset;
  int32_t nb = b.Length() - otherOffset;
  // The storage forms are tested once here rather than for each character in the loop.
  if (a.IsStaticNarrow()) {
    if (b.IsStaticNarrow())
      return CompareLoop<NoCase>(a.NarrowData() + offset, na, b.NarrowData() + otherOffset, nb, maxCount);
    return CompareLoop<NoCase>(a.NarrowData() + offset, na, b.WideData() + otherOffset, nb, maxCount);
  }
  if (b.IsStaticNarrow())
    return CompareLoop<NoCase>(a.WideData() + offset, na, b.NarrowData() + otherOffset, nb, maxCount);
  return CompareLoop<NoCase>(a.WideData() + offset, na, b.WideData() + otherOffset, nb, maxCount);
}

// The path separator sought last: the last backslash, else the last slash.
int32_t LastSeparator(const EkString& path) {
  // A backslash wins even over a later slash: in "a\b/c" the separator is at index 1.
  int32_t i = path.LastIndexOf(u'\\');
  return i >= 0 ? i : path.LastIndexOf(u'/');
}

bool StartsWithDotDotSlash(const EkString& s) {
  return s.Length() >= 3 && s[0] == u'.' && s[1] == u'.' && s[2] == u'/';
}

bool IsDotDot(const EkString& s) { return s.Length() == 2 && s[0] == u'.' && s[1] == u'.'; }

// directory is "../" or ends with "/../".
bool EndsWithDotDotComponent(const EkString& d) {
  int32_t n = d.Length();
  if (n < 3 || d[n - 1] != u'/' || d[n - 2] != u'.' || d[n - 3] != u'.') return false;
  // The character before the dots must be a slash, so "a../" is an ordinary directory name and
  // does not count.
  return n == 3 || d[n - 4] == u'/';
}

// Keeps the characters for which keep(c) holds; the string is untouched when all stay.
template <class Keep>
void KeepChars(EkString& s, Keep keep) {
  int32_t n = s.Length();
  // keep is asked a second time about the character that stops this scan, so it must give the same
  // answer for the same character.
  int32_t i = 0;
  while (i < n && keep(s[i])) ++i;
  if (i == n) return;
  EkString out = s.Mid(0, i);
  out.Reserve(n + 1);
  for (; i < n; ++i) {
    char16_t c = s[i];
    if (keep(c)) out.Append(c);
  }
  s = out;
}

// The value stands alone and publishes no other data, so relaxed loads and stores are enough.
std::atomic<int32_t> g_yearCheckMultiplier{7919};

}  // namespace

// ---------------------------------------------------------------------------
// Comparison

int32_t EkString::Compare(int32_t offset, const EkString& other, int32_t otherOffset, int32_t maxCount) const {
  return CompareForms<false>(*this, offset, other, otherOffset, maxCount);
}

int32_t EkString::CompareNoCase(int32_t offset, const EkString& other, int32_t otherOffset, int32_t maxCount) const {
  return CompareForms<true>(*this, offset, other, otherOffset, maxCount);
}

// ---------------------------------------------------------------------------
// Search, replace, split and join

int32_t EkString::Find(const EkString& needle, int32_t start) const {
  int32_t n = needle.Length();
  // An empty needle is never found. Replace relies on this: a match of length zero would leave its
  // position where it was and the loop would not end.
  if (n == 0 || start > length_) return -1;
  if (start < 0) start = 0;
  // The needle is lowered once up front, leaving only the text to be lowered at each position
  // tried.
  std::vector<char16_t> lowered(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) lowered[k] = LowerAscii(needle[k]);
  for (int32_t i = start; i + n <= length_; ++i) {
    if (LowerAscii(CharAt(i)) != lowered[0]) continue;
    int32_t k = 1;
    while (k < n && LowerAscii(CharAt(i + k)) == lowered[k]) ++k;
    if (k == n) return i;
  }
  return -1;
}

int32_t EkString::Replace(const EkString& find, const EkString& replacement) {
  const EkString source = *this;  // find or replacement may be this string
  const EkString what = find;
  const EkString with = replacement;
  int32_t pos = source.Find(what, 0);
  if (pos < 0) return 0;
  EkString out;
  int32_t count = 0;
  int32_t done = 0;
  while (pos >= 0) {
    out.Append(source.Mid(done, pos - done));
    out.Append(with);
    done = pos + what.Length();
    ++count;
    // The search goes on in the untouched source, behind the match, so inserted text is not
    // searched again: replacing "a" with "aa" in "aba" gives "aabaa" and a count of 2.
    pos = source.Find(what, done);
  }
  out.Append(source.Mid(done, source.Length() - done));
  *this = out;
  return count;
}

int32_t EkString::ReplaceList(const EkList<EkString>& findList, const EkList<EkString>& replaceList,
                              int32_t maxPasses) {
  // Entries without a partner in the other list are ignored.
  int32_t pairs = findList.Count() < replaceList.Count() ? findList.Count() : replaceList.Count();
  int32_t total = 0;
  for (int32_t pass = 0; pass < maxPasses; ++pass) {
    int32_t replaced = 0;
    // Pairs apply in order, each to the result of the one before. With a to b and b to c, "a"
    // becomes "c" in the first pass; the second replaces nothing and the total is 2.
    for (int32_t i = 0; i < pairs; ++i) replaced += Replace(findList[i], replaceList[i]);
    total += replaced;
    if (replaced == 0) break;
  }
  return total;
}

int32_t EkString::ReplaceChar(char16_t ch, const EkString& replacement) {
  // The character is matched exactly here, unlike the case-blind search in Replace.
  if (IndexOf(ch) < 0) return 0;
  const EkString source = *this;
  const EkString with = replacement;
  EkString out;
  out.Reserve(source.Length() + 1);
  int32_t count = 0;
  for (int32_t i = 0; i < source.Length(); ++i) {
    char16_t c = source[i];
    if (c == ch) {
      out.Append(with);
      ++count;
    } else {
      out.Append(c);
    }
  }
  *this = out;
  return count;
}

EkString EkString::ToLower() const {
  int32_t i = 0;
  while (i < length_ && LowerAscii(CharAt(i)) == CharAt(i)) ++i;
  // Text without A-Z is handed back as another handle to the same storage, with no new block.
  if (i == length_) return *this;
  EkString out = Mid(0, i);
  out.Reserve(length_ + 1);
  for (; i < length_; ++i) out.Append(LowerAscii(CharAt(i)));
  return out;
}

void EkString::Split(char16_t separator, EkList<EkString>& list) const {
  // Leading separators are skipped, inner empty pieces are kept and one closing separator adds no
  // piece: ",,a,,b," gives "a", "" and "b". Pieces are added behind whatever the list already
  // holds.
  int32_t pos = 0;
  while (pos < length_ && CharAt(pos) == separator) ++pos;
  if (pos >= length_) return;
  for (;;) {
    int32_t next = IndexOf(separator, pos);
    if (next < 0) break;
    list.Add(Mid(pos, next - pos));
    pos = next + 1;
    if (pos >= length_) return;
  }
  list.Add(Mid(pos, length_ - pos));
}

EkString EkString::Join(const EkList<EkString>& list, const EkString& separator) {
  if (list.Count() == 0) return EkString();
  // This may share the first element's block; the first Append that writes detaches it, so the
  // list keeps its texts.
  EkString out = list[0];
  for (int32_t i = 1; i < list.Count(); ++i) {
    out.Append(separator);
    out.Append(list[i]);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Trimming and filtering

void EkString::TrimLeft() {
  // Units are unsigned, so a sign-extended narrow byte such as U+FFE9 counts as large and is not
  // trimmed.
  int32_t i = 0;
  while (i < length_ && CharAt(i) <= 32) ++i;
  if (i > 0) *this = Mid(i, length_ - i);
}

void EkString::TrimRight() {
  int32_t n = length_;
  while (n > 0 && CharAt(n - 1) <= 32) --n;
  if (n < length_) *this = Mid(0, n);
}

void EkString::Trim() {
  TrimRight();
  TrimLeft();
}

void EkString::RemoveControlChars() {
  // Tab, line feed and the zero unit stay; carriage return (13) goes.
  KeepChars(*this, [](char16_t c) { return !((c >= 1 && c <= 8) || (c >= 11 && c <= 31)); });
}

int32_t EkString::RemoveLineFeeds() {
  // Carriage returns stay. The result is the new length, not the number of characters removed.
  KeepChars(*this, [](char16_t c) { return c != u'\n'; });
  return length_;
}

int32_t EkString::StripLineFeeds() { return RemoveLineFeeds(); }

void EkString::ControlCharsToSpaces() {
  int32_t i = 0;
  while (i < length_ && CharAt(i) > 32) ++i;
  if (i == length_) return;
  // Reserve must come before Units: it turns static narrow text into UTF-16 and gives a shared
  // block a private copy. Without it the loop would write into text that other strings use.
  Reserve(length_ + 1);
  char16_t* units = Units();
  for (; i < length_; ++i)
    if (units[i] <= 32) units[i] = u' ';
}

void EkString::Filter(const EkCharFilter::Interface& filter) {
  KeepChars(*this, [&filter](char16_t c) { return filter.Accepts(c); });
}

// ---------------------------------------------------------------------------
// Paths

EkString EkString::FileDirectory() const {
  // The separator itself is left out, so "/a" gives an empty directory, just as a path with no
  // separator does.
  int32_t sep = LastSeparator(*this);
  return sep < 0 ? EkString() : Mid(0, sep);
}

EkString EkString::FileName() const {
  int32_t sep = LastSeparator(*this);
  // A path that ends in a separator has an empty file name.
  return sep < 0 ? *this : Mid(sep + 1, length_ - sep - 1);
}

EkString EkString::FileBaseName() const {
  EkString name = FileName();
  // Only the name is searched, so dots in directories do not count. For ".profile" the base name
  // is empty and the extension is "profile".
  int32_t dot = name.LastIndexOf(u'.');
  return dot < 0 ? name : name.Mid(0, dot);
}

EkString EkString::FileExtension() const {
  EkString name = FileName();
  int32_t dot = name.LastIndexOf(u'.');
  return dot < 0 ? EkString() : name.Mid(dot + 1, name.Length() - dot - 1);
}

EkString EkString::PathWithoutExtension() const {
  int32_t ext = FileExtension().Length();
  // The extra 1 removes the dot. A path ending in a bare dot has an empty extension and comes back
  // whole, dot included.
  return ext == 0 ? *this : Mid(0, length_ - ext - 1);
}

EkString EkString::ReplaceExtension(const EkString& path, const EkString& extension) {
  int32_t dot = path.LastIndexOf(u'.');
  int32_t sep = LastSeparator(path);
  // A dot before the last separator belongs to a directory, so "a.b/c" with "txt" becomes
  // "a.b/c.txt". The extension is passed without its dot.
  EkString out = (dot < 0 || dot < sep) ? path + "." : path.Mid(0, dot + 1);
  out.Append(extension);
  return out;
}

EkString EkString::CombinePath(const EkString& directory, const EkString& name) {
  if (directory.IsEmpty()) return name;
  if (name.IsEmpty()) return directory;
  EkString dir = directory;
  if (dir[dir.Length() - 1] != u'/') dir.Append(u'/');
  // One leading slash of name is dropped, since dir already ends with one.
  EkString rest = name[0] == u'/' ? name.Mid(1, name.Length() - 1) : name;
  // Each leading ".." of rest cancels the last directory of dir: "a/b" with "../c" goes from
  // "a/b/" to "a/" and gives "a/c". When dir runs out, the remaining ".." parts stay: "a" with
  // "../../b" gives "../b". The length test also keeps a lone root slash from being removed.
  while (dir.Length() >= 2 && (StartsWithDotDotSlash(rest) || IsDotDot(rest))) {
    // A ".." at the end of dir names no directory that could be cancelled, so ".." with ".." stays
    // "../..". RelativePath needs this to climb more than one level.
    if (EndsWithDotDotComponent(dir)) break;
    int32_t drop = IsDotDot(rest) ? 2 : 3;
    rest = rest.Mid(drop, rest.Length() - drop);
    // Starting at Length - 2 steps over the closing slash of dir and finds the one before its last
    // part.
    int32_t cut = dir.LastIndexOf(u'/', dir.Length() - 2);
    dir = cut < 0 ? EkString() : dir.Mid(0, cut + 1);
  }
  return dir + rest;
}

EkString EkString::RelativePath(const EkString& path, const EkString& base) {
  if (path.CompareNoCase(base) == 0) return EkString();
  EkList<EkString> pathParts, baseParts;
  path.Split(u'/', pathParts);
  base.Split(u'/', baseParts);
  int32_t common = pathParts.Count() < baseParts.Count() ? pathParts.Count() : baseParts.Count();
  int32_t shared = 0;
  while (shared < common && pathParts[shared].CompareNoCase(baseParts[shared]) == 0) ++shared;
  // With no first part in common there is nothing to climb to, so the path is returned unchanged.
  if (shared == 0) return path;
  EkString out;
  // One ".." for each part of base beyond the shared ones, then the rest of path: "a/b/c" against
  // "a/d" gives "../b/c". Base is thus taken as a directory.
  for (int32_t i = shared; i < baseParts.Count(); ++i) out = CombinePath(out, "..");
  for (int32_t i = shared; i < pathParts.Count(); ++i) out = CombinePath(out, pathParts[i]);
  return out;
}

EkString EkString::ReplaceFileName(const EkString& path, const EkString& name) {
  // A path without a directory gives just the name, since CombinePath returns it when the
  // directory is empty.
  return CombinePath(path.FileDirectory(), name);
}

// ---------------------------------------------------------------------------
// Feedback note check text

int32_t EkYearCheckMultiplier() { return g_yearCheckMultiplier.load(std::memory_order_relaxed); }

void EkSetYearCheckMultiplier(int32_t multiplier) {
  g_yearCheckMultiplier.store(multiplier, std::memory_order_relaxed);
}

EkString YearCheckText() {
  using namespace std::chrono;
  year_month_day today{floor<days>(system_clock::now())};
  // The product is formed in 64 bits to avoid signed overflow, then cut to its low 32 bits and
  // read as signed: 4000000000 becomes "-294967296".
  int64_t product = static_cast<int64_t>(static_cast<int>(today.year())) * EkYearCheckMultiplier();
  return EkString::FromInt32(static_cast<int32_t>(static_cast<uint32_t>(product)));
}
