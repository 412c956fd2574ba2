// Test helpers of the vector library: a fake processor, running a check in every
// variant, and buffers with guard bytes at controlled misalignments.
//
//   EK_VEC_FOR_EACH_VARIANT(v) { ... VecCopy32(...) or VecCopy32Table[v](...) ... }
//
// EK_VEC_VARIANT (0 to 5 or a tag such as "Sse41") forces one variant for the run:
// VecTestVariants() then holds only it, and the stubs run it from the start.
// Variants the processor cannot run are left out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vector/ek_cpu.h"
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_dispatch.h"

// The highest variant this processor runs (its own VecCpuInit choice).
int VecHostVariant();
// The variants to test: all up to VecHostVariant(), or the forced one.
const std::vector<int>& VecTestVariants();

// Restores MXCSR and the x87 words whatever a test loads.
class VecFpStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x87_ = VecGetX87Control();
    mxcsr_ = VecGetMxcsr();
  }
  void TearDown() override {
    VecLoadX87Control(x87_);
    VecLoadMxcsr(mxcsr_);
    VecGetAndClearX87Status();
  }
  uint16_t x87_ = 0;
  uint32_t mxcsr_ = 0;
};

// Sets VecDispatchIndex for a scope.
class ScopedVariant {
 public:
  explicit ScopedVariant(int index) : saved_(VecDispatchIndex) { VecDispatchIndex = index; }
  ~ScopedVariant() { VecDispatchIndex = saved_; }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

 private:
  int32_t saved_;
};

// Runs the statement once per variant with VecDispatchIndex set and a trace naming it.
#define EK_VEC_FOR_EACH_VARIANT(v)                                                           \
  for (int v : VecTestVariants())                                                            \
    if (::testing::ScopedTrace ek_vec_trace_(__FILE__, __LINE__, VecVariantTag(v)); false) { \
    } else if (ScopedVariant ek_vec_variant_(v); false) {                                    \
    } else

// A processor made of register values. Leaves not listed return zeros. Installing
// it forgets the remembered mask and cache size, and so does removing it.
struct FakeCpu {
  bool hasCpuid = true;
  std::string vendor = "GenuineIntel";
  uint32_t maxLeaf = 4;
  VecCpuidRegisters leaf1{};
  VecCpuidRegisters leaf2{};
  std::vector<VecCpuidRegisters> leaf4;  // sub-leaves 0, 1, ...
  uint32_t maxExtendedLeaf = 0x80000001u;
  VecCpuidRegisters extLeaf1{};
  uint64_t xcr0 = 0;
  mutable int cpuidCalls = 0;
  mutable int xgetbvCalls = 0;

  // Leaf-1 ECX/EDX helpers.
  FakeCpu& Ecx(int bit) {
    leaf1.ecx |= 1u << bit;
    return *this;
  }
  FakeCpu& Edx(int bit) {
    leaf1.edx |= 1u << bit;
    return *this;
  }
  // SSE, SSE2 and the given leaf-1 ECX bits.
  static FakeCpu WithSse2();
  // Leaf 2 that names the given descriptor bytes (at most 15, in EBX.. first).
  FakeCpu& Leaf2(std::initializer_list<uint8_t> descriptors);
};

class ScopedFakeCpu {
 public:
  // The processor must outlive the scope (it counts the calls made to it).
  explicit ScopedFakeCpu(const FakeCpu& cpu);
  explicit ScopedFakeCpu(FakeCpu&&) = delete;
  ~ScopedFakeCpu();
  ScopedFakeCpu(const ScopedFakeCpu&) = delete;
  ScopedFakeCpu& operator=(const ScopedFakeCpu&) = delete;

 private:
  const FakeCpu* previousFake_;
};

// A buffer whose usable area starts at a chosen offset from a 64-byte boundary, with
// guard bytes before and after it; Intact() tells whether the guards still hold.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;
  GuardedBuffer(size_t size, size_t misalignment);
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  bool Intact() const;
  // Fills the usable area with bytes of a simple pseudo-random sequence.
  void FillRandom(uint32_t seed);
  void Fill(uint8_t byte) { std::memset(data_, byte, size_); }

 private:
  std::vector<uint8_t> storage_;
  uint8_t* data_;
  size_t size_;
};

// Bytes of a simple pseudo-random sequence.
void VecFillRandom(void* dst, size_t len, uint32_t seed);
