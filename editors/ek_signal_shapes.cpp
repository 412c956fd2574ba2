/*
 * Fills sixteen waveform tables in one static array and tells readers when they are ready. Build
 * runs the work once: BuildTables writes the tables, symmetric shapes through QuarterRule and the
 * rest by direct formulas, and the built flag is raised last. Callers must let Build finish before
 * reading Tables, which hold zeros until then.
 */
#include "editors/ek_signal_shapes.h"

#include "values/ek_value_units.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

// A table takes 8192 * 4 = 32768 bytes, a multiple of 16, so every table starts on the same
// alignment as the array.
alignas(16) float EkSignalShapes::Tables[Count * Length];

namespace {

std::atomic<bool> built{false};

float* Table(int32_t k) { return EkSignalShapes::Tables + k * EkSignalShapes::Length; }

// A quarter q(u) for u = 0..1, mirrored into the whole cycle: rising to the
// peak at 2048, back to 0 at 4096, the same negated on the second half.
template <class Quarter>
void QuarterRule(float* t, Quarter q) {
  for (int32_t i = 0; i <= 2048; ++i) {
    float v = static_cast<float>(q(i, i / 2048.0));
    // Index 0 is handled apart because its mirror 8192 - 0 would lie past the end of the table.
    // For i = 1 the four writes go to 1, 4095, 4097 and 8191.
    if (i == 0) {
      t[0] = t[4096] = v;
      continue;
    }
    t[i] = v;
    t[4096 - i] = v;
    t[4096 + i] = -v;
    t[8192 - i] = -v;
  }
}

// sin(u pi/2) with the angle taken as i pi/4096.
double QuarterSine(int32_t i) { return std::sin(i * std::numbers::pi / 4096); }

double Harmonics(double x) { return 0.5 * std::sin(x) + 0.3 * std::sin(2 * x) + 0.1 * std::sin(4 * x); }

void BuildTables() {
  QuarterRule(Table(0), [](int32_t, double u) { return u * u * u * u; });
  QuarterRule(Table(1), [](int32_t, double u) { return u; });
  QuarterRule(Table(2), [](int32_t i, double) { return std::pow(QuarterSine(i), 8); });
  QuarterRule(Table(3), [](int32_t i, double) { return std::pow(QuarterSine(i), 4); });
  QuarterRule(Table(4), [](int32_t i, double) { return QuarterSine(i) * QuarterSine(i); });
  QuarterRule(Table(5), [](int32_t i, double) { return QuarterSine(i); });
  for (int32_t n = 0; n < 8192; ++n) {
    double x = 2 * std::numbers::pi * n / 8192;
    float harmonics = static_cast<float>(Harmonics(x));
    Table(6)[n] = harmonics;
    Table(7)[n] = static_cast<float>(harmonics + 0.05 * std::sin(8 * x) + 0.02 * std::sin(16 * x));
    // The multiples 1.1 to 1.4 do not complete whole periods in the cycle, so this shape would
    // jump where it repeats. The weights add up to 1, which keeps the sum within -1..1.
    double d = 0.2 * std::sin(1.1 * x);
    d += 0.3 * std::sin(x);
    d += 0.2 * std::sin(1.2 * x);
    d += 0.2 * std::sin(1.3 * x);
    d += 0.1 * std::sin(1.4 * x);
    Table(8)[n] = static_cast<float>(d);
  }
  // Fades both ends of table 8 to 0, from factor 0 at j = 0 to 1 at j = 1023, so the cycle joins
  // without a step.
  for (int32_t j = 0; j <= 1023; ++j) {
    float w = static_cast<float>(j / 1023.0);
    Table(8)[j] *= w;
    Table(8)[8191 - j] *= w;
  }
  QuarterRule(Table(9), [](int32_t i, double) { return std::sqrt(QuarterSine(i)); });
  QuarterRule(Table(10), [](int32_t i, double) { return std::pow(QuarterSine(i), 0.2); });
  QuarterRule(Table(11), [](int32_t, double) { return 1.0; });
  // Replaces the hard edges left by QuarterRule with ramps of 16 samples: factor 0 at j = 0, 0.2
  // at 3 and 1 at 15. It must follow the QuarterRule call, which would overwrite it.
  float* rectangle = Table(11);
  for (int32_t j = 0; j <= 15; ++j) {
    float w = static_cast<float>(j / 15.0);
    rectangle[j] = w;
    rectangle[4095 - j] = w;
    rectangle[4096 + j] = -w;
    rectangle[8191 - j] = -w;
  }
  // Fixed starting values and wrapping unsigned arithmetic give the same noise in every run.
  uint32_t s = 0;
  uint32_t a = 0;
  for (int32_t n = 0; n < 8192; ++n) {
    Table(12)[n] = static_cast<float>(1 - n / 8192.0);
    Table(13)[n] = static_cast<float>(1 - n / 4096.0);
    s = s * 214013u + 2531011u;
    Table(14)[n] = static_cast<float>(((s >> 16) & 0x7FFF) / 32767.0);
    Table(15)[n] = static_cast<float>(((a ^ 0xCCDD1122u) % 1000000u) * 0.000001);
    a += 0x4246859Au;
  }
}

}  // namespace

void EkSignalShapes::Build() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildTables();
    Triangle = EkSignalShapeNames::Triangle;
    Sine = EkSignalShapeNames::Sine;
    Rectangle = EkSignalShapeNames::Rectangle;
    // Stored last with release order, so a thread that sees true in IsBuilt also sees the finished
    // tables.
    built.store(true, std::memory_order_release);
  });
}

bool EkSignalShapes::IsBuilt() { return built.load(std::memory_order_acquire); }

// 5.25 gives index 5 and share 0.25. Since 15 gives index 14 with share 1, index + 1 always names
// an existing table.
double EkSignalShape::Locate(double shape, int32_t* index) { return EkValueSignalGeneratorShape::Locate(shape, index); }
