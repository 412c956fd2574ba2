// Status codes of the vector library. Every operation returns one of these as a
// signed 32-bit value: 0 success, negative errors, positive warnings. Checks run
// pointers first (-8), then lengths (-6), then the operation's own checks, and a
// failed check leaves every output untouched.
#pragma once

#include <cstdint>

inline constexpr int32_t VecOk = 0;
inline constexpr int32_t VecErrLength = -6;                // a length, width or height below 1
inline constexpr int32_t VecErrNullPointer = -8;           // a required pointer is null
inline constexpr int32_t VecErrAllocation = -9;            // an allocation failed
inline constexpr int32_t VecErrZeroDivisor = -10;          // an IIR coefficient set whose a0 is 0
inline constexpr int32_t VecErrTransformOrder = -15;       // an FFT order outside 0 to 30
inline constexpr int32_t VecErrScalingFlag = -16;          // an FFT scaling flag other than 1, 2, 4, 8
inline constexpr int32_t VecErrWrongObject = -17;          // an FFT record or IIR state of the wrong kind
inline constexpr int32_t VecErrSectionCount = -25;         // fewer than one IIR section
inline constexpr int32_t VecWarnCpuNotRecognised = 20;     // no CPUID, or not "GenuineIntel"
inline constexpr int32_t VecWarnBadCpuType = 21;           // processor-type code outside the table
inline constexpr int32_t VecWarnCpuQueryUnavailable = 36;  // the processor cannot be queried
inline constexpr int32_t VecWarnCacheNotFound = 37;        // no cache size could be found
