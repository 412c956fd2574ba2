/*
 * Looks up enumeration names through a hash table kept in two plain arrays: slot holds the value
 * seated at a place, next the place to try after it. Build must run first, and Find needs the same
 * names, count and arrays plus the prefix length Build returned, or it starts in the wrong chain.
 * Names with equal hashes cost extra comparisons but give no wrong match, since Find compares the
 * whole name.
 */
#include "core/ek_enum.h"

#include "core/ek_exception.h"

#include <algorithm>
#include <vector>

namespace EkEnumDetail {

namespace {

EkString NameAt(const char* const* names, int32_t value) {
  const char* name = names[value];
  return EkString(name != nullptr ? name : "");
}

// Buckets of every name for a prefix length; returns the fullest bucket's size
// and the number of names that share a bucket with an earlier one.
void Buckets(const char* const* names, int32_t count, int32_t prefixLength, std::vector<int32_t>& bucket,
             int32_t& fullest, int32_t& collisions) {
  std::vector<int32_t> sizes(count, 0);
  for (int32_t v = 0; v < count; ++v) {
    bucket[v] = static_cast<int32_t>(Hash(NameAt(names, v), prefixLength) % static_cast<uint32_t>(count));
    ++sizes[bucket[v]];
  }
  fullest = 0;
  collisions = 0;
  for (int32_t s : sizes) {
    fullest = std::max(fullest, s);
    collisions += std::max(s - 1, 0);
  }
}

}  // namespace

uint32_t Hash(const EkString& text, int32_t prefixLength) {
  const int32_t n = std::min(prefixLength, text.Length());
  uint32_t h = 1;
  for (int32_t i = 0; i < n; ++i) {
    uint16_t c = text.CharAt(i);
    // The folding has to go along with CompareNoCase, or "OK" could start in another chain than
    // "ok".
    if (c >= 'A' && c <= 'Z') c = static_cast<uint16_t>(c + 32);
    // The low byte is taken as signed, so values from 128 up give negative products, which wrap in
    // the unsigned hash.
    const int32_t b = static_cast<int8_t>(c & 0xFF);
    h ^= static_cast<uint32_t>((i + 5) * b);
  }
  return h;
}

int32_t Build(const char* const* names, int32_t count, int32_t* slot, int32_t* next) {
  if (count <= 0) return 1;
  int32_t longest = 0;
  for (int32_t v = 0; v < count; ++v) longest = std::max(longest, NameAt(names, v).Length());

  std::vector<int32_t> bucket(count);
  int32_t best = 1;
  int64_t threshold = 2147483647;
  int32_t length = 1;
  bool stopped = false;
  while (length <= longest) {
    int32_t fullest, collisions;
    Buckets(names, count, length, bucket, fullest, collisions);
    const int64_t cost = static_cast<int64_t>(fullest) * collisions;
    // A longer prefix has to pay for itself: after a cost of 12 at length 1 the limit is 12, so
    // length 2 is taken only with a cost below 10.
    if (length + cost < threshold) {
      best = length;
      threshold = length / 4 + cost;
      if (fullest <= 2) {
        stopped = true;
        break;
      }
    }
    ++length;
  }
  // After a full run, bucket holds the last length tried, which need not be the best one, so it is
  // filled again.
  if (!stopped) {
    length = best;
    int32_t fullest, collisions;
    Buckets(names, count, length, bucket, fullest, collisions);
  }

  // Coalesced chains: home slots first, then the rest in the lowest free slots,
  // each linked right behind its home slot.
  std::vector<bool> taken(count, false), placed(count, false);
  for (int32_t k = 0; k < count; ++k) next[k] = count;
  // Seating one name in each used home slot first keeps overflow names out of those slots, so a
  // chain holds names of one bucket only.
  for (int32_t v = 0; v < count; ++v) {
    if (!taken[bucket[v]]) {
      slot[bucket[v]] = v;
      taken[bucket[v]] = true;
      placed[v] = true;
    }
  }
  int32_t cursor = 0;
  for (int32_t v = 0; v < count; ++v) {
    if (placed[v]) continue;
    while (taken[cursor]) ++cursor;
    const int32_t home = bucket[v];
    slot[cursor] = v;
    taken[cursor] = true;
    next[cursor] = next[home];
    next[home] = cursor;
    ++cursor;
  }
  return length;
}

int32_t Find(const char* const* names, int32_t count, const int32_t* slot, const int32_t* next, int32_t prefixLength,
             const EkString& text) {
  if (count <= 0) return -1;
  int32_t k = static_cast<int32_t>(Hash(text, prefixLength) % static_cast<uint32_t>(count));
  // There are as many slots as names, so slot[k] is valid even for a place where no name has its
  // home.
  while (k != count) {
    if (text.CompareNoCase(NameAt(names, slot[k])) == 0) return slot[k];
    k = next[k];
  }
  return -1;
}

}  // namespace EkEnumDetail

void EkEnumThrowInvalid(const char* enumName, const EkString& text) {
  EkString message("Invalid ");
  message.Append(enumName).Append(" identifier to parse (").Append(text).Append(").");
  throw EkException(EkString(), message, 0);
}

EkString EkEnumName(const char* const* names, int32_t count, int32_t value) {
  if (value < 0 || value >= count || names[value] == nullptr) return EkString();
  return EkString(names[value]);
}
