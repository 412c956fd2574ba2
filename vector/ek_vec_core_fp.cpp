// Floating-point control utilities of the vector library.
#include <xmmintrin.h>

#include <cstring>

#include "vector/ek_vec_core.h"

namespace {

// x87 exception bits (0 IM/IE, 1 DM/DE, 2 ZM/ZE, 3 OM/OE, 4 UM/UE, 5 PM/PE) and their portable bits.
constexpr uint32_t kExceptionMap[6] = {0x10, 0x80000, 0x8, 0x4, 0x2, 0x1};

// Serves control and status words alike, since both keep the six exceptions in bits 0 to 5; 0x05
// becomes 0x10 | 0x8 = 0x18.
uint32_t ExceptionsToPortable(uint16_t word) {
  uint32_t p = 0;
  for (int bit = 0; bit < 6; ++bit)
    if (word & (1u << bit)) p |= kExceptionMap[bit];
  return p;
}

}  // namespace

uint16_t VecGetX87Control() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

uint16_t VecGetX87Status() {
  uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=a"(sw));
  return sw;
}

uint32_t VecGetMxcsr() { return _mm_getcsr(); }

uint16_t VecGetAndClearX87Status() {
  // Read first: fnclex wipes the flags that are to be returned.
  const uint16_t sw = VecGetX87Status();
  __asm__ volatile("fnclex");
  return sw;
}

void VecLoadX87Control(uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

void VecLoadMxcsr(uint32_t mxcsr) { _mm_setcsr(mxcsr); }

uint32_t VecResetMxcsr() {
  const uint32_t old = _mm_getcsr();
  // Masks all six exceptions, rounds to nearest and clears the sticky flags.
  _mm_setcsr(0x1F80);
  return old;
}

uint16_t VecSetX87ControlBits(uint16_t value, uint16_t mask) {
  const uint16_t old = VecGetX87Control();
  VecLoadX87Control(uint16_t((old & ~mask) | (value & mask)));
  return old;
}

uint32_t VecSetMxcsrBits(uint32_t value, uint32_t mask) {
  const uint32_t old = _mm_getcsr();
  _mm_setcsr((old & ~mask) | (value & mask));
  return old;
}

// The value must lie within the mask: it is compared and OR-ed in unmasked, so a stray bit would
// force a load and change bits outside the field. A matching field skips the load.
uint16_t VecUpdateX87Control(uint16_t value, uint16_t mask) {
  const uint16_t old = VecGetX87Control();
  if ((old & mask) != value) VecLoadX87Control(uint16_t((old & ~mask) | value));
  return old;
}

uint32_t VecUpdateMxcsrRounding(uint32_t value) {
  const uint32_t old = _mm_getcsr();
  if ((old & 0x6000) != value) _mm_setcsr((old & ~0x6000u) | value);
  return old;
}

uint32_t VecX87ControlToPortable(uint16_t control) {
  uint32_t p = ExceptionsToPortable(control);
  p |= uint32_t((control >> 10) & 3) << 8;  // rounding
  switch ((control >> 8) & 3) {             // precision
    case 0: p |= 0x20000; break;            // 24-bit
    case 2: p |= 0x10000; break;            // 53-bit
    default: break;                         // 64-bit, and the reserved value 1
  }
  if (control & 0x1000) p |= 0x40000;
  return p;
}

// Builds the word from zero, so x87 bits without a portable counterpart are not carried over from
// the current control word.
uint16_t VecPortableToX87Control(uint32_t portable) {
  uint16_t cw = 0;
  for (int bit = 0; bit < 6; ++bit)
    if (portable & kExceptionMap[bit]) cw |= uint16_t(1u << bit);
  cw |= uint16_t(((portable >> 8) & 3) << 10);
  switch (portable & 0x30000) {
    case 0x10000: cw |= 2u << 8; break;  // 53-bit
    case 0: cw |= 3u << 8; break;        // 64-bit
    default: break;                      // 24-bit (0x20000 and 0x30000)
  }
  if (portable & 0x40000) cw |= 0x1000;
  return cw;
}

// Works by a round trip through the portable form. From x87 word 0x037F, current is 0x8001F; value
// and mask 0x300 give 0x8031F, loaded as 0x0F3F. The result is the computed word, not a read-back,
// so precision 0x30000 is returned as such though a later read would yield 0x20000.
uint32_t VecSetFpControl(uint32_t value, uint32_t mask) {
  const uint32_t current = VecX87ControlToPortable(VecGetX87Control());
  const uint32_t next = (value & mask) | (current & ~mask);
  VecLoadX87Control(VecPortableToX87Control(next));
  return next;
}

uint32_t VecGetFpStatus() { return ExceptionsToPortable(VecGetX87Status()); }

uint32_t VecGetAndClearFpStatus() { return ExceptionsToPortable(VecGetAndClearX87Status()); }

int32_t VecIsNan64f(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // An all-ones exponent is shared by infinities and NaNs; only a nonzero fraction marks a NaN.
  // The sign bit is ignored.
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

int32_t VecIsFinite64f(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

int32_t VecHasDenormalsAreZero() {
  // FXSAVE writes 512 bytes and faults on an operand that is not 16-byte aligned.
  alignas(16) uint8_t area[512];
  std::memset(area, 0, sizeof area);
  __asm__ volatile("fxsave %0" : "=m"(area));
  uint32_t mask;
  // Bytes 28 to 31 of the image hold the MXCSR mask; processors that do not report one leave it
  // zero, which yields 0 here.
  std::memcpy(&mask, area + 28, 4);
  return mask != 0 && (mask & 0x40) ? 1 : 0;
}
