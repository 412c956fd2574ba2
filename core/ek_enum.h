// Names of enumeration values. Every enumeration class E of the framework has
// a static names table (E::Names, E::Count entries, the value is the position),
// a text -> value parser E::Parse and, for most, a value -> name getter.
//
// Parsing looks the text up in a small hash table built on first use. Its hash
// reads only a prefix of the text, case-folded for A-Z, and tunes the prefix
// length to the names; names are compared with EkString::CompareNoCase.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

namespace EkEnumDetail {

// Hash of the first min(prefixLength, length) characters of text.
uint32_t Hash(const EkString& text, int32_t prefixLength);
// Chooses the prefix length and fills slot[count] and next[count] (count ends a chain).
int32_t Build(const char* const* names, int32_t count, int32_t* slot, int32_t* next);
// The value whose name equals text, or -1.
int32_t Find(const char* const* names, int32_t count, const int32_t* slot, const int32_t* next, int32_t prefixLength,
             const EkString& text);

}  // namespace EkEnumDetail

// The lookup table of one enumeration's names, built in its constructor.
template <int N>
class EkEnumNames {
 public:
  explicit EkEnumNames(const char* const* names) : names_(names) {
    prefixLength_ = EkEnumDetail::Build(names_, N, slot_, next_);
  }
  int32_t Find(const EkString& text) const { return EkEnumDetail::Find(names_, N, slot_, next_, prefixLength_, text); }
  int32_t PrefixLength() const { return prefixLength_; }
  static uint32_t Hash(const EkString& text, int32_t prefixLength) { return EkEnumDetail::Hash(text, prefixLength); }

 private:
  const char* const* names_;
  int32_t slot_[N];
  int32_t next_[N];
  int32_t prefixLength_ = 1;
};

// The value of E named by text, or -1; the table is built at the first call.
template <class E>
int32_t EkEnumFind(const EkString& text) {
  static const EkEnumNames<E::Count> table(E::Names);
  return table.Find(text);
}

// Lenient parse: an empty text and a text that is no name give 0.
template <class E>
int32_t EkEnumParseLenient(const EkString& text) {
  if (text.IsEmpty()) return 0;
  int32_t value = EkEnumFind<E>(text);
  return value < 0 ? 0 : value;
}

// Throws "Invalid <enumName> identifier to parse (<text>).".
[[noreturn]] void EkEnumThrowInvalid(const char* enumName, const EkString& text);

// Strict parse: an empty text gives emptyValue; a text that is no name throws.
template <class E>
int32_t EkEnumParseStrict(const EkString& text, int32_t emptyValue, const char* enumName) {
  if (text.IsEmpty()) return emptyValue;
  int32_t value = EkEnumFind<E>(text);
  if (value < 0) EkEnumThrowInvalid(enumName, text);
  return value;
}

// The name of value as a string over the static text; empty outside 0..count-1.
EkString EkEnumName(const char* const* names, int32_t count, int32_t value);

template <class E>
EkString EkEnumNameOf(int32_t value) {
  return EkEnumName(E::Names, E::Count, value);
}
