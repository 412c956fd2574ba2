// Two-dimensional copy and fill: the Sse41 variant.
#include "vector/ek_vec_image_rows_simd.h"

// Binds the shared kernels to this variant. The copy hands over the whole region, and the rows
// kernel merges and chooses streaming itself, while the fill gives its row function to a shared
// driver.
void ImageCopyRows_Sse41(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen, int32_t height) {
  ImageCopyRowsDesign(src, srcStep, dst, dstStep, rowLen, height);
}

int32_t ImageCopy32_Sse41(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  // The rows kernel returns no status, so the error codes must come from here.
  if (!src || !dst) return VecErrNullPointer;
  if (width < 1 || height < 1) return VecErrLength;
  ImageCopyRows_Sse41(src, srcStep, dst, dstStep, int64_t(width) * 4, height);
  return VecOk;
}

void ImageFillRow32_Sse41(const uint8_t* pattern, void* dst, int64_t len, bool streaming) {
  ImageFillRowDesign(pattern, dst, len, streaming);
}

int32_t ImageSet32_Sse41(const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  return ImageSetDesign(ImageFillRow32_Sse41, ImageSetCacheQuery, value, dst, dstStep, width, height);
}

EK_VEC_DEFINE_IMAGE_ROWS(Sse41)
