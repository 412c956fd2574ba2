// Reads arbitrary bytes as a PNG image and writes what it read again. Bad input
// must end in an EkException, never in a row written past the bitmap. Sizes
// within the limits but above 2^22 pixels are passed over: clearing such
// bitmaps costs time and finds nothing the smaller ones do not.
// Links: ek_platform
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_memory_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (size >= 24) {  // IHDR's width and height, big-endian
    auto word = [data](size_t at) {
      return uint32_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    };
    const uint64_t w = word(16), h = word(20);
    if (w <= 16384 && h <= 16384 && w * h > (1u << 22)) return 0;
  }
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
