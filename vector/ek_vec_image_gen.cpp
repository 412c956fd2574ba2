// Two-dimensional copy and fill: the generic variant (byte loops, row by row).
#include "vector/ek_vec_image.h"
#include "vector/ek_vec_status.h"

// Works a byte at a time, so neither alignment nor the row steps matter, and bytes between rows
// stay untouched. Both functions check pointers before sizes and write nothing on an error.
int32_t ImageCopy32_Gen(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  if (!src || !dst) return VecErrNullPointer;
  if (width < 1 || height < 1) return VecErrLength;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  const int64_t rowLen = int64_t(width) * 4;
  // The step is added as a signed value, so a negative one walks the rows upward in memory.
  for (int32_t y = 0; y < height; ++y, s += srcStep, d += dstStep) {
    for (int64_t i = 0; i < rowLen; i += 4) {
      d[i] = s[i];
      d[i + 1] = s[i + 1];
      d[i + 2] = s[i + 2];
      d[i + 3] = s[i + 3];
    }
  }
  return VecOk;
}

int32_t ImageSet32_Gen(const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  if (!dst || !value) return VecErrNullPointer;
  if (width < 1 || height < 1) return VecErrLength;
  // Reading the value once up front keeps it fixed while the destination is written.
  const uint8_t v0 = value[0], v1 = value[1], v2 = value[2], v3 = value[3];
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (int32_t y = 0; y < height; ++y, d += dstStep) {
    uint8_t* p = d;
    for (int32_t x = 0; x < width; ++x, p += 4) p[0] = v0, p[1] = v1, p[2] = v2, p[3] = v3;
  }
  return VecOk;
}
