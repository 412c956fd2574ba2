// Wraps an index text into a large resource library held in memory: a fixed
// block of raw entry bytes, the index, and a trailer that matches it.
#pragma once

#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"

#include <cstdint>
#include <string>

namespace ekfuzz {

inline constexpr int32_t kEntryBytes = 4096;

// entries, when given, replaces the block of letters.
inline void WrapLibrary(const uint8_t* index, size_t size, EkMemoryStream& out, const std::string* entries = nullptr) {
  std::string letters(kEntryBytes, '\0');
  for (int32_t i = 0; i < kEntryBytes; ++i) letters[i] = static_cast<char>('a' + i % 26);
  if (entries == nullptr) entries = &letters;
  out.Write(entries->data(), static_cast<int32_t>(entries->size()));
  out.Write(index, static_cast<int32_t>(size));
  EkMD5Stream md5(0);
  md5.Write(index, static_cast<int32_t>(size));
  md5.Finish();
  md5.WriteDigest(out);
  uint8_t tail[12] = {};
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
  out.Write(tail, sizeof tail);  // flags 0: raw entries, plain index
  out.Seek(0, EkSeekBegin);
}

}  // namespace ekfuzz
