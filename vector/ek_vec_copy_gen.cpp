// Copy, set, move and zero: the generic variant (integer instructions only).
#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_status.h"

namespace {

using u8 = uint8_t;

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Going through memcpy lets either address be misaligned, which matters because only the
// destination gets aligned before the block loops.
inline void Mv4(u8* d, const u8* s) { __builtin_memcpy(d, s, 4); }
inline void St4(u8* d, uint32_t v) { __builtin_memcpy(d, &v, 4); }

}  // namespace

// Single bytes run until the destination is 4-aligned, then 32-byte blocks, then up to 31 tail
// bytes. With a destination one byte past alignment and len 40, that is 3 + 32 + 5. Copying runs
// upward, so a destination overlapping the source from above would reread bytes already
// overwritten.
void* VecCopyBytes_Gen(const void* src, void* dst, int64_t len) {
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  while (len > 0 && (Addr(d) & 3)) *d++ = *s++, --len;
  for (; len >= 32; s += 32, d += 32, len -= 32)
    for (int i = 0; i < 32; i += 4) Mv4(d + i, s + i);
  for (; len > 0; --len) *d++ = *s++;
  return dst;
}

void* VecZeroBytes_Gen(void* dst, int64_t len) {
  u8* d = static_cast<u8*>(dst);
  while (len > 0 && (Addr(d) & 3)) *d++ = 0, --len;
  for (; len >= 32; d += 32, len -= 32)
    for (int i = 0; i < 32; i += 4) St4(d + i, 0);
  for (; len > 0; --len) *d++ = 0;
  return dst;
}

void* VecSet32Kernel_Gen(uint32_t val, void* dst, int32_t count) {
  u8* d = static_cast<u8*>(dst);
  int32_t c = count;
  // Eight elements fill one 32-byte block, so a count of 11 takes one block and three single
  // stores.
  for (; c >= 8; d += 32, c -= 8)
    for (int i = 0; i < 32; i += 4) St4(d + i, val);
  for (; c > 0; d += 4, --c) St4(d, val);
  return dst;
}

void* VecSet64Kernel_Gen(uint64_t val, void* dst, int32_t count) {
  u8* d = static_cast<u8*>(dst);
  // The low half is stored at the lower address, matching the little-endian layout of a uint64_t.
  const uint32_t lo = uint32_t(val), hi = uint32_t(val >> 32);
  int32_t c = count;
  // A destination that is not 4-aligned skips the blocks, and the single-element loop below writes
  // the whole count.
  if ((Addr(d) & 3) == 0) {
    for (; c >= 4; d += 32, c -= 4)
      for (int i = 0; i < 32; i += 8) St4(d + i, lo), St4(d + i + 4, hi);
  }
  for (; c > 0; d += 8, --c) St4(d, lo), St4(d + 4, hi);
  return dst;
}

int32_t VecCopy32_Gen(const void* src, void* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  VecCopyBytes_Gen(src, dst, int64_t(len) * 4);
  return VecOk;
}

int32_t VecMove32_Gen(const void* src, void* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  const int64_t n = int64_t(len) * 4;
  // The direction keeps overlapping source bytes unread-safe: with dst = src + 4 and len 2, going
  // down reads s[4..7] before d[0..3] overwrites them. Equal pointers match neither branch, so
  // nothing is written or traced and the result is still VecOk.
  if (s > d) {
    VecKernelTrace |= VecTraceForward;
    for (int64_t i = 0; i < n; ++i) d[i] = s[i];
  } else if (s < d) {
    VecKernelTrace |= VecTraceBackward;
    for (int64_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return VecOk;
}

int32_t VecZero32_Gen(void* dst, int32_t len) {
  if (!dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  VecZeroBytes_Gen(dst, int64_t(len) * 4);
  return VecOk;
}

int32_t VecSet32_Gen(uint32_t val, void* dst, int32_t len) {
  if (!dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  VecSet32Kernel_Gen(val, dst, len);
  return VecOk;
}

int32_t VecSet64_Gen(uint64_t val, void* dst, int32_t len) {
  if (!dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  VecSet64Kernel_Gen(val, dst, len);
  return VecOk;
}
