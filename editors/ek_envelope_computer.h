// EkEnvelopeComputer: the segment items built from an envelope, with value
// look-up, seeking and rendering into float or double buffers.
//
// Items after a build from n >= 2 points p[0..n-1]:
//   item 0        constant p[0].y up to p[0].x
//   item k        the segment p[k-1] -> p[k] (shape from p[k-1].Type), up to p[k].x
//   item n        constant p[n-1].y up to 1.7e308
//   plus, for each smoothed point i, a corner item right after the item that
//   ends at the point; the item before then ends at the corner's start.
// Each item covers the x from the previous item's EndX up to its own.
// Polynomial items hold their coefficients in x - Origin (the x where the
// piece starts): in absolute x the powers of a short segment far from 0 cancel
// to noise (a quartic 1e-4 wide near x = 1 has coefficients of 1e16).
#pragma once

#include "core/ek_list.h"
#include "editors/ek_curve_fits.h"

#include <cstdint>
#include <memory>
#include <vector>

class EkEnvelope;
struct EkEnvelopePoint;

class EkEnvelopeComputer {
 public:
  // One piece of the curve, up to EndX (exclusive). The base is also the
  // placeholder of a smooth segment not yet built.
  class Item {
   public:
    explicit Item(double endX = 0) : EndX(endX) {}
    Item(const Item&) = default;
    Item& operator=(const Item&) = default;
    virtual Item* Clone() const { return nullptr; }
    // Write the values at x0, x0 + dx, ... (n samples).
    virtual void RenderFloat(float* out, double x0, double dx, int32_t n) const;
    virtual void RenderDouble(double* out, double x0, double dx, int32_t n) const;
    virtual double ValueAt(double x) const;
    // Finite differences with step 1e-10.
    virtual double SlopeLeft(double x) const;
    virtual double SlopeRight(double x) const;
    virtual ~Item() = default;

    double EndX;
  };

  class ItemConstant : public Item {
   public:
    ItemConstant(double endX, double value) : Item(endX), Value(value) {}
    Item* Clone() const override { return new ItemConstant(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double) const override { return Value; }
    double SlopeLeft(double) const override { return 0; }
    double SlopeRight(double) const override { return 0; }
    double Value;
  };

  // Renders by accumulating the value: v += m dx.
  class ItemLinear : public Item {
   public:
    ItemLinear(const EkEnvelopePoint& a, const EkEnvelopePoint& b);
    Item* Clone() const override { return new ItemLinear(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override { return m * x + q; }
    double SlopeLeft(double) const override { return m; }
    double SlopeRight(double) const override { return m; }
    double q, m;
  };

  // The quarter superellipse t^e + (1 - y')^e = 1 with e = exp(3c).
  class ItemExponencial : public Item {
   public:
    ItemExponencial(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double c);
    Item* Clone() const override { return new ItemExponencial(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    double NegX0, InvDx, Y0, Dy, E, InvE;
  };

  // StairsCount(c) equal steps from y0; renders runs by fills.
  class ItemStairs : public Item {
   public:
    ItemStairs(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double c);
    Item* Clone() const override { return new ItemStairs(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    double SlopeLeft(double) const override { return 0; }
    double SlopeRight(double) const override { return 0; }
    double X0, Y0, W, InvW, H;
  };

  // StairsCount(c) pulses alternating between the end values.
  class ItemPulses : public Item {
   public:
    ItemPulses(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double c);
    Item* Clone() const override { return new ItemPulses(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    double SlopeLeft(double) const override { return 0; }
    double SlopeRight(double) const override { return 0; }
    double X0, Level[2], W, InvW;
  };

  class ItemQuadratic : public Item {
   public:
    ItemQuadratic(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double k);
    Item* Clone() const override { return new ItemQuadratic(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    double SlopeLeft(double x) const override;
    double SlopeRight(double x) const override { return SlopeLeft(x); }
    double A2, A1, A0;  // read as one array by the SSE variant
    double Origin;
  };

  class ItemFourthOrder : public Item {
   public:
    ItemFourthOrder(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double k);
    Item* Clone() const override { return new ItemFourthOrder(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    double SlopeLeft(double x) const override;
    double SlopeRight(double x) const override { return SlopeLeft(x); }
    EkFourthOrderSegment Segment;
    double Origin;
  };

  class ItemBezier : public Item {
   public:
    // The segment's control point moves with (cx, c) across its box.
    ItemBezier(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double cx, double c);
    // From (x0, y0) with control point (xc, yc) to (x2, y2), up to x2.
    ItemBezier(double x0, double y0, double xc, double yc, double x2, double y2);
    Item* Clone() const override { return new ItemBezier(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    EkQuadraticSegment Segment;
    double Origin;
  };

  class ItemCubic : public Item {
   public:
    // The segment's coefficients are in x - origin.
    ItemCubic(double endX, double origin, const EkCubicSegment& segment)
        : Item(endX), Segment(segment), Origin(origin) {}
    Item* Clone() const override { return new ItemCubic(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override { return Segment.ValueAt(x - Origin); }
    double SlopeLeft(double x) const override;
    double SlopeRight(double x) const override { return SlopeLeft(x); }
    EkCubicSegment Segment;
    double Origin;
  };

  // The SSE2 variants render through the ramp kernels and evaluate single
  // values with the kernels' expressions.
  class ItemQuadraticSSE : public ItemQuadratic {
   public:
    using ItemQuadratic::ItemQuadratic;
    Item* Clone() const override { return new ItemQuadraticSSE(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
  };

  class ItemFourthOrderSSE : public ItemFourthOrder {
   public:
    using ItemFourthOrder::ItemFourthOrder;
    Item* Clone() const override { return new ItemFourthOrderSSE(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
  };

  class ItemBezierSSE : public ItemBezier {
   public:
    using ItemBezier::ItemBezier;
    Item* Clone() const override { return new ItemBezierSSE(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
  };

  class ItemCubicSSE : public Item {
   public:
    ItemCubicSSE(double endX, double origin, const EkCubicSegment& segment)
        : Item(endX), Segment(segment), Origin(origin) {}
    Item* Clone() const override { return new ItemCubicSSE(*this); }
    void RenderFloat(float* out, double x0, double dx, int32_t n) const override;
    void RenderDouble(double* out, double x0, double dx, int32_t n) const override;
    double ValueAt(double x) const override;
    EkCubicSegment Segment;
    double Origin;
  };

  explicit EkEnvelopeComputer(const EkEnvelope& envelope);
  EkEnvelopeComputer(const EkEnvelopeComputer&) = delete;
  EkEnvelopeComputer& operator=(const EkEnvelopeComputer&) = delete;
  ~EkEnvelopeComputer() = default;

  // Builds the items anew. A point type outside 0..7 throws "Invalid control
  // point type." and leaves one constant item ((MinY + MaxY)/2 everywhere).
  void Build(const EkEnvelope& envelope);
  // The curve's value at any x (an x before the cursor seeks back first).
  double GetValue(double x);
  // Moves the cursor back to the item holding x when x lies before it.
  void Seek(double x);
  // The values at x0, x0 + dx, ... (n samples); dx must be finite and not
  // negative ("Invalid render step."), n <= 0 writes nothing.
  void RenderFloat(float* out, double x0, double dx, int32_t n);
  void RenderDouble(double* out, double x0, double dx, int32_t n);

  // The number of stairs (or pulses) for curvature c: max(1, round(64 c^2)),
  // halves rounded upward; 1 to 64.
  static int32_t StairsCount(double c);

  const EkList<Item, 2>& Items() const { return items_; }

  double MinX = 0;
  double MaxX = 1;
  // The x from which the curve stays 0 to the end; 1.7e308 when it does not end in 0.
  double ZeroFromX = 1.7e308;

 private:
  using ItemVector = std::vector<std::unique_ptr<Item>>;
  void BuildItems(const EkEnvelope& envelope, ItemVector& items);
  void SmoothCorners(const EkEnvelope& envelope, ItemVector& items);
  // Moves the cursor to the first item whose EndX lies above x (the last item at most).
  void Advance(double x);
  template <class Out>
  void Render(Out* out, double x0, double dx, int32_t n);

  EkList<Item, 2> items_;
  double cursorX_ = 0;
  int32_t cursorIndex_ = 0;
};
