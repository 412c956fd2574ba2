// Aligned memory of the vector library.
//
// A block from VecAlignedMalloc starts on a 32-byte boundary; the pointer-sized word
// just below it holds the address of the heap block that contains it. Every block
// that the library allocates for itself (FFT records, IIR states) is one.
#pragma once

#include <cstddef>
#include <cstdint>

// The heap operations the library allocates through (only allocate and release are
// used). Initialised with the C heap.
struct VecAllocatorTable {
  void* (*allocate)(size_t size);
  void* (*allocateZeroed)(size_t count, size_t size);
  void* (*resize)(void* block, size_t size);
  void (*release)(void* block);
};
extern VecAllocatorTable VecAllocatorHandlers;

inline constexpr int VecAlignment = 32;
// Bytes asked from the heap beyond the caller's size.
inline constexpr int VecAlignedOverhead = VecAlignment + int(sizeof(void*));

// Null for a size below 1 or a failed allocation.
void* VecAlignedMalloc(int32_t size);
// Null is ignored.
void VecAlignedFree(void* block);
void* VecAlignedMallocImpl(int32_t size);
void VecAlignedFreeImpl(void* block);

// ---- Floating-point control utilities (x87 control and status words, MXCSR).
//
// The portable control form: exception bits 0x10 invalid, 0x8 divide by zero,
// 0x4 overflow, 0x2 underflow, 0x1 inexact, 0x80000 denormal (masks in a control
// word, flags in a status word); rounding 0x300 (0 nearest, 0x100 down, 0x200 up,
// 0x300 toward zero); precision 0x30000 (0x20000 24-bit, 0x10000 53-bit, 0 64-bit;
// 0x30000 loads as 24-bit); 0x40000 infinity control.
uint16_t VecGetX87Control();
uint16_t VecGetX87Status();
uint32_t VecGetMxcsr();
// The status word, then the exception flags are cleared.
uint16_t VecGetAndClearX87Status();
void VecLoadX87Control(uint16_t control);
void VecLoadMxcsr(uint32_t mxcsr);
// Returns MXCSR, then loads 0x1F80.
uint32_t VecResetMxcsr();
// Load (old AND NOT mask) OR (value AND mask); return the old word.
uint16_t VecSetX87ControlBits(uint16_t value, uint16_t mask);
uint32_t VecSetMxcsrBits(uint32_t value, uint32_t mask);
// When (old AND mask) differs from value, load (old AND NOT mask) OR value; return the old word.
uint16_t VecUpdateX87Control(uint16_t value, uint16_t mask);
// The same for the MXCSR rounding field (0x6000).
uint32_t VecUpdateMxcsrRounding(uint32_t value);
// Portable form: new = (value AND mask) OR (current AND NOT mask), loaded as the x87
// control word (other x87 control bits 0); returns new.
uint32_t VecSetFpControl(uint32_t value, uint32_t mask);
uint32_t VecGetFpStatus();
uint32_t VecGetAndClearFpStatus();
// Conversions between the x87 words and the portable form.
uint32_t VecX87ControlToPortable(uint16_t control);
uint16_t VecPortableToX87Control(uint32_t portable);
int32_t VecIsNan64f(double value);
int32_t VecIsFinite64f(double value);
// 1 when the FXSAVE image's MXCSR mask is nonzero and has bit 6 (denormals are zero).
int32_t VecHasDenormalsAreZero();
