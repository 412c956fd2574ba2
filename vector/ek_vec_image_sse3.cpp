// Two-dimensional copy and fill: the Sse3 variant.
#include "vector/ek_vec_image_rows_simd.h"

// Binds the shared kernels to this variant: its row functions are passed as pointers to the shared
// drivers, which check arguments, merge gapless rows and decide on streaming.
void ImageCopyRow_Sse3(const void* src, void* dst, int64_t len, bool streaming) {
  ImageCopyRowDesign(src, dst, len, streaming);
}

int32_t ImageCopy32_Sse3(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  return ImageCopyMergingRows(ImageCopyRow_Sse3, src, srcStep, dst, dstStep, width, height);
}

void ImageFillRow32_Sse3(const uint8_t* pattern, void* dst, int64_t len, bool streaming) {
  ImageFillRowDesign(pattern, dst, len, streaming);
}

int32_t ImageSet32_Sse3(const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  // A region of exactly 1 MiB does not ask for the cache size; a larger one does.
  return ImageSetDesign(ImageFillRow32_Sse3, ImageSetCacheQuery, value, dst, dstStep, width, height);
}

EK_VEC_DEFINE_IMAGE_ROWS(Sse3)
EK_VEC_DEFINE_IMAGE_ROWS_OLD(Sse3)
