// Reads arbitrary bytes as a TGA image, in 32-bit direct and heap bitmaps. Bad
// input must end in an EkException, never in a write outside the image. Sizes
// within the limits but above 2^16 pixels are passed over: clearing such
// bitmaps costs time and finds nothing the smaller ones do not.
// Links: ek_platform
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_memory_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (size >= 16) {
    const int32_t w = int16_t(data[12] | data[13] << 8), h = int16_t(data[14] | data[15] << 8);
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384 && int64_t{w} * h > (1 << 16)) return 0;
  }
  for (bool direct : {true, false}) {
    EkMemoryStream input;
    input.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    EkBitmap bitmap;
    try {
      bitmap.LoadTGA(input, direct);
    } catch (const EkException&) {
    }
  }
  return 0;
}
