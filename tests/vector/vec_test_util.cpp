/*
 * Supplies what the vector tests share: a scripted processor, the list of variants to run, and
 * buffers that show stray writes. The fake processor is reached through g_fake, which the provider
 * callbacks read without a null check, so a ScopedFakeCpu sets it before installing the provider
 * and puts the outer one back at its end. The host's best variant is measured once and cached, and
 * this has to happen before a fake is in place. EK_VEC_VARIANT is parsed in one function, which
 * serves both the global test environment and the variant list.
 */
#include "tests/vector/vec_test_util.h"

#include <cstdlib>
#include <strings.h>

namespace {

const FakeCpu* g_fake = nullptr;

int32_t FakeHasCpuid() { return g_fake->hasCpuid ? 1 : 0; }

void FakeCpuid(VecCpuidRegisters* r, uint32_t leaf, uint32_t subLeaf) {
  const FakeCpu& c = *g_fake;
  ++c.cpuidCalls;
  *r = {0, 0, 0, 0};
  if (leaf >= 0x80000000u) {
    if (leaf == 0x80000000u) r->eax = c.maxExtendedLeaf;
    if (leaf == 0x80000001u && leaf <= c.maxExtendedLeaf) *r = c.extLeaf1;
    return;
  }
  if (leaf > c.maxLeaf) return;
  switch (leaf) {
    case 0: {
      // Padded with zeros or cut to 12 bytes. The registers take it in the order EBX, EDX, ECX:
      // "Genu", "ineI", "ntel".
      char v[12] = {};
      std::memcpy(v, c.vendor.data(), std::min<size_t>(12, c.vendor.size()));
      r->eax = c.maxLeaf;
      std::memcpy(&r->ebx, v, 4);
      std::memcpy(&r->edx, v + 4, 4);
      std::memcpy(&r->ecx, v + 8, 4);
      break;
    }
    case 1: *r = c.leaf1; break;
    case 2: *r = c.leaf2; break;
    case 4:
      if (subLeaf < c.leaf4.size()) *r = c.leaf4[subLeaf];
      break;
    default: break;
  }
}

uint64_t FakeXgetbv(uint32_t) {
  ++g_fake->xgetbvCalls;
  return g_fake->xcr0;
}

const VecCpuProvider kFakeProvider = {FakeHasCpuid, FakeCpuid, FakeXgetbv};

// Gives -1 when the variable is unset, empty or not understood. Tags match in any letter case; a
// number must fill the whole string, so "3x" is refused.
int ParseForcedVariant() {
  const char* s = std::getenv("EK_VEC_VARIANT");
  if (!s || !*s) return -1;
  for (int i = 0; i < VecVariantCount; ++i)
    if (strcasecmp(s, VecVariantTag(i)) == 0) return i;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (end && *end == 0 && v >= 0 && v < VecVariantCount) return int(v);
  return -1;
}

// Applies EK_VEC_VARIANT to the stubs for the whole run.
class ForcedVariantEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const int forced = ParseForcedVariant();
    if (forced >= 0 && forced <= VecHostVariant()) VecDispatchIndex = forced;
  }
};
// Registered during static initialization, before the tests run; GoogleTest takes ownership, so
// nothing here deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ForcedVariantEnvironment);

}  // namespace

int VecHostVariant() {
  // VecCpuInit overwrites VecDispatchIndex, so the index in force is saved and put back; a variant
  // set by the caller survives the measurement.
  static const int host = [] {
    const int32_t saved = VecDispatchIndex;
    VecCpuInit();
    const int chosen = VecDispatchIndex;
    VecDispatchIndex = saved;
    return chosen;
  }();
  return host;
}

const std::vector<int>& VecTestVariants() {
  static const std::vector<int> variants = [] {
    std::vector<int> v;
    const int forced = ParseForcedVariant();
    // A forced variant above the host's matches no i, so the list is then empty and loops over it
    // run nothing.
    for (int i = 0; i <= VecHostVariant(); ++i)
      if (forced < 0 || forced == i) v.push_back(i);
    return v;
  }();
  return variants;
}

FakeCpu FakeCpu::WithSse2() {
  FakeCpu c;
  c.Edx(23).Edx(25).Edx(26);
  return c;
}

FakeCpu& FakeCpu::Leaf2(std::initializer_list<uint8_t> descriptors) {
  leaf2 = {0x01, 0, 0, 0};  // one execution, no descriptor in EAX
  uint32_t* words[3] = {&leaf2.ebx, &leaf2.ecx, &leaf2.edx};
  int i = 0;
  for (uint8_t d : descriptors) {
    *words[i / 4] |= uint32_t(d) << (8 * (i % 4));
    ++i;
  }
  return *this;
}

ScopedFakeCpu::ScopedFakeCpu(const FakeCpu& cpu) : previousFake_(g_fake) {
  VecHostVariant();  // measured on the real processor
  g_fake = &cpu;
  VecSetCpuProvider(&kFakeProvider);
  // Forgetting comes last, so that the next query asks the fake and does not reuse what was
  // remembered from the processor before it.
  VecCpuForgetState();
}

ScopedFakeCpu::~ScopedFakeCpu() {
  g_fake = previousFake_;
  VecSetCpuProvider(previousFake_ ? &kFakeProvider : nullptr);
  VecCpuForgetState();
}

void VecFillRandom(void* dst, size_t len, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 12345u;
  auto* p = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < len; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = uint8_t(x >> 7);
  }
}

GuardedBuffer::GuardedBuffer(size_t size, size_t misalignment)
    : storage_(size + 2 * kGuard + 128, kGuardByte), size_(size) {
  // Rounding up costs at most 63 bytes, so at least kGuard bytes lie in front, and as many behind
  // for a misalignment of up to 65.
  uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
  base = (base + 63) & ~uintptr_t(63);
  data_ = reinterpret_cast<uint8_t*>(base) + misalignment;
}

bool GuardedBuffer::Intact() const {
  const uint8_t* begin = storage_.data();
  const uint8_t* end = begin + storage_.size();
  for (const uint8_t* p = begin; p < data_; ++p)
    if (*p != kGuardByte) return false;
  for (const uint8_t* p = data_ + size_; p < end; ++p)
    if (*p != kGuardByte) return false;
  return true;
}

void GuardedBuffer::FillRandom(uint32_t seed) { VecFillRandom(data_, size_, seed); }
