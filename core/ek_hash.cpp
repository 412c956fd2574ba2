/*
 * Supplies the case-blind hash that picks a bucket in the hash tables, and the process-wide
 * dictionary pointer through which EkTranslate finds its entries. Without a dictionary or a
 * matching entry, the text comes back unchanged.
 */
#include "core/ek_hash.h"

#include "core/ek_exception.h"

#include <atomic>

int32_t EkString::HashNoCase() const {
  auto term = [this](int32_t i) {
    char16_t c = CharAt(i);
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c & 0xFF)));
  };
  uint32_t hash = 0;
  // "Ab" and "AB" both give 97 ^ (98 << 1) = 165. From 16 characters on only the first counts,
  // joined by the fifth from 20 on.
  if (length_ < 16) {
    for (int32_t i = 0; i < length_; ++i) hash ^= term(i) << (i & 31);
  } else {
    hash = term(0);
    if (length_ >= 20) hash ^= term(4) << 4;
  }
  return static_cast<int32_t>(hash);
}

namespace {
std::atomic<EkTranslationDictionary*> g_dictionary{nullptr};
}  // namespace

EkTranslationDictionary* EkSetTranslationDictionary(EkTranslationDictionary* dictionary) {
  return g_dictionary.exchange(dictionary, std::memory_order_acq_rel);
}

EkTranslationDictionary* EkGetTranslationDictionary() { return g_dictionary.load(std::memory_order_acquire); }

EkString EkLookupTranslation(const EkTranslationDictionary& dictionary, const EkString& text, const EkString& context) {
  // The translation stays empty because the entry order compares only text and context.
  EkTranslationEntry key{text, context, EkString()};
  const EkTranslationEntry* found = dictionary.Find(key);
  return found != nullptr ? found->translation : text;
}

EkString EkTranslate(const EkString& text, const EkString& context) {
  EkTranslationDictionary* dictionary = EkGetTranslationDictionary();
  if (dictionary == nullptr) return text;
  return EkLookupTranslation(*dictionary, text, context);
}

template <int N>
void EkSmallMap<N>::ThrowFull() {
  throw EkException(EkString(), "The tag map is full.", 0);
}

// The header declares these two extern, so they are instantiated here.
template class EkSmallMap<8>;
template class EkSmallMap<16>;
