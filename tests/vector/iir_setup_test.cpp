// IIR states: release, sizes and layouts, taps and the tables derived from them.
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "tests/vector/iir_test_util.h"

namespace {

using namespace iirtest;

// ---- scalar models of the tables ----------------------------------------------

// M_0 ... M_{N+2} from the stored a[1..N] (a[0] unused).
template <class T>
std::vector<T> ModelFeedback(const T* a, int n, T d) {
  // Taps past the order count as zero. The loop below asks for up to c(k + 4), so with n = 2 and k
  // = 1 it reaches c(5), and this check keeps the read inside a[1..n].
  const auto c = [&](int t) { return t <= n ? -a[t] : T(0); };
  // Four values for each of n + 3 vectors: one per past output, then the three tail vectors copied
  // in below.
  std::vector<T> m(4 * (n + 3));
  for (int k = 0; k < n; ++k) {
    T* v = &m[4 * k];
    // Vector k holds what the past output y[m-1-k] adds to y[m] ... y[m+3], each later value
    // feeding on the earlier ones. With a = (-0.5, 0.25), c(1) = 0.5 and c(2) = -0.25, so k = 0
    // gives 0.5, then 0.25 - 0.25 = 0, then -0.125, then -0.0625.
    v[0] = c(k + 1);
    v[1] = c(1) * v[0] + c(k + 2);
    // The grouping of the sums is part of the model. Float addition is not associative, so adding
    // the same terms in another order could change the last bit and fail the comparison with the
    // table.
    v[2] = (c(1) * v[1] + c(2) * v[0]) + c(k + 3);
    v[3] = ((c(1) * v[2] + c(2) * v[1]) + c(3) * v[0]) + c(k + 4);
  }
  const T h1 = m[0], h2 = m[1], h3 = m[2];
  // Vector 0 is also the response to a unit step in one output, so shifting it by one place per
  // vector gives the effect of lanes 0, 1 and 2 on the lanes after them. d stands where a lane
  // meets itself: callers pass 0 for group A floats and 1 otherwise. Lane 3 has no later lane to
  // feed and gets no vector.
  const T tail[12] = {d, h1, h2, h3, 0, d, h1, h2, 0, 0, d, h1};
  std::memcpy(&m[4 * n], tail, sizeof tail);
  return m;
}

// The section matrix by the unrolled recursion P[i] = (c1 P[i-1] + c2 P[i-2]) + D[i].
std::vector<float> ModelSectionMatrix(const float* t) {
  // t is one stored section, b0 b1 b2 a1 a2 with a0 already divided out. The feedback taps are
  // negated so that the recursion only adds.
  const float c1 = -t[3], c2 = -t[4];
  std::vector<float> out;
  // Each pass yields one column of four outputs for a single unit input. Columns 0 and 1 stand for
  // x[m-2] and x[m-1], 2 to 5 for x[m] to x[m+3], 6 and 7 for y[m-2] and y[m-1].
  for (int v = 0; v < 8; ++v) {
    // p[0] and p[1] are the two outputs before the block, so only columns 6 and 7 start with a one
    // there.
    float p[6] = {v == 6 ? 1.0f : 0.0f, v == 7 ? 1.0f : 0.0f};
    for (int i = 0; i < 4; ++i) {
      // j is how many samples output i lies after the unit input, which sits at position v - 2.
      // Column 0 therefore starts with j = 2 and sees only b2, and column 5 sees b0 in its last
      // output alone.
      const int j = i - (v - 2);
      const float d = v < 6 && j >= 0 && j <= 2 ? t[j] : 0.0f;
      // For b = (1, 2, 1), c1 = 0.5 and c2 = -0.25, column 2 runs 1, then 0.5 + 2 = 2.5, then 1.25
      // - 0.25 + 1 = 2, then 1 - 0.625 = 0.375.
      p[i + 2] = (c1 * p[i + 1] + c2 * p[i]) + d;
      out.push_back(p[i + 2]);
    }
  }
  return out;
}

// Stored taps of biquad sections: the caller's values times 1/a0.
template <class T>
std::vector<T> ModelStoredSections(const std::vector<T>& raw) {
  std::vector<T> out;
  for (size_t s = 0; s < raw.size() / 6; ++s) {
    const T* t = &raw[6 * s];
    // The model multiplies by the reciprocal instead of dividing each tap, because the two can
    // round differently and the tables are compared by their bits.
    const T r = T(1) / t[3];
    // Index 3 is a0, which is dropped, so six raw values become five stored ones.
    for (int k : {0, 1, 2, 4, 5}) out.push_back(t[3] == T(1) ? t[k] : t[k] * r);
  }
  return out;
}

// Spreads each value over a whole vector: (1, 2) with times = 4 becomes 1 1 1 1 2 2 2 2.
template <class T>
std::vector<T> Repeat(const T* values, int count, int times) {
  std::vector<T> out;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < times; ++k) out.push_back(values[i]);
  return out;
}

// Checks one table inside the state, found by its byte offset from the start of the state. Only
// want.size() elements are compared, so whatever follows the table is not covered. The message
// names the first element that differs.
template <class T>
::testing::AssertionResult RegionIs(IirState* s, uint32_t offset, const std::vector<T>& want, const char* what) {
  // Offset 0 would be the header itself, so it can only mean that the table was never placed.
  if (offset == 0) return ::testing::AssertionFailure() << what << " not set";
  if (offset % 16) return ::testing::AssertionFailure() << what << " at " << offset << " is not 16-byte aligned";
  const T* got = s->At<T>(offset);
  for (size_t i = 0; i < want.size(); ++i)
    if (!SameBits(&got[i], &want[i], sizeof(T)))
      return ::testing::AssertionFailure() << what << "[" << i << "] is " << got[i] << ", expected " << want[i];
  return ::testing::AssertionSuccess();
}

// Every table of a float biquad state against the models.
void ExpectBiquad32fTables(int v, IirState* s, const std::vector<float>& raw, bool df1) {
  const int sections = int(raw.size() / 6);
  const auto stored = ModelStoredSections(raw);
  EXPECT_TRUE(RegionIs(s, s->taps, stored, "taps"));
  // For the generic variant only the stored taps are checked; the vector tables are expected from
  // the other variants.
  if (v == VecVariantGen) return;
  std::vector<float> matrices, fwd, fb, sv;
  for (int k = 0; k < sections; ++k) {
    const float* t = &stored[5 * k];
    const auto m = ModelSectionMatrix(t);
    matrices.insert(matrices.end(), m.begin(), m.end());
    const auto f = Repeat(t, 3, 4);
    fwd.insert(fwd.end(), f.begin(), f.end());
    // t + 2 shifts the base so that a[1] and a[2] land on the stored a1 and a2. Slot a[0] then
    // holds b2, which the model never reads. The result is five vectors, or 80 bytes, per section.
    const auto b = ModelFeedback(t + 2, 2, GroupA(v) ? 0.0f : 1.0f);
    fb.insert(fb.end(), b.begin(), b.end());
    const float row[8] = {t[0], t[1], t[2], 0, -t[3], -t[4], 0, 0};
    sv.insert(sv.end(), row, row + 8);
  }
  // Section matrices are expected in a direct-form-I state of each vector variant, but in an
  // ordinary biquad state only for group A. They lie at the start of workBuffer, 128 bytes per
  // section.
  if (df1 || GroupA(v)) {
    EXPECT_TRUE(RegionIs(s, s->workBuffer, matrices, "section matrices"));
  }
  if (df1) return;
  EXPECT_TRUE(RegionIs(s, s->forwardVectors, fwd, "forwardVectors"));
  EXPECT_TRUE(RegionIs(s, s->feedbackMatrix, fb, "feedbackMatrix"));
  EXPECT_TRUE(RegionIs(s, s->sampleVectors, sv, "sampleVectors"));
}

// The double tables differ from the float ones in three ways: the forward taps are repeated twice
// instead of four times, the feedback diagonal is 1 in each vector variant, and no section
// matrices are expected.
void ExpectBiquad64fTables(int v, IirState* s, const std::vector<double>& raw) {
  const int sections = int(raw.size() / 6);
  std::vector<double> stored;
  for (int k = 0; k < sections; ++k) {
    const double* t = &raw[6 * k];
    const double r = 1.0 / t[3];
    for (int i : {0, 1, 2, 4, 5}) stored.push_back(t[i] * r);
  }
  EXPECT_TRUE(RegionIs(s, s->taps, stored, "taps"));
  if (v == VecVariantGen) return;
  std::vector<double> fwd, fb, sv;
  for (int k = 0; k < sections; ++k) {
    const double* t = &stored[5 * k];
    const auto f = Repeat(t, 3, 2);
    fwd.insert(fwd.end(), f.begin(), f.end());
    const auto b = ModelFeedback(t + 2, 2, 1.0);
    fb.insert(fb.end(), b.begin(), b.end());
    // Three pairs per section, with b0 filling the whole first pair and the feedback taps stored
    // negated.
    const double row[6] = {t[0], t[0], t[1], t[2], -t[3], -t[4]};
    sv.insert(sv.end(), row, row + 6);
  }
  EXPECT_TRUE(RegionIs(s, s->forwardVectors, fwd, "forwardVectors"));
  EXPECT_TRUE(RegionIs(s, s->feedbackMatrix, fb, "feedbackMatrix"));
  EXPECT_TRUE(RegionIs(s, s->sampleVectors, sv, "sampleVectors"));
}

// Direct form: stored taps, tap vectors and (order >= 1) the look-ahead vectors.
template <class T>
void ExpectDirectTables(int v, IirState* s, const std::vector<T>& raw, int lanes, T d) {
  // The order comes from the state, so raw must hold 2n + 2 values laid out as b0..bn, a0..an.
  // That puts a0 at index n + 1, and 2n + 1 values remain once it is divided out.
  const int n = s->order;
  const T r = T(1) / raw[n + 1];
  std::vector<T> stored;
  for (int k = 0; k <= n; ++k) stored.push_back(raw[k] * r);
  for (int k = 1; k <= n; ++k) stored.push_back(raw[n + 1 + k] * r);
  EXPECT_TRUE(RegionIs(s, s->taps, stored, "taps"));
  if (v == VecVariantGen) return;
  EXPECT_TRUE(RegionIs(s, s->forwardVectors, Repeat(stored.data(), n + 1, lanes), "forwardVectors"));
  if (n >= 1) {
    // stored + n points at bn, which takes the unused a[0] place, so a[k] is read from stored[n +
    // k].
    EXPECT_TRUE(RegionIs(s, s->feedbackMatrix, ModelFeedback(stored.data() + n, n, d), "feedbackMatrix"));
  }
}

const float kExample[6] = {1, 2, 1, 2, -1, 0.5f};  // b = (1, 2, 1), a = (1, -0.5, 0.25) after a0

// ---- release ------------------------------------------------------------------

TEST(IirFreeTest, EachFreeTakesItsOwnIdsAndLeavesUnownedStatesAlone) {
  // The three tables and the three lists in accepts run in parallel, f selecting the same kind of
  // state in both.
  const IirFreeFn* tables[] = {IirFree32fTable, IirFree64fTable, IirFreeOtherTable};
  const std::vector<uint32_t> accepts[] = {{IirIdDirect32f, IirIdBiquad32f, IirIdDf1Biquad32f},
                                           {IirIdDirect64f, IirIdBiquad64f},
                                           {IirIdOther13, IirIdOther14}};
  // The last two ids belong to no kind of state, so each free function has to refuse them.
  const uint32_t ids[] = {IirIdDirect32f, IirIdBiquad32f, IirIdDf1Biquad32f,
                          IirIdDirect64f, IirIdBiquad64f, IirIdOther13,
                          IirIdOther14,   0x49493030,     0};
  AllocatorSpy spy;
  for (int v = 0; v < VecVariantCount; ++v)
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(tables[f][v](nullptr), VecErrNullPointer);
      for (uint32_t id : ids) {
        alignas(32) unsigned char block[96];
        // The fill pattern makes a stray write visible: with owned = 0 the call may return a
        // status but must not change a byte, not even the id it has just accepted.
        std::memset(block, 0x5C, sizeof block);
        IirState* s = reinterpret_cast<IirState*>(block);
        s->id = id, s->owned = 0;
        unsigned char before[96];
        std::memcpy(before, block, sizeof block);
        const bool ok = std::find(accepts[f].begin(), accepts[f].end(), id) != accepts[f].end();
        EXPECT_EQ(tables[f][v](s), ok ? VecOk : VecErrWrongObject) << "free " << f << " id " << std::hex << id;
        EXPECT_EQ(std::memcmp(before, block, sizeof block), 0);
      }
    }
  EXPECT_TRUE(spy.releases.empty());
  // The id is a 32-bit number, so on little-endian x86 its low byte comes first in memory:
  // 0x49493031 is stored as 31 30 49 49.
  const unsigned char ii01[4] = {0x31, 0x30, 0x49, 0x49};
  EXPECT_EQ(std::memcmp(&IirIdDirect32f, ii01, 4), 0);
  // Slots 1 and 5 hold the same function, since freeing a state needs no separate version for the
  // later variants.
  EXPECT_EQ(IirFree32fTable[1], IirFree32f_Sse2);
  EXPECT_EQ(IirFree32fTable[5], IirFree32f_Sse2);
  EXPECT_EQ(IirFreeOtherTable[0], IirFreeOther_Gen);
}

TEST(IirFreeTest, OwnedStateIsReleasedOnceAndRefusedAfterwards) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    AllocatorSpy spy(false, true);  // released blocks stay readable
    IirState* s = nullptr;
    // The temporary vector lives until the end of the full expression, so its data stays valid for
    // the whole call.
    ASSERT_EQ(IirInitBiquad64f(&s, std::vector<double>{1, 0, 0, 1, 0, 0}.data(), 1, nullptr), VecOk);
    // Free functions of the wrong kind must refuse the state before touching it; otherwise the
    // matching free below would not find it intact.
    EXPECT_EQ(IirFree32f(s), VecErrWrongObject);
    EXPECT_EQ(IirFreeOther(s), VecErrWrongObject);
    EXPECT_TRUE(spy.releases.empty());
    EXPECT_EQ(IirFree64f(s), VecOk);
    ASSERT_EQ(spy.releases.size(), 1u);
    // Clearing the id is what makes a second free fail: the call finds no id it accepts and
    // returns before reaching the allocator. Reading s here works only because the spy keeps the
    // block.
    EXPECT_EQ(s->id, 0u);
    EXPECT_EQ(IirFree64f(s), VecErrWrongObject);
    EXPECT_EQ(spy.releases.size(), 1u);
  }
}

// ---- sizes and layout ---------------------------------------------------------

TEST(IirInitTest, RequestedSizesAndRegions) {
  // Expected request sizes in bytes for one and three sections. For one generic float section the
  // parts are 48 for the header, 32 for 20 bytes of taps rounded up, 16 for the delay values and
  // 32 more, which makes 128. For doubles the same sum is 48 + 48 + 16 = 112, with nothing added.
  struct Case {
    int sections;
    int64_t groupA, groupB, gen, dSimd, dGen;
  } cases[] = {{1, 4576, 4424, 128, 16752, 112}, {3, 5200, 4792, 176, 17376, 224}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const Case& c : cases) {
      const int S = c.sections;
      std::vector<float> taps;
      std::vector<double> taps64;
      for (int k = 0; k < S; ++k)
        taps.insert(taps.end(), kExample, kExample + 6), taps64.insert(taps64.end(), kExample, kExample + 6);
      AllocatorSpy spy;
      IirState* s = nullptr;
      ASSERT_EQ(IirInitBiquad32f(&s, taps.data(), S, nullptr), VecOk);
      ASSERT_EQ(spy.requests.size(), 1u);
      EXPECT_EQ(spy.requests[0], v == 0 ? c.gen : GroupA(v) ? c.groupA : c.groupB);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 32, 0u);
      const unsigned char idBytes[4] = {0x32, 0x30, 0x49, 0x49};
      EXPECT_EQ(std::memcmp(s, idBytes, 4), 0);
      EXPECT_EQ(s->taps, 48u);
      // Five floats per section, rounded up to 16 bytes: one section needs 20 and takes 32, so the
      // delay line starts at 80.
      EXPECT_EQ(s->delayLine, 48 + R16(20 * S));
      EXPECT_EQ(s->order, 2 * S);
      EXPECT_EQ(s->sections, S);
      EXPECT_EQ(s->owned, 1);
      if (v != 0) {
        for (uint32_t off : {s->forwardVectors, s->feedbackMatrix, s->sampleVectors, s->workBuffer}) {
          EXPECT_EQ(off % 16, 0u);
          EXPECT_GT(off, s->delayLine);
        }
        // Group A keeps four floats of section scratch after the delay values.
        EXPECT_EQ(s->forwardVectors, s->delayLine + R16(8 * S) + (GroupA(v) ? 16 : 0));
        EXPECT_EQ(s->feedbackMatrix, s->forwardVectors + 48 * S);
        EXPECT_EQ(s->sampleVectors, s->feedbackMatrix + 80 * S);
        EXPECT_EQ(s->workBuffer, s->sampleVectors + 32 * S);
        // End of the last region. One group A section has workBuffer at 272, so the end is 272 +
        // 128 + 4144 = 4544 of the 4576 bytes requested. In the other vector variants it is 256 +
        // 4096 + 40 = 4392 of 4424.
        const int64_t end = GroupA(v) ? s->workBuffer + 128 * S + 4144 : s->workBuffer + 4096 + 40;
        EXPECT_LE(end, GroupA(v) ? c.groupA : c.groupB);
      }
      EXPECT_EQ(IirFree32f(s), VecOk);

      ASSERT_EQ(IirInitBiquad64f(&s, taps64.data(), S, nullptr), VecOk);
      ASSERT_EQ(spy.requests.size(), 2u);
      EXPECT_EQ(spy.requests[1], v == 0 ? c.dGen : c.dSimd);
      EXPECT_EQ(s->id, IirIdBiquad64f);
      EXPECT_EQ(s->taps, 48u);
      EXPECT_EQ(s->delayLine, 48 + R16(40 * S));
      if (v != 0) {
        // Two doubles per section already fill 16 bytes, so this step needs no rounding.
        EXPECT_EQ(s->forwardVectors, s->delayLine + 16 * S);
        EXPECT_EQ(s->feedbackMatrix, s->forwardVectors + 48 * S);
        // 208 is 48 bytes of forward vectors plus 160 of feedback vectors, five vectors of four
        // doubles each.
        EXPECT_EQ(s->sampleVectors, s->forwardVectors + 208 * S);
        EXPECT_EQ(s->workBuffer, s->forwardVectors + 256 * S);
        EXPECT_EQ(s->workBuffer2, s->workBuffer + 8192);
        // The second work buffer ends exactly where the request ends, so a region that grows
        // without a matching change to the size function would run past the block.
        EXPECT_EQ(int64_t(s->workBuffer2) + 8192, c.dSimd);
      }
      EXPECT_EQ(IirFree64f(s), VecOk);
      EXPECT_EQ(spy.releases.size(), 2u);
    }
  }
}

// ---- initialisation and taps ----------------------------------------------------

TEST(IirInitTest, ExampleCascadeHeaderTapsAndDelayLine) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    IirState* s = nullptr;
    ASSERT_EQ(IirInitBiquad32f(&s, kExample, 1, nullptr), VecOk);
    EXPECT_EQ(s->id, 0x49493032u);
    EXPECT_EQ(s->order, 2);
    EXPECT_EQ(s->sections, 1);
    EXPECT_EQ(s->owned, 1);
    EXPECT_TRUE(RegionIs(s, s->taps, std::vector<float>{0.5f, 1, 0.5f, -0.5f, 0.25f}, "taps"));
    EXPECT_TRUE(RegionIs(s, s->delayLine, std::vector<float>{0, 0}, "delay"));
    // Retuning keeps the delay line.
    s->At<float>(s->delayLine)[0] = 0.75f, s->At<float>(s->delayLine)[1] = -2.0f;
    // Here a0 = 4, so the stored taps become 1, 0, 0.25, 0.5, 0.25. They differ from the first
    // set, which shows that the retune took effect while the delay values stayed.
    const float other[6] = {4, 0, 1, 4, 2, 1};
    EXPECT_EQ(IirSetTaps32f(other, s), VecOk);
    EXPECT_TRUE(RegionIs(s, s->delayLine, std::vector<float>{0.75f, -2.0f}, "delay"));
    ExpectBiquad32fTables(v, s, {other, other + 6}, false);
    EXPECT_EQ(IirFree32f(s), VecOk);

    // Two delay values per section, copied in as given. Without a delay pointer the line starts at
    // zero instead.
    const float delay[4] = {0.25f, -0.5f, 3.0f, -7.0f};
    const float two[12] = {1, 2, 1, 2, -1, 0.5f, 1, 0, 0, 1, 0, 0};
    ASSERT_EQ(IirInitBiquad32f(&s, two, 2, delay), VecOk);
    EXPECT_TRUE(RegionIs(s, s->delayLine, std::vector<float>(delay, delay + 4), "delay"));
    EXPECT_EQ(IirFree32f(s), VecOk);

    const double delay64[2] = {0.125, -3.5};
    const double taps64[6] = {1, 2, 1, 2, -1, 0.5};
    ASSERT_EQ(IirInitBiquad64f(&s, taps64, 1, delay64), VecOk);
    EXPECT_TRUE(RegionIs(s, s->delayLine, std::vector<double>(delay64, delay64 + 2), "delay"));
    EXPECT_EQ(IirSetTaps64f(taps64, s), VecOk);
    EXPECT_TRUE(RegionIs(s, s->delayLine, std::vector<double>(delay64, delay64 + 2), "delay"));
    EXPECT_EQ(IirFree64f(s), VecOk);
    ASSERT_EQ(IirInitBiquad64f(&s, taps64, 1, nullptr), VecOk);
    EXPECT_TRUE(RegionIs(s, s->delayLine, std::vector<double>{0, 0}, "delay"));
    EXPECT_EQ(IirFree64f(s), VecOk);
  }
}

// Checks the matrices against literal values worked out by hand, so that a mistake shared by the
// model and the tables cannot pass. All the numbers are exact in binary, and a0 = 1 leaves the
// taps unscaled.
TEST(IirTablesTest, SectionMatrixOfTheExampleSection) {
  const float b[6] = {1, 2, 1, 1, -0.5f, 0.25f};
  const std::vector<float> xm = {1, 2.5f, 2.0f, 0.375f}, xm2 = {1, 0.5f, 0, -0.125f},
                           ym1 = {0.5f, 0, -0.125f, -0.0625f};
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    IirState* s = nullptr;
    ASSERT_EQ(IirInitBiquad32f(&s, b, 1, nullptr), VecOk);
    Made d = MakeDf1Biquad32f(v, 1, b);
    for (IirState* state : {s, d.state}) {
      // An ordinary biquad state has section matrices only in group A, while the direct-form-I
      // state has them in each vector variant reached here.
      if (state == s && !GroupA(v)) continue;
      EXPECT_TRUE(RegionIs(state, state->workBuffer, xm2, "x[m-2]"));
      // Vectors are 16 bytes apart, so column 2 of the matrix is x[m] and column 7 is y[m-1].
      EXPECT_TRUE(RegionIs(state, state->workBuffer + 2 * 16, xm, "x[m]"));
      EXPECT_TRUE(RegionIs(state, state->workBuffer + 7 * 16, ym1, "y[m-1]"));
    }
    EXPECT_EQ(IirFree32f(s), VecOk);
    EXPECT_EQ(IirFree32f(d.state), VecOk);
  }
}

TEST(IirTablesTest, RandomTapsGiveTheModelsTablesBitForBit) {
  std::mt19937 rng(58);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int S = 1; S <= 5; ++S) {
      auto raw = RandomBiquadTaps<float>(rng, S);
      // The last section takes the a0 == 1 path of the model while the sections before it keep
      // their random divisor.
      raw[6 * (S - 1) + 3] = 1.0f;  // one section with a0 = 1 exactly
      IirState* s = nullptr;
      ASSERT_EQ(IirInitBiquad32f(&s, raw.data(), S, nullptr), VecOk);
      ExpectBiquad32fTables(v, s, raw, false);
      // A retune must rebuild every derived table along with the taps. A table left over from the
      // first set would differ from the model here.
      const auto retune = RandomBiquadTaps<float>(rng, S);
      ASSERT_EQ(IirSetTaps32f(retune.data(), s), VecOk);
      ExpectBiquad32fTables(v, s, retune, false);
      EXPECT_EQ(IirFree32f(s), VecOk);

      Made d = MakeDf1Biquad32f(v, S, raw.data());
      ExpectBiquad32fTables(v, d.state, raw, true);
      EXPECT_TRUE(GuardsIntact(d.state, d.size));
      EXPECT_EQ(IirFree32f(d.state), VecOk);

      const auto raw64 = RandomBiquadTaps<double>(rng, S);
      ASSERT_EQ(IirInitBiquad64f(&s, raw64.data(), S, nullptr), VecOk);
      ExpectBiquad64fTables(v, s, raw64);
      EXPECT_EQ(IirFree64f(s), VecOk);
    }
    // Orders 0 to 9 cover the cases where the look-ahead reaches past the last tap (n < 4) as well
    // as longer ones.
    for (int n = 0; n <= 9; ++n) {
      const auto raw = RandomDirectTaps<float>(rng, n, n, 1.5f);
      Made d = MakeDirect32f(v, n, raw.data());
      ExpectDirectTables<float>(v, d.state, raw, 4, GroupA(v) ? 0.0f : 1.0f);
      EXPECT_TRUE(GuardsIntact(d.state, d.size));
      if (n == 0) {  // one tap vector and no feedback vectors
        // With n = 0 the feedback area would hold just the three tail vectors, 48 bytes of floats.
        // It must stay all zero, so not even the diagonal d may be written.
        const unsigned char* fb = d.state->At<unsigned char>(d.state->feedbackMatrix);
        EXPECT_TRUE(std::all_of(fb, fb + 48, [](unsigned char c) { return c == 0; }));
      }
      EXPECT_EQ(IirFree32f(d.state), VecOk);

      const auto raw64 = RandomDirectTaps<double>(rng, n, n, 0.75);
      Made d64 = MakeDirect64f(v, n, raw64.data());
      ExpectDirectTables<double>(v, d64.state, raw64, 2, 1.0);
      if (n == 0) {
        const unsigned char* fb = d64.state->At<unsigned char>(d64.state->feedbackMatrix);
        // Three vectors of four doubles, hence 96 bytes.
        EXPECT_TRUE(std::all_of(fb, fb + 96, [](unsigned char c) { return c == 0; }));
      }
      EXPECT_TRUE(GuardsIntact(d64.state, d64.size));
      EXPECT_EQ(IirFree64f(d64.state), VecOk);
    }
  }
}

// ---- statuses -------------------------------------------------------------------

TEST(IirStatusTest, ArgumentsAndZeroDivisors) {
  // A recognisable non-null pointer that must never be followed. It shows whether a failed init
  // wrote to *stateOut.
  IirState* const kUnset = reinterpret_cast<IirState*>(uintptr_t(0x1234560));
  EK_VEC_FOR_EACH_VARIANT(v) {
    AllocatorSpy spy;
    IirState* s = kUnset;
    const double ex64[6] = {1, 2, 1, 2, -1, 0.5};
    EXPECT_EQ(IirInitBiquad32f(nullptr, kExample, 1, nullptr), VecErrNullPointer);
    EXPECT_EQ(IirInitBiquad32f(&s, nullptr, 1, nullptr), VecErrNullPointer);
    EXPECT_EQ(IirInitBiquad64f(nullptr, ex64, 1, nullptr), VecErrNullPointer);
    EXPECT_EQ(IirInitBiquad64f(&s, nullptr, 1, nullptr), VecErrNullPointer);
    for (int sections : {0, -1, INT_MIN}) {
      EXPECT_EQ(IirInitBiquad32f(&s, kExample, sections, nullptr), VecErrSectionCount);
      EXPECT_EQ(IirInitBiquad64f(&s, ex64, sections, nullptr), VecErrSectionCount);
    }
    // s still holds the made-up address, so the null check on the taps has to come before any read
    // of the state.
    EXPECT_EQ(IirSetTaps32f(nullptr, s), VecErrNullPointer);
    EXPECT_EQ(IirSetTaps32f(kExample, nullptr), VecErrNullPointer);
    EXPECT_EQ(IirSetTaps64f(nullptr, s), VecErrNullPointer);
    EXPECT_EQ(IirSetTaps64f(ex64, nullptr), VecErrNullPointer);
    EXPECT_TRUE(spy.requests.empty());

    // A zero a0 or b0 in the first or the last of three sections: -10, the block
    // released, *stateOut as the caller left it. The generic direct-form-I cascade
    // alone accepts a zero b0.
    for (int bad = 0; bad < 2; ++bad)
      for (int section : {0, 2}) {
        std::vector<float> t;
        for (int k = 0; k < 3; ++k) t.insert(t.end(), kExample, kExample + 6);
        // Index 3 of a section is a0 and index 0 is b0. The last section matters because the
        // sections before it are already valid when the zero is met.
        t[6 * section + (bad ? 3 : 0)] = 0.0f;
        const std::vector<double> t64(t.begin(), t.end());
        EXPECT_EQ(IirInitBiquad32f(&s, t.data(), 3, nullptr), VecErrZeroDivisor);
        EXPECT_EQ(IirInitBiquad64f(&s, t64.data(), 3, nullptr), VecErrZeroDivisor);
        EXPECT_EQ(s, kUnset);
        std::vector<float> good;
        for (int k = 0; k < 3; ++k) good.insert(good.end(), kExample, kExample + 6);
        Made d = MakeDf1Biquad32f(v, 3, good.data());
        const int32_t want = bad == 0 && v == VecVariantGen ? VecOk : VecErrZeroDivisor;
        EXPECT_EQ(IirSetTaps32f(t.data(), d.state), want) << "bad " << bad << " section " << section;
        IirFree32f(d.state);
      }
    // As many releases as requests: an init that fails on its taps must give back the block it had
    // already obtained.
    EXPECT_EQ(spy.requests.size(), spy.releases.size());

    // A direct form accepts a zero b0 and refuses a zero a0.
    const float direct[4] = {0, 1, 2, 0.5f};
    Made d = MakeDirect32f(v, 1, direct);
    const float noA0[4] = {1, 1, 0, 0.5f};
    EXPECT_EQ(IirSetTaps32f(noA0, d.state), VecErrZeroDivisor);
    // The stored b0 is still 0 / 2 = 0 from the first taps, so the refused set, whose b0 is 1, has
    // not been written in part.
    EXPECT_EQ(d.state->At<float>(d.state->taps)[0], 0.0f);
    IirFree32f(d.state);
    const double direct64[4] = {0, 1, 2, 0.5};
    Made d64 = MakeDirect64f(v, 1, direct64);
    EXPECT_EQ(IirSetTaps64f(direct64, d64.state), VecOk);
    // Float and double states are told apart by their id, so setting taps of the wrong width is
    // refused before any value is converted.
    EXPECT_EQ(IirSetTaps32f(kExample, d64.state), VecErrWrongObject);
    IirFree64f(d64.state);
    IirState* b = nullptr;
    ASSERT_EQ(IirInitBiquad32f(&b, kExample, 1, nullptr), VecOk);
    EXPECT_EQ(IirSetTaps64f(ex64, b), VecErrWrongObject);
    IirFree32f(b);
  }
}

TEST(IirStatusTest, AllocationFailureAndOversizedCounts) {
  const float* taps = kExample;  // only the first section is ever read before the size check
  EK_VEC_FOR_EACH_VARIANT(v) {
    AllocatorSpy spy(true);
    IirState* s = nullptr;
    EXPECT_EQ(IirInitBiquad32f(&s, taps, 1, nullptr), VecErrAllocation);
    const double t64[6] = {1, 2, 1, 2, -1, 0.5};
    EXPECT_EQ(IirInitBiquad64f(&s, t64, 1, nullptr), VecErrAllocation);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(spy.requests.size(), 2u);
    // Counts whose size does not fit 32 bits give -9 without asking the heap; the
    // others ask for exactly their size (and the heap here refuses).
    for (int32_t sections : {13591774, INT32_MAX}) {
      // The size functions return 64 bits on purpose. By the layout checked above, group A takes
      // about 316 bytes per section, so 13591774 sections need 4,295,004,832 bytes. Cut to 32
      // bits, that would look like a harmless 37,536.
      const int64_t s32 = v == 0      ? IirBiquadSize32f_Gen(sections)
                          : GroupA(v) ? IirBiquadSize32f_Ssse3(sections)
                                      : IirBiquadSize32f_Sse2(sections);
      const int64_t s64 = v == 0 ? IirBiquadSize64f_Gen(sections) : IirBiquadSize64f_Sse2(sections);
      for (int64_t size : {s32, s64}) {
        spy.requests.clear();
        // The size also selects which init to call. This works because the two never coincide: a
        // generic section, for instance, takes about 28 bytes in floats and 56 in doubles.
        const int32_t st =
            size == s32 ? IirInitBiquad32f(&s, taps, sections, nullptr) : IirInitBiquad64f(&s, t64, sections, nullptr);
        EXPECT_EQ(st, VecErrAllocation);
        // An empty list means that the allocator must not have been asked at all. Of the sizes
        // tried here, only the generic ones for 13591774 sections fit.
        const std::vector<int64_t> asked = size > INT32_MAX ? std::vector<int64_t>{} : std::vector<int64_t>{size};
        EXPECT_EQ(spy.requests, asked) << sections;
      }
    }
    EXPECT_GT(IirBiquadSize32f_Ssse3(13591774), int64_t(INT32_MAX));
    EXPECT_EQ(s, nullptr);
  }
}

TEST(IirStatusTest, RejectedTapsLeaveTheStateByteIdentical) {
  std::mt19937 rng(5810);
  EK_VEC_FOR_EACH_VARIANT(v) {
    const int S = 4;
    const auto good = RandomBiquadTaps<float>(rng, S);
    auto bad = RandomBiquadTaps<float>(rng, S);
    // The three sections before the bad one are valid, so code that converted and stored section
    // by section would already have changed the state when it met this zero.
    bad[6 * (S - 1) + 3] = 0.0f;  // a0 of the last section
    const auto good64 = RandomBiquadTaps<double>(rng, S);
    std::vector<double> bad64(bad.begin(), bad.end());
    const auto snapshot = [](IirState* st, size_t bytes) {
      const auto* p = reinterpret_cast<const unsigned char*>(st);
      return std::vector<unsigned char>(p, p + bytes);
    };
    IirState* s = nullptr;
    ASSERT_EQ(IirInitBiquad32f(&s, good.data(), S, nullptr), VecOk);
    // For the vector variants the snapshot covers the header, taps, delay line and tables but
    // stops before the scratch space. Group A keeps its section matrices at the start of
    // workBuffer, so 128 bytes per section are added there.
    const size_t bytes32 = size_t(v == 0      ? IirBiquadSize32f_Gen(S)
                                  : GroupA(v) ? s->workBuffer + 128 * S
                                              : s->workBuffer);
    auto before = snapshot(s, bytes32);
    EXPECT_EQ(IirSetTaps32f(bad.data(), s), VecErrZeroDivisor);
    EXPECT_EQ(snapshot(s, bytes32), before);
    IirFree32f(s);

    Made d = MakeDf1Biquad32f(v, S, good.data());
    before = snapshot(d.state, d.size);
    EXPECT_EQ(IirSetTaps32f(bad.data(), d.state), VecErrZeroDivisor);
    EXPECT_EQ(snapshot(d.state, d.size), before);
    IirFree32f(d.state);

    ASSERT_EQ(IirInitBiquad64f(&s, good64.data(), S, nullptr), VecOk);
    const size_t bytes64 = size_t(v == 0 ? IirBiquadSize64f_Gen(S) : s->workBuffer);
    before = snapshot(s, bytes64);
    EXPECT_EQ(IirSetTaps64f(bad64.data(), s), VecErrZeroDivisor);
    EXPECT_EQ(snapshot(s, bytes64), before);
    IirFree64f(s);

    auto direct = RandomDirectTaps<float>(rng, 5, 5);
    Made dd = MakeDirect32f(v, 5, direct.data());
    before = snapshot(dd.state, dd.size);
    // For order 5 the raw taps are b0..b5 and then a0..a5, so index 6 is a0.
    direct[6] = 0.0f;
    EXPECT_EQ(IirSetTaps32f(direct.data(), dd.state), VecErrZeroDivisor);
    EXPECT_EQ(snapshot(dd.state, dd.size), before);
    IirFree32f(dd.state);
  }
}

TEST(IirStatusTest, CopyAndZeroOfDoubles) {
  using CopyFn = int32_t (*)(const double*, double*, int32_t);
  using ZeroFn = int32_t (*)(double*, int32_t);
  // Both tables are indexed by the variant number, so their order must match it: generic first,
  // AVX last.
  const CopyFn copy[] = {IirCopy64_Gen,   IirCopy64_Sse2,  IirCopy64_Sse3,
                         IirCopy64_Ssse3, IirCopy64_Sse41, IirCopy64_Avx};
  const ZeroFn zero[] = {IirZero64_Gen,   IirZero64_Sse2,  IirZero64_Sse3,
                         IirZero64_Ssse3, IirZero64_Sse41, IirZero64_Avx};
  EK_VEC_FOR_EACH_VARIANT(v) {
    // The nines mark elements that must stay as they are; a write past the requested count would
    // replace one.
    double src[5] = {1.5, -2, 3, 4, 5}, dst[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(copy[v](nullptr, dst, 3), VecErrNullPointer);
    EXPECT_EQ(copy[v](src, nullptr, 3), VecErrNullPointer);
    EXPECT_EQ(copy[v](src, dst, 0), VecErrLength);
    EXPECT_EQ(zero[v](nullptr, 3), VecErrNullPointer);
    EXPECT_EQ(zero[v](dst, -1), VecErrLength);
    EXPECT_EQ(copy[v](src, dst, 3), VecOk);
    EXPECT_EQ(std::vector<double>(dst, dst + 5), (std::vector<double>{1.5, -2, 3, 9, 9}));
    // Starting at dst + 1 moves the address by 8 bytes, so between this call and the copy above
    // one target is not 16-byte aligned. The odd count also leaves a single double after the last
    // full pair.
    EXPECT_EQ(zero[v](dst + 1, 3), VecOk);
    EXPECT_EQ(std::vector<double>(dst, dst + 5), (std::vector<double>{1.5, 0, 0, 0, 9}));
  }
}

}  // namespace
