// The envelope computer (build, then one render of 1,000,000 samples) beside a
// plain scalar loop of the same interpolation: per sample, advance a segment
// index while x passes the next point, then evaluate that segment's formula in
// t from its two points, in double. Both outputs are compared before timing.
// "vs_plain" is the plain loop's time over the computer's (above 1: the
// computer is faster), "vs_plain_med" the median of the per-round ratios.
// The build benchmark reports "vs_render": one build of the smoothed envelope
// over one render of 1,000,000 samples. Pin the run with taskset.
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "vector/ek_cpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 10000;
constexpr int kSamples = 1000000;
constexpr double kX0 = -0.01;
constexpr double kDx = 1.02 / kSamples;

enum Kind { Linear, Mix, Mode3, Stairs };

EkEnvelope MakeEnvelope(Kind kind, double smoothing = 0) {
  std::mt19937 rng(1234 + kind);
  std::uniform_real_distribution<double> unit(0, 1);
  static const int32_t mixTypes[] = {EkEnvelopePointType::Mode1, EkEnvelopePointType::Mode2, EkEnvelopePointType::Free1,
                                     EkEnvelopePointType::Smooth2, EkEnvelopePointType::Stairs};
  EkEnvelope e;
  for (int i = 0; i < kPoints; ++i) {
    EkEnvelopePoint* p = new EkEnvelopePoint;
    p->x = (i + 0.5) / kPoints;
    p->y = unit(rng);
    switch (kind) {
      case Linear: p->Type = EkEnvelopePointType::Mode1; break;
      case Mix:
        p->Type = mixTypes[i % 5];
        p->c = 2 * unit(rng) - 1;
        // Not at +-1, where the curve stands vertical at an end and the last
        // bits of x decide the value.
        p->cx = 1.8 * unit(rng) - 0.9;
        break;
      case Mode3:
        p->Type = EkEnvelopePointType::Mode3;
        p->c = 2 * unit(rng) - 1;
        break;
      case Stairs:
        p->Type = EkEnvelopePointType::Stairs;
        p->c = 0.3 + 0.7 * unit(rng);
        break;
    }
    p->SmoothX1 = p->SmoothX2 = smoothing;
    e.Points.Add(p);
  }
  return e;
}

// The plain loop's view of the envelope: the points and, for Smooth 2
// segments, their end slopes (the mean secants).
struct Plain {
  explicit Plain(const EkEnvelope& e) {
    for (const EkEnvelopePoint* p : e.Points) points.push_back(*p);
    int n = static_cast<int>(points.size());
    slopes.resize(points.size() * 2);
    auto secant = [&](int a, int b) { return (points[b].y - points[a].y) / (points[b].x - points[a].x); };
    auto mean = [&](int i) {
      int l = std::max(0, i - 1), r = std::min(n - 1, i + 1);
      if (l == i || r == i || !(points[i].y - 1e-20 > std::min(points[l].y, points[r].y))) return 0.0;
      return (secant(i, r) + secant(l, i)) / 2;
    };
    for (int i = 0; i + 1 < n; ++i) {
      slopes[2 * i] = mean(i);
      slopes[2 * i + 1] = mean(i + 1);
    }
  }

  double Segment(int i, double x) const {
    const EkEnvelopePoint& a = points[i];
    const EkEnvelopePoint& b = points[i + 1];
    double dx = b.x - a.x, dy = b.y - a.y, t = (x - a.x) / dx;
    switch (a.Type) {
      case EkEnvelopePointType::Mode1: return a.y + dy * ((1 - a.c) * t + a.c * t * t);
      case EkEnvelopePointType::Mode2: {
        double k = a.c, s = 1 - t;
        return a.y + dy * (k > 0 ? k * t * t * t * t + (1 - k) * t : k * s * s * s * s + (1 + k) * t - k);
      }
      case EkEnvelopePointType::Mode3: {
        double e = std::exp(3 * a.c);
        return a.y + dy * (1 - std::pow(std::max(0.0, 1 - std::pow(t, e)), 1 / e));
      }
      case EkEnvelopePointType::Free1: {
        double cx = a.cx;
        // The root of cx u^2 - (cx + 1) u + t = 0 in 0..1, in its stable form.
        double u = 2 * t / ((cx + 1) + std::sqrt(std::max(0.0, (cx + 1) * (cx + 1) - 4 * cx * t)));
        return a.y + dy * ((a.c + 1) * u * (1 - u) + u * u);
      }
      case EkEnvelopePointType::Smooth2: {
        double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * a.y + (t3 - 2 * t2 + t) * dx * slopes[2 * i] + (-2 * t3 + 3 * t2) * b.y +
               (t3 - t2) * dx * slopes[2 * i + 1];
      }
      case EkEnvelopePointType::Stairs: {
        double n = EkEnvelopeComputer::StairsCount(a.c);
        return a.y + dy * std::floor(t * n) / n;
      }
      default: return 0;
    }
  }

  template <class Out>
  void Render(Out* out) const {
    int n = static_cast<int>(points.size());
    int seg = -1;
    for (int i = 0; i < kSamples; ++i) {
      double x = kX0 + i * kDx;
      while (seg + 1 < n && x >= points[seg + 1].x) ++seg;
      double v = seg < 0 ? points[0].y : (seg == n - 1 ? points[n - 1].y : Segment(seg, x));
      out[i] = static_cast<Out>(v);
    }
  }

  // The value at one x (segment found by bisection).
  double Value(double x) const {
    int n = static_cast<int>(points.size());
    auto it =
        std::upper_bound(points.begin(), points.end(), x, [](double v, const EkEnvelopePoint& p) { return v < p.x; });
    int i = static_cast<int>(it - points.begin()) - 1;
    return i < 0 ? points[0].y : (i == n - 1 ? points[n - 1].y : Segment(i, x));
  }

  // True when v is what the plain formula gives for x or for a position up to
  // 1e-12 away: steep pieces (a vertical tangent at an end of a Mode 3
  // segment, a stair edge) turn the last bits of x into the value, and which
  // of two items takes a sample on their common end is the rounding's choice.
  // Samples within 1e-9 of a point are not compared: Mode 3 curves stand
  // vertical at one end, where no rounding of x is small enough.
  bool Agrees(double x, double v) const {
    auto it =
        std::upper_bound(points.begin(), points.end(), x, [](double a, const EkEnvelopePoint& p) { return a < p.x; });
    if (it != points.end() && it->x - x < 1e-9) return true;
    if (it != points.begin() && x - (it - 1)->x < 1e-9) return true;
    double lo = Value(x), hi = lo;
    for (double d : {1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12}) {
      double below = Value(x - d), above = Value(x + d);
      lo = std::min({lo, below, above});
      hi = std::max({hi, below, above});
    }
    return v >= lo - 1e-9 && v <= hi + 1e-9;
  }

  std::vector<EkEnvelopePoint> points;
  std::vector<double> slopes;
};

void CheckAgreement(const EkEnvelope& e, const Plain& plain) {
  std::vector<double> a(kSamples), b(kSamples);
  EkEnvelopeComputer computer(e);
  computer.RenderDouble(a.data(), kX0, kDx, kSamples);
  plain.Render(b.data());
  for (int i = 0; i < kSamples; ++i) {
    if (std::fabs(a[i] - b[i]) <= 1e-9 || plain.Agrees(kX0 + i * kDx, a[i])) continue;
    std::fprintf(stderr, "computer and plain loop differ at sample %d (x %.17g): %.17g vs %.17g\n", i, kX0 + i * kDx,
                 a[i], b[i]);
    std::abort();
  }
}

template <class Out>
void CompareRender(benchmark::State& state, Kind kind) {
  using Clock = std::chrono::steady_clock;
  EkDetectCpuFeatures();
  VecCpuInit();
  EkEnvelope e = MakeEnvelope(kind);
  Plain plain(e);
  CheckAgreement(e, plain);
  std::vector<Out> out(kSamples);
  auto computerRun = [&] {
    auto t0 = Clock::now();
    EkEnvelopeComputer computer(e);
    if constexpr (std::is_same_v<Out, float>)
      computer.RenderFloat(out.data(), kX0, kDx, kSamples);
    else
      computer.RenderDouble(out.data(), kX0, kDx, kSamples);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  auto plainRun = [&] {
    auto t0 = Clock::now();
    plain.Render(out.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  computerRun();
  plainRun();
  double computerSeconds = 0, plainSeconds = 0;
  std::vector<double> ratios;
  bool computerFirst = true;
  for (auto _ : state) {
    double c, p;
    if (computerFirst) {
      c = computerRun();
      p = plainRun();
    } else {
      p = plainRun();
      c = computerRun();
    }
    computerFirst = !computerFirst;
    computerSeconds += c;
    plainSeconds += p;
    ratios.push_back(p / c);
    state.SetIterationTime(c);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
  state.counters["vs_plain"] = plainSeconds / computerSeconds;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["vs_plain_med"] = ratios[ratios.size() / 2];
}

void BuildSmoothed(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  EkDetectCpuFeatures();
  VecCpuInit();
  EkEnvelope e = MakeEnvelope(Mix, 0.3);
  std::vector<double> out(kSamples);
  double buildSeconds = 0, renderSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    EkEnvelopeComputer computer(e);
    auto t1 = Clock::now();
    computer.RenderDouble(out.data(), kX0, kDx, kSamples);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    double b = std::chrono::duration<double>(t1 - t0).count();
    buildSeconds += b;
    renderSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(b);
  }
  state.counters["vs_render"] = buildSeconds / renderSeconds;
}

void RegisterAll() {
  struct Case {
    const char* name;
    Kind kind;
  };
  for (const Case& c : {Case{"Linear", Linear}, Case{"Mix", Mix}, Case{"Mode3", Mode3}, Case{"Stairs", Stairs}}) {
    Kind kind = c.kind;
    benchmark::RegisterBenchmark((std::string("EnvelopeRenderFloat/") + c.name).c_str(),
                                 [kind](benchmark::State& s) { CompareRender<float>(s, kind); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("EnvelopeRenderDouble/") + c.name).c_str(),
                                 [kind](benchmark::State& s) { CompareRender<double>(s, kind); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("EnvelopeBuild/MixSmoothed", BuildSmoothed)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

const int registered = (RegisterAll(), 0);

}  // namespace
