// Reads arbitrary bytes as a PNG image and writes what it read again. Bad input
// must end in an EkException, never in a row written past the bitmap.
// Links: ek_platform
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_memory_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  EkBitmap bitmap;
  try {
    bitmap.LoadPng(input);
    if (bitmap.PixelCount() <= 4096) {
      EkMemoryStream output;
      bitmap.SavePng(output);
    }
  } catch (const EkException&) {
  }
  return 0;
}
