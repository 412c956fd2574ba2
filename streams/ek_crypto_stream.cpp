#include "streams/ek_crypto_stream.h"

#include "streams/ek_memory_stream.h"

void EkCryptoStream::ReadKeyFromBytes(const void* data, int32_t count, bool flag) {
  EkMemoryStream source;
  // Only read from, so the bytes stay as they are.
  source.Attach(const_cast<void*>(data), count);
  ReadKey(source, flag);
}
