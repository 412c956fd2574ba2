// The blend row kernels: every variant this processor runs gives the bytes of
// the scalar rule, for every length from 1 to 67 and every alignment of the
// destination and the source, and writes nothing beyond the row.
#include "raster/ek_blend_rows.h"

#include "core/ek_enum_tables.h"
#include "os/ek_os_gdi.h"
#include "raster/ek_pixel_op.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The lengths run past 64, so a kernel that takes 4, 8 or 16 pixels at a time meets every possible
// remainder, and lengths too short for one such group are tried too.
constexpr int32_t kMaxLength = 67;
constexpr int32_t kPad = 4;  // pixels before and after, for alignments and guards

struct Variant {
  const char* name;
  // Position in each of the three row tables. The numbers have a gap, 4 following 1, so a loop
  // counter can't replace them.
  int32_t index;
  bool runs;
};

std::vector<Variant> Variants() {
  return {{"Gen", 0, true},
          {"Sse2", 1, __builtin_cpu_supports("sse2") != 0},
          {"Sse41", 4, __builtin_cpu_supports("sse4.1") != 0}};
}

std::vector<uint32_t> Noise(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> v(n);
  for (auto& x : v) x = rng();
  // Extreme channels and alphas, where the roundings part.
  for (size_t i = 0; i < n; i += 5) v[i] = (i & 8) != 0 ? 0xFFFFFFFFu : 0x00FF00FFu;
  // Index 10 holds 0xFFFFFFFF after the step before and becomes 0x00FFFFFF here, full colour under
  // alpha 0.
  for (size_t i = 3; i < n; i += 7) v[i] &= 0x00FFFFFFu;
  return v;
}

// Runs kernel and reference over every length and alignment of one row.
template <class Kernel, class Reference>
void Compare(const std::string& what, Kernel kernel, Reference reference) {
  std::mt19937 rng(12345);
  for (int32_t length = 1; length <= kMaxLength; ++length)
    for (int32_t dstAt = 0; dstAt < 4; ++dstAt)
      for (int32_t srcAt = 0; srcAt < 4; ++srcAt) {
        // That is 75 pixels. The furthest row starts at 4 + 3 = 7 and ends before 74, so at least
        // one guard pixel remains behind it and four in front.
        const size_t n = kMaxLength + 2 * kPad;
        const std::vector<uint32_t> source = Noise(rng, n);
        std::vector<uint32_t> got = Noise(rng, n);
        // Both runs need the same start, because a blend reads its destination. Equal padding also
        // lets the comparison of whole vectors catch a write outside the row.
        std::vector<uint32_t> want = got;
        kernel(got.data() + kPad + dstAt, source.data() + kPad + srcAt, length);
        reference(want.data() + kPad + dstAt, source.data() + kPad + srcAt, length);
        ASSERT_EQ(got, want) << what << " length " << length << " alignment " << dstAt << "/" << srcAt;
      }
}

EkColor* Pixels(uint32_t* p) { return reinterpret_cast<EkColor*>(p); }
const EkColor* Pixels(const uint32_t* p) { return reinterpret_cast<const EkColor*>(p); }

TEST(BlendRows, EveryVariantGivesTheScalarBytes) {
  for (const Variant& v : Variants()) {
    // A kernel whose instructions the processor lacks can't be called at all, so its variant is
    // passed over and doesn't count as a failure.
    if (!v.runs) continue;
    for (int32_t weight : {0, 1, 127, 128, 200, 254, 255}) {
      const std::string tag = std::string(v.name) + " weight " + std::to_string(weight);
      const EkColor colour{0xC8, 0x01, 0xFF, 0x37};
      Compare(
          "fill " + tag,
          [&](uint32_t* d, const uint32_t*, int32_t n) {
            ekraster::BlendFillRowTable[v.index](Pixels(d), n, colour, weight);
          },
          [&](uint32_t* d, const uint32_t*, int32_t n) {
            for (int32_t i = 0; i < n; ++i) ekraster::Step<EkColorOp::Alphablend>(Pixels(d)[i], colour, weight);
          });
      Compare(
          "copy " + tag,
          [&](uint32_t* d, const uint32_t* s, int32_t n) {
            ekraster::BlendCopyRowTable[v.index](Pixels(d), Pixels(s), n, weight);
          },
          [&](uint32_t* d, const uint32_t* s, int32_t n) {
            // The pixel's own alpha scales the weight first: with weight 200, alpha 127 gives (200
            // * 128) >> 8 = 100 and alpha 0 gives 0.
            for (int32_t i = 0; i < n; ++i)
              ekraster::Step<EkColorOp::Alphablend>(Pixels(d)[i], Pixels(s)[i], (weight * (Pixels(s)[i].a + 1)) >> 8);
          });
      Compare(
          "system " + tag,
          [&](uint32_t* d, const uint32_t* s, int32_t n) {
            ekraster::SystemBlendRowTable[v.index](d, s, n, static_cast<uint32_t>(weight));
          },
          [&](uint32_t* d, const uint32_t* s, int32_t n) {
            ekos::AlphaBlendRowScalar(d, s, n, static_cast<uint32_t>(weight));
          });
    }
  }
}

}  // namespace
