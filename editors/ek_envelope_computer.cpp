#include "editors/ek_envelope_computer.h"

#include "core/ek_exception.h"
#include "editors/ek_envelope.h"
#include "vector/ek_cpu.h"

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr double kEnd = 1.7e308;

using Computer = EkEnvelopeComputer;

// A smooth segment waiting for its neighbours: its item index, type and the
// points q0 = p[k-2], q1 = p[k-1], q2 = p[k], q3 = p[k+1] (clamped to the list).
struct Pending {
  int32_t index;
  int32_t type;
  const EkEnvelopePoint* q[4];
};

// The cubic from (x0, y0) with slope s0 to (x1, y1) with slope s1, up to x1.
Computer::Item* MakeCubic(double x0, double y0, double s0, double x1, double y1, double s1) {
  EkCubicSegment segment;
  segment.Fit(0, y0, s0, x1 - x0, y1, s1);
  if (EkCpuHasSse2) return new Computer::ItemCubicSSE(x1, x0, segment);
  return new Computer::ItemCubic(x1, x0, segment);
}

Computer::Item* MakeBezier(double x0, double y0, double xc, double yc, double x2, double y2) {
  if (EkCpuHasSse2) return new Computer::ItemBezierSSE(x0, y0, xc, yc, x2, y2);
  return new Computer::ItemBezier(x0, y0, xc, yc, x2, y2);
}

// The segment from a to b shaped by a's type (types 0..3, not straight).
Computer::Item* MakeCurve(const EkEnvelopePoint& a, const EkEnvelopePoint& b) {
  bool sse = EkCpuHasSse2 != 0;
  switch (a.Type) {
    case EkEnvelopePointType::Mode1:
      return sse ? new Computer::ItemQuadraticSSE(a, b, a.c) : new Computer::ItemQuadratic(a, b, a.c);
    case EkEnvelopePointType::Mode2:
      return sse ? new Computer::ItemFourthOrderSSE(a, b, a.c) : new Computer::ItemFourthOrder(a, b, a.c);
    case EkEnvelopePointType::Mode3: return new Computer::ItemExponencial(a, b, a.c);
    default: return sse ? new Computer::ItemBezierSSE(a, b, a.cx, a.c) : new Computer::ItemBezier(a, b, a.cx, a.c);
  }
}

// The slope of a Smooth 2 end at q1 between q0 and q2: the mean of the two
// secants, 0 at the envelope's ends and at a local minimum.
double MeanSecant(const EkEnvelopePoint& q0, const EkEnvelopePoint& q1, const EkEnvelopePoint& q2) {
  if (std::fabs(q0.x - q1.x) < 1e-50 || std::fabs(q1.x - q2.x) < 1e-50) return 0;
  if (!(q1.y - 1e-20 > std::min(q0.y, q2.y))) return 0;
  return ((q2.y - q1.y) / (q2.x - q1.x) + (q1.y - q0.y) / (q1.x - q0.x)) / 2;
}

}  // namespace

int32_t EkEnvelopeComputer::StairsCount(double c) {
  double n = EkRoundHalfUp(64.0 * c * c);
  // Curvatures lie in -1..1; anything else (or NaN) must not leave 1..64.
  if (!(n >= 1.0)) return 1;
  return n > 64.0 ? 64 : static_cast<int32_t>(n);
}

EkEnvelopeComputer::EkEnvelopeComputer(const EkEnvelope& envelope) { Build(envelope); }

void EkEnvelopeComputer::Build(const EkEnvelope& envelope) {
  items_.Clear();
  cursorIndex_ = 0;
  MinX = envelope.MinX;
  MaxX = envelope.MaxX;
  cursorX_ = MinX;
  ZeroFromX = kEnd;
  ItemVector items;
  try {
    BuildItems(envelope, items);
  } catch (...) {
    // Reads after a failed build stay inside the list.
    items_.Add(new ItemConstant(kEnd, (envelope.MinY + envelope.MaxY) / 2));
    ZeroFromX = kEnd;
    throw;
  }
  for (std::unique_ptr<Item>& item : items) items_.Add(item.release());
}

void EkEnvelopeComputer::BuildItems(const EkEnvelope& envelope, ItemVector& items) {
  const EkList<EkEnvelopePoint, 2>& p = envelope.Points;
  int32_t n = p.Count();
  if (n == 0) {
    items.emplace_back(new ItemConstant(kEnd, (envelope.MinY + envelope.MaxY) / 2));
    return;
  }
  if (n == 1) {
    items.emplace_back(new ItemConstant(kEnd, p[0]->y));
    return;
  }
  items.reserve(static_cast<size_t>(n) + 1);
  items.emplace_back(new ItemConstant(p[0]->x, p[0]->y));
  std::vector<Pending> pending;
  for (int32_t k = 1; k < n; ++k) {
    const EkEnvelopePoint& a = *p[k - 1];
    const EkEnvelopePoint& b = *p[k];
    Item* item;
    if (std::fabs(b.x - a.x) <= 1e-8) {
      item = new ItemConstant(b.x, a.y);  // a vertical jump
    } else if (a.Type < 0 || a.Type >= EkEnvelopePointType::Count) {
      throw EkException(EkTranslate("Invalid control point type."));
    } else if (a.Type == EkEnvelopePointType::Stairs) {
      if (StairsCount(a.c) == 1)
        item = new ItemConstant(b.x, a.y);
      else
        item = new ItemStairs(a, b, a.c);
    } else if (a.Type == EkEnvelopePointType::Pulses) {
      item = new ItemPulses(a, b, a.c);
    } else if ((EkEnvelopePoint::PointTypeProperties[a.Type].Mask &
                (EkEnvelopePoint::UsesCx | EkEnvelopePoint::UsesC)) != 0) {
      if (std::fabs(a.y - b.y) < 1e-20)
        item = new ItemConstant(b.x, a.y);
      else if (a.IsStraight())
        item = new ItemLinear(a, b);
      else
        item = MakeCurve(a, b);
    } else {
      item = new Item(b.x);  // placeholder of a smooth segment
      pending.push_back(Pending{
          static_cast<int32_t>(items.size()), a.Type, {p[k < 2 ? 0 : k - 2], &a, &b, p[k + 1 < n ? k + 1 : n - 1]}});
    }
    items.emplace_back(item);
  }
  items.emplace_back(new ItemConstant(kEnd, p[n - 1]->y));

  // Smooth segments, in the order recorded; a Smooth 1 segment takes 0 for a
  // following one not yet built.
  for (size_t j = 0; j < pending.size(); ++j) {
    const Pending& s = pending[j];
    const EkEnvelopePoint& q0 = *s.q[0];
    const EkEnvelopePoint& q1 = *s.q[1];
    const EkEnvelopePoint& q2 = *s.q[2];
    const EkEnvelopePoint& q3 = *s.q[3];
    size_t at = static_cast<size_t>(s.index);
    double s1, s2;
    if (s.type == EkEnvelopePointType::Smooth1) {
      s1 = items[at - 1]->SlopeLeft(q1.x);
      bool nextPending = j + 1 < pending.size() && pending[j + 1].index == s.index + 1;
      s2 = nextPending ? 0 : items[at + 1]->SlopeRight(q2.x);
    } else {
      s1 = MeanSecant(q0, q1, q2);
      s2 = MeanSecant(q1, q2, q3);
    }
    items[at].reset(MakeCubic(q1.x, q1.y, s1, q2.x, q2.y, s2));
  }

  SmoothCorners(envelope, items);
}

void EkEnvelopeComputer::SmoothCorners(const EkEnvelope& envelope, ItemVector& items) {
  const EkList<EkEnvelopePoint, 2>& p = envelope.Points;
  int32_t n = p.Count();
  // corners[i]: the item to insert after items[i]; merged once at the end so
  // that the build stays linear in the number of points. Going backwards keeps
  // items[i] and items[i + 1] the items around point i.
  ItemVector corners(static_cast<size_t>(n));
  bool any = false;
  bool found = false;
  for (int32_t i = n - 1; i >= 0; --i) {
    const EkEnvelopePoint& point = *p[i];
    double x = point.x;
    if ((i < n - 1 && std::fabs(p[i + 1]->x - x) <= 1e-8) || (i > 0 && std::fabs(p[i - 1]->x - x) <= 1e-8)) continue;
    if (std::fabs(point.y) >= 1e-50)
      found = true;
    else if (!found)
      ZeroFromX = x;
    if (std::fabs(point.SmoothX2) < 1e-5 && std::fabs(point.SmoothX1) < 1e-5) continue;
    double start, end;
    envelope.GetSmoothingBounds(i, start, end);
    Item* before = items[static_cast<size_t>(i)].get();
    Item* after = items[static_cast<size_t>(i) + 1].get();
    double ys = before->ValueAt(start);
    double ye = after->ValueAt(end);
    if (std::fabs(ys - ye) < 1e-50 && std::fabs(ys - point.y) < 1e-50) continue;  // a flat corner
    double ss = before->SlopeLeft(start);
    double se = after->SlopeRight(end);
    Item* corner = nullptr;
    if (point.SmoothingType == EkEnvelopeSmoothing::Mode1 && std::fabs(ss - se) >= 1e-50) {
      // The quadratic Bezier through the tangents' intersection, when it lies inside.
      double g = (ys - ye - se * (start - end)) / (se - ss);
      if (!(g < 1e-10 || end - start - 1e-10 < g)) corner = MakeBezier(start, ys, start + g, ys + ss * g, end, ye);
    }
    if (corner == nullptr) corner = MakeCubic(start, ys, ss, end, ye, se);
    corners[static_cast<size_t>(i)].reset(corner);
    any = true;
    if (std::fabs(ye) >= 1e-50)
      found = true;
    else if (!found)
      ZeroFromX = end;
    before->EndX = start;
  }
  if (!any) return;
  ItemVector merged;
  merged.reserve(items.size() + static_cast<size_t>(n));
  for (size_t j = 0; j < items.size(); ++j) {
    merged.push_back(std::move(items[j]));
    if (j < corners.size() && corners[j]) merged.push_back(std::move(corners[j]));
  }
  items.swap(merged);
}

void EkEnvelopeComputer::Advance(double x) {
  int32_t last = items_.Count() - 1;
  while (cursorIndex_ < last && items_[cursorIndex_]->EndX <= x) ++cursorIndex_;
}

double EkEnvelopeComputer::GetValue(double x) {
  if (x < cursorX_) Seek(x);
  Advance(x);
  cursorX_ = x;
  return items_[cursorIndex_]->ValueAt(x);
}

void EkEnvelopeComputer::Seek(double x) {
  if (!(cursorX_ > x)) return;
  while (cursorIndex_ > 0 && items_[cursorIndex_ - 1]->EndX > x) --cursorIndex_;
  cursorX_ = x;
}

template <class Out>
void EkEnvelopeComputer::Render(Out* out, double x0, double dx, int32_t n) {
  if (!(dx >= 0) || !std::isfinite(dx)) throw EkException(EkTranslate("Invalid render step."));
  if (n <= 0) return;
  if (x0 < cursorX_) Seek(x0);
  Advance(x0);
  double inv = 1 / dx;
  double x = x0;
  double done = 0;
  int32_t last = items_.Count() - 1;
  while (n > 0) {
    Item* item = items_[cursorIndex_];
    int32_t run = n;
    bool next = false;
    if (cursorIndex_ < last) {
      // In double first: a tiny step or a far end must not overflow the count.
      double r = std::ceil((item->EndX - x) * inv);
      if (r < n) {
        run = r > 0 ? static_cast<int32_t>(r) : 0;
        next = true;
      }
    }
    if constexpr (std::is_same_v<Out, float>)
      item->RenderFloat(out, x, dx, run);
    else
      item->RenderDouble(out, x, dx, run);
    // From the first position and the count done, not by adding up the runs:
    // on a steep piece the sum's rounding would show in the value.
    done += run;
    x = x0 + done * dx;
    // The float renderer starts the next item at this one's end when the
    // accumulated position fell short of it.
    if constexpr (std::is_same_v<Out, float>)
      if (next && !(item->EndX < x)) x = item->EndX;
    if (next) ++cursorIndex_;
    out += run;
    n -= run;
  }
  cursorX_ = x;
}

void EkEnvelopeComputer::RenderFloat(float* out, double x0, double dx, int32_t n) { Render(out, x0, dx, n); }
void EkEnvelopeComputer::RenderDouble(double* out, double x0, double dx, int32_t n) { Render(out, x0, dx, n); }
