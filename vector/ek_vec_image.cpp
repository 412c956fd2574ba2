// Dispatch stubs and tables of the two-dimensional copy and fill, and the copy's cache lookup.
#include "vector/ek_vec_image.h"

#include "vector/ek_cpu.h"

// Forwards each public copy or fill to one of six variants, picked from a table by
// VecDispatchIndex, and returns that variant's status unchanged. Arguments are checked in the
// variants, so the stubs pass them on untouched. The cache lookup matches CPUID leaf 2 bytes
// against the descriptor list and serves the copy of the SSSE3 and later variants. The channel
// helpers are plain byte loops outside the dispatch.
const ImageCopy32Fn ImageCopy32Table[VecVariantCount] = EK_VEC_SIX(ImageCopy32);
const ImageSet32Fn ImageSet32Table[VecVariantCount] = EK_VEC_SIX(ImageSet32);

int32_t ImageCopy32(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  return ImageCopy32Table[VecDispatchIndex](src, srcStep, dst, dstStep, width, height);
}

int32_t ImageSet32(const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height) {
  return ImageSet32Table[VecDispatchIndex](value, dst, dstStep, width, height);
}

// {descriptor byte, size code}: m = code >> 4, e = code & 15, size m x 2^(e + 18) bytes.
// The caches of 512 KiB and more, largest first; a zero byte ends the list.
const uint8_t ImageCopyCacheDescriptors[43 * 2 + 1] = {
    0xEC, 0xC3, 0xEB, 0x93, 0x4D, 0x16, 0xEA, 0xC2, 0x4C, 0xC2, 0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,
    0x4E, 0xC1, 0x4A, 0xC1, 0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14, 0x46, 0x14, 0x48, 0xC0,
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13, 0x25, 0x13, 0x7D, 0x13, 0x85, 0x13, 0x45, 0x13, 0xD6, 0x12,
    0xD1, 0x12, 0x23, 0x12, 0x87, 0x12, 0x7C, 0x12, 0x78, 0x12, 0x84, 0x12, 0x44, 0x12, 0xD0, 0x11, 0x22, 0x11,
    0x7B, 0x11, 0x80, 0x11, 0x86, 0x11, 0x3E, 0x11, 0x7F, 0x11, 0x83, 0x11, 0x43, 0x11, 0x00,
};

int32_t ImageCopyCacheSize(int32_t* size) {
  VecKernelTrace |= VecTraceProbe;
  if (!VecIsGenuineIntel()) return 0;
  VecCpuidRegisters r;
  VecCpuid(&r, 2, 0);
  // The low byte of EAX is the leaf's repeat count, not a descriptor, so the gathering loop skips
  // it. That leaves at most 15 bytes for the array of 16.
  if ((r.eax & 0xFF) != 1) return 0;
  uint8_t bytes[16];
  int count = 0;
  const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
  for (int w = 0; w < 4; ++w) {
    // A set top bit means the register holds no descriptors.
    if (words[w] & 0x80000000u) continue;
    for (int b = (w == 0 ? 1 : 0); b < 4; ++b) bytes[count++] = uint8_t(words[w] >> (8 * b));
  }
  // The list is the outer loop, so its order decides and not the register order: with 0x43 (512
  // KiB) and 0x7D (2 MiB) both reported, 0x7D wins.
  for (const uint8_t* e = ImageCopyCacheDescriptors; e[0] != 0; e += 2) {
    for (int j = 0; j < count; ++j) {
      if (bytes[j] == e[0]) {
        *size = int32_t((e[1] >> 4) << ((e[1] & 15) + 18));
        return 1;
      }
    }
  }
  return 0;
}

void ImageCopyRow8First3(const void* src, void* dst, int32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (int32_t i = 0; i < count; ++i, s += 4, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2];
}

void ImageScatterChannel8(const uint8_t* plane, void* pixels, int32_t count, int32_t channel) {
  uint8_t* d = static_cast<uint8_t*>(pixels) + channel;
  // The index is widened first because i * 4 would overflow 32 bits from pixel 2^29 on.
  for (int32_t i = 0; i < count; ++i) d[int64_t(i) * 4] = plane[i];
}

void ImageGatherChannel8(const void* pixels, uint8_t* plane, int32_t count, int32_t channel) {
  const uint8_t* s = static_cast<const uint8_t*>(pixels) + channel;
  for (int32_t i = 0; i < count; ++i) plane[i] = s[int64_t(i) * 4];
}
