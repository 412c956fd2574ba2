/*
 * Reads a definition's attribute texts into values, splits entry names into steps, numbers those
 * steps as places and words the problem of a path. The two parsers write their output only once
 * the whole text has passed. NameSteps is the base of the naming half: NormalName joins its steps
 * again, and EntryPlaces builds its keys on the promise that a step holds no NUL.
 */
#include "installer/definition/ek_definition_names.h"

#include "core/ek_formatter.h"

#include <cstring>
#include <vector>

namespace EkDefinition {

bool ParseFileMode(const EkString& text, uint32_t* mode) {
  // "0755" starts at its second digit; "1755" starts at 0, so four digits remain and the next line
  // refuses it.
  int32_t start = text.Length() == 4 && text.CharAt(0) == u'0' ? 1 : 0;
  if (text.Length() - start != 3) return false;
  uint32_t value = 0;
  for (int32_t i = start; i < text.Length(); ++i) {
    const char16_t c = text.CharAt(i);
    if (c < u'0' || c > u'7') return false;
    // "755" runs 7, 61, 493.
    value = value * 8 + static_cast<uint32_t>(c - u'0');
  }
  *mode = value;
  return true;
}

bool ParseDigest(const EkString& text, uint8_t* bytes) {
  if (text.Length() != 32) return false;
  uint8_t read[16] = {};
  for (int32_t i = 0; i < 32; ++i) {
    const char16_t c = text.CharAt(i);
    uint8_t digit = 0;
    if (c >= u'0' && c <= u'9')
      digit = static_cast<uint8_t>(c - u'0');
    else if (c >= u'a' && c <= u'f')
      digit = static_cast<uint8_t>(c - u'a' + 10);
    else if (c >= u'A' && c <= u'F')
      digit = static_cast<uint8_t>(c - u'A' + 10);
    else
      return false;
    // Two digits fill one byte, high half first: "a3" gives 0x0a, then 0xa3.
    read[i / 2] = static_cast<uint8_t>(read[i / 2] << 4 | digit);
  }
  std::memcpy(bytes, read, sizeof read);
  return true;
}

bool NameSteps(const EkString& name, std::vector<EkString>* steps) {
  const int32_t length = name.Length();
  if (length == 0) return true;
  const char16_t first = name.CharAt(0);
  if (first == u'/' || first == u'\\' || (length >= 2 && name.CharAt(1) == u':')) return false;
  int32_t start = 0;
  for (int32_t i = 0; i <= length; ++i) {
    // A separator is assumed past the end so that the last step closes like the others: in "a/b"
    // the "b" is added at i = 3.
    const char16_t c = i < length ? name.CharAt(i) : u'/';
    if (c == 0) return false;
    if (c != u'/' && c != u'\\') continue;
    const int32_t size = i - start;
    const bool dot = size == 1 && name.CharAt(start) == u'.';
    // Steps before the ".." are already in the list by now: "a/../b" returns false and leaves "a"
    // there, so a caller must not use steps after a false.
    if (size == 2 && name.CharAt(start) == u'.' && name.CharAt(start + 1) == u'.') return false;
    if (size > 0 && !dot && steps != nullptr) steps->push_back(name.Mid(start, size));
    start = i + 1;
  }
  return true;
}

EkString NormalName(const EkString& name) {
  // Most names are normal already: no "\", no empty or "." step.
  bool normal = true;
  for (int32_t i = 0, start = 0; normal && i <= name.Length(); ++i) {
    const char16_t c = i < name.Length() ? name.CharAt(i) : u'/';
    if (c == u'\\') normal = false;
    if (c != u'/') continue;
    // An empty name also gets here, with i and start both 0, and counts as normal; "a/" does not,
    // and becomes "a".
    if (i == start || (i - start == 1 && name.CharAt(start) == u'.')) normal = name.IsEmpty();
    start = i + 1;
  }
  if (normal) return name;
  std::vector<EkString> steps;
  if (!NameSteps(name, &steps)) return name;
  EkString out;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out.Append(u'/');
    out.Append(steps[i]);
  }
  return out;
}

std::u16string EntryPlaces::Key(int32_t at, const EkString& step) {
  // A step holds no NUL (NameSteps): the place's number follows one.
  std::u16string key = step.ToU16();
  key += u'\0';
  // The number takes a fixed two units at the end, so step and place can't run into each other.
  // Its bytes are in memory order, which suits a key that stays in this map.
  key.append(reinterpret_cast<const char16_t*>(&at), sizeof at / sizeof(char16_t));
  return key;
}

int32_t EntryPlaces::Enter(int32_t at, const EkString& step) {
  // emplace keeps the number of a step already entered. New ones count from 1, as 0 is kTop: "a/b"
  // then "a/c" gives a 1, b 2, c 3.
  return places_.emplace(Key(at, step), static_cast<int32_t>(places_.size()) + 1).first->second;
}

int32_t EntryPlaces::Find(int32_t at, const EkString& step) const {
  const auto found = places_.find(Key(at, step));
  return found == places_.end() ? -1 : found->second;
}

int32_t EntryPlaces::EnterAll(int32_t at, const std::vector<EkString>& steps, std::vector<int32_t>* places) {
  for (const EkString& step : steps) {
    at = Enter(at, step);
    if (places != nullptr) places->push_back(at);
  }
  return at;
}

}  // namespace EkDefinition

namespace EkDefinition {

EkString PathProblem(const EkString& path, bool written, bool refuseRelative, const std::vector<EkString>& known,
                     bool address) {
  // Any path may be written on a drive ("C://Tool").
  const bool drive = path.Length() >= 2 && path.CharAt(1) == u':';
  if ((address || drive) && path.Find("://") >= 0) return EkString();
  for (int32_t open = path.IndexOf(u'{'); open >= 0; open = path.IndexOf(u'{', open + 1)) {
    const int32_t close = path.IndexOf(u'}', open);
    // No later brace can be closed either; the test for relative paths below deals with a path
    // that starts with one.
    if (close < 0) break;
    const EkString macro = path.Mid(open, close - open + 1);
    bool found = false;
    for (const EkString& k : known) found = found || k.EqualsNoCase(macro);
    if (found) continue;
    EkString list;
    for (const EkString& k : known) list += (list.IsEmpty() ? EkString() : EkString(", ")) + k;
    return EkFormat(EkTranslate("the path \"{0}\" names the unknown macro {1} (known: {2})."), path, macro, list);
  }
  // "{.exe}" is text, not a folder: a path starting with it is relative
  // too, and so is one whose first brace is never closed (no macro).
  if (written && refuseRelative &&
      (path.IsEmpty() || (path.CharAt(0) != u'{' && path.CharAt(0) != u'/') ||
       (path.CharAt(0) == u'{' && path.IndexOf(u'}') < 0) || path.Mid(0, 6).EqualsNoCase(EkString("{.exe}"))))
    return EkFormat(EkTranslate("the path \"{0}\" is relative; it must start with a macro such as {{programfiles}} "
                                "or with \"/\"."),
                    path);
  return EkString();
}

}  // namespace EkDefinition
