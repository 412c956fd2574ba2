/*
 * Turns mouse and key events from a graph editor into edits of an envelope, and paints the curve
 * with its handles. UpdateTransform sets the mapping between values and pixels; painting and the
 * hit tests do nothing until that mapping is usable. A left press runs the hit tests to choose a
 * drag mode, moves apply that mode to the live envelope, and the release ends it. Edits happen
 * under Lock, while painting copies the envelope under Lock and then draws from the copy. Changes
 * are posted at once or, without NotifyEveryChange, marked pending and posted when a button is
 * released.
 */
#include "editors/ek_envelope_graph.h"

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "editors/ek_envelope_menu.h"
#include "editors/ek_graph_editor.h"
#include "raster/ek_drawer.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using Ev = EkSystemEvent;
using Pt = EkEnvelopePoint;

namespace {

// The marks and their hit areas are sized in 96-dpi pixels, drawn at the desktop's scale.
int32_t Dp(int32_t length) { return std::max(EkDesktopPixels(length), length); }

constexpr int32_t kKeyDelete = 0x2E;
constexpr int32_t kKeyA = 0x41;
constexpr int32_t kWheelStep = 120;
constexpr double kTolerance = 1e-50;

// Pixel positions stay far inside 32 bits however far a view is zoomed.
int32_t ToPixel(double v) {
  // NaN has to be caught first, since std::clamp passes it through and converting it to an integer
  // is undefined. The limit of 1e9 also leaves room for the difference of two positions, at most
  // 2e9, in a signed 32-bit integer.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -1e9, 1e9));
}

EkColor WithAlpha(EkColor c, int32_t alpha) {
  c.a = static_cast<uint8_t>(alpha);
  return c;
}

// Adding 1 to a lets full alpha reach the factor itself: a = 255 with factor 200 gives 256 * 200
// >> 8 = 200, and a = 127 gives 100. An alpha of 0 stays 0 for factors below 256.
int32_t Scaled(int32_t a, int32_t factor) { return ((a + 1) * factor) >> 8; }

// A type outside the table gives an empty mask, so the table is not read out of bounds and such a
// point simply has no curvature handle.
int32_t TypeMask(const Pt& p) {
  return p.Type >= 0 && p.Type < EkEnvelopePointType::Count ? Pt::PointTypeProperties[p.Type].Mask : 0;
}

bool HasHandle(const Pt& p) { return (TypeMask(p) & (Pt::UsesCx | Pt::UsesC)) != 0; }
bool IsLocked(const Pt& p) { return (p.Flags & Pt::Locked) != 0; }
bool IsFixedBoth(const Pt& p) { return (p.Flags & (Pt::FixedX | Pt::FixedY)) == (Pt::FixedX | Pt::FixedY); }
// Neither fixed in an axis nor locked: the mouse may delete it.
bool IsFree(const Pt& p) { return (p.Flags & (Pt::FixedX | Pt::FixedY | Pt::Locked)) == 0; }

// A new value for a drag, or the old one when the new is not finite.
double Finite(double value, double old) { return std::isfinite(value) ? value : old; }

}  // namespace

// The flags are assigned without OwnsEnvelope before ResetPoints runs, so SetPoints has nothing to
// delete. ResetPoints then allocates an envelope that the graph owns, and the computer is rebuilt
// from it in place of the temporary one it was constructed with.
EkEnvelopeGraph::EkEnvelopeGraph() : Computer(EkEnvelope()) {
  flags = kInteractive | kVisible | Filled | NotifyEveryChange;
  ResetPoints();
  Computer.Build(*Envelope);
}

EkEnvelopeGraph::~EkEnvelopeGraph() {
  if ((flags & OwnsEnvelope) != 0) delete Envelope;
}

void EkEnvelopeGraph::ResetPoints() { SetPoints(new EkEnvelope, true); }

void EkEnvelopeGraph::SetPoints(EkEnvelope* envelope, bool own) {
  // Handing back the envelope already held must not free it first.
  if (envelope != Envelope && (flags & OwnsEnvelope) != 0) delete Envelope;
  // The computer is not rebuilt here; the next Paint does that from the envelope then held.
  // Passing the envelope already held with own == false gives up ownership without deleting it.
  Envelope = envelope;
  flags = own ? flags | OwnsEnvelope : flags & ~OwnsEnvelope;
}

void EkEnvelopeGraph::GetRange(double* minX, double* maxX, double* minY, double* maxY) {
  *minX = Envelope->MinX;
  *maxX = Envelope->MaxX;
  *minY = Envelope->MinY;
  *maxY = Envelope->MaxY;
}

// Sets up pixel = (value + Offset) * Scale + Origin for both axes, with xStart..xEnd and
// yStart..yEnd as the visible fractions of the range. Example: range 0..10, visible 0.2..0.7, plot
// from 100 to 600 gives OffsetX = -2 and ScaleX = 500 / 5 = 100, so x = 4 lands on (4 - 2) * 100 +
// 100 = 300.
void EkEnvelopeGraph::UpdateTransform(EkGraphEditor* editor) {
  const EkRect& p = editor->plotRect;
  const EkEnvelope& e = *Envelope;
  double xs = e.MinX + (e.MaxX - e.MinX) * editor->xStart;
  double xw = e.MinX + (e.MaxX - e.MinX) * editor->xEnd - xs;
  OffsetX = -xs;
  OriginX = p.left;
  ScaleX = (p.right - p.left) / xw;
  InverseScaleX = xw / (p.right - p.left);
  double ys = e.MinY + (e.MaxY - e.MinY) * editor->yStart;
  double yh = e.MinY + (e.MaxY - e.MinY) * editor->yEnd - ys;
  OffsetY = -ys;
  OriginY = p.bottom;
  // Negative, because pixel rows grow downward while values grow upward; the lowest visible value
  // lands on p.bottom and the highest on p.top.
  ScaleY = (p.top - p.bottom) / yh;
  InverseScaleY = yh / (p.top - p.bottom);
  InverseRangeX = 1.0 / (e.MaxX - e.MinX);
  InverseRangeY = 1.0 / (e.MaxY - e.MinY);
  // The divisions above are in floating point, so an empty plot or a range of zero width gives
  // infinity or NaN instead of stopping the program. This flag records that every result is finite
  // and has the expected sign; a reversed range fails the sign tests. Painting, the hit tests,
  // DrawAt and EraseAt all give up while it is false.
  mapped_ = p.right > p.left && p.bottom > p.top && ScaleX > 0 && ScaleY < 0 && std::isfinite(ScaleX) &&
            std::isfinite(ScaleY) && std::isfinite(InverseScaleX) && std::isfinite(InverseScaleY) &&
            InverseScaleX > 0 && InverseScaleY < 0 && std::isfinite(InverseRangeX) && std::isfinite(InverseRangeY) &&
            std::isfinite(OffsetX) && std::isfinite(OffsetY);
}

// The hit tests and the curvature handles use the truncating pair, while the curve's columns and
// the point marks use the rounding pair. The two can differ by a pixel: a point at 99.7 is tested
// at 99 and drawn at 100, which the reach of the hit tests absorbs.
int32_t EkEnvelopeGraph::TruncX(double x) const { return ToPixel(std::trunc((x + OffsetX) * ScaleX + OriginX)); }
int32_t EkEnvelopeGraph::TruncY(double y) const { return ToPixel(std::trunc((y + OffsetY) * ScaleY + OriginY)); }
int32_t EkEnvelopeGraph::RoundX(double x) const { return ToPixel(EkRoundHalfUp((x + OffsetX) * ScaleX + OriginX)); }
int32_t EkEnvelopeGraph::RoundY(double y) const { return ToPixel(EkRoundHalfUp((y + OffsetY) * ScaleY + OriginY)); }

// Snapping works on the fraction of the whole range, not of the visible part, so the grid does not
// shift with the zoom. With a range of 10..20, v = 13.2 becomes t = 0.32; if the grid moves that
// to 0.3, the result is 13. Without snapping, a pixel outside the plot gives a value outside the
// range.
double EkEnvelopeGraph::PixelToValueX(EkGraphEditor* editor, const double& px, bool snap) {
  double v = ValueX(px);
  if (!snap) return v;
  double t = (v - Envelope->MinX) * InverseRangeX;
  t = editor->SnapToGridX(&t);
  return Envelope->MinX + t * (Envelope->MaxX - Envelope->MinX);
}

double EkEnvelopeGraph::PixelToValueY(EkGraphEditor* editor, const double& py, bool snap) {
  double v = ValueY(py);
  if (!snap) return v;
  double t = (v - Envelope->MinY) * InverseRangeY;
  t = editor->SnapToGridY(&t);
  return Envelope->MinY + t * (Envelope->MaxY - Envelope->MinY);
}

// ---- Notification.

void EkEnvelopeGraph::PostChange() { ChangedEvent.Post(EkControl::EventProcessor(), static_cast<EkObject*>(this)); }

// Posts whatever the flags say and leaves ChangePending alone, unlike SetChanged.
void EkEnvelopeGraph::NotifyChanged() { PostChange(); }

// With NotifyEveryChange set, the event is posted straight away and pending is not looked at.
// Otherwise only the ChangePending bit changes, so a long drag costs a single event, sent by
// PostPendingChange.
void EkEnvelopeGraph::SetChanged(bool pending) {
  if ((flags & NotifyEveryChange) != 0)
    PostChange();
  else
    flags = pending ? flags | ChangePending : flags & ~ChangePending;
}

// Returns whether anything was posted, which the release handlers use as their answer to whether
// the event was consumed. The bit is cleared first, so a second release does not post the same
// change again.
bool EkEnvelopeGraph::PostPendingChange() {
  if ((flags & ChangePending) == 0) return false;
  flags &= ~ChangePending;
  PostChange();
  return true;
}

// ---- XML.

bool EkEnvelopeGraph::SaveXml(EkXmlItem& item) {
  // Held for the whole write, so that an edit under the same lock cannot change the points halfway
  // through.
  EkSynchronizerLocker locker(Lock);
  EkXmlSerializer serializer{true, &item};
  Envelope->Serialize(serializer);
  return true;
}

// Reads into the envelope already held, so the pointer and its ownership stay as they are. No
// change is posted and nothing is redrawn from here; that is left to the caller.
void EkEnvelopeGraph::LoadXml(EkXmlItem& item) {
  EkSynchronizerLocker locker(Lock);
  EkXmlSerializer serializer{false, &item};
  Envelope->Serialize(serializer);
}

// ---- Paint.

void EkEnvelopeGraph::Paint(EkGraphEditor* editor, EkDrawer* drawer) {
  if (Envelope == nullptr || Envelope->Points.IsEmpty() || !mapped_) return;
  EkDrawerClip restore(drawer);
  const EkRect saved = drawer->GetClipRect();
  const EkRect clip = EkRect::Intersect(saved, editor->graphArea);
  drawer->SetClipRect(clip);
  const EkRect& plot = editor->plotRect;
  const int32_t op = EkColorOp::Alphablend;

  EkColor base;
  GetColor(base, editor, drawer);
  const EkColor curve = WithAlpha(base, Scaled(base.a, 200));
  const EkColor light = WithAlpha(base, Scaled(base.a, 100));
  EkColor dark = light;
  {
    // Lowers the brightest channel by 128 and scales the others in the same ratio, which keeps the
    // hue. Example: (200, 100, 50) has m = 200 and v = 72, giving (72, 36, 18). A colour whose
    // brightest channel is below 128 turns black, and the test for m == 0 avoids a division by
    // zero.
    int32_t m = std::max({base.r, base.g, base.b});
    int32_t v = m >= 128 ? m - 128 : 0;
    auto darken = [&](uint8_t c) { return static_cast<uint8_t>(m == 0 ? v : c * v / m); };
    dark.r = darken(base.r);
    dark.g = darken(base.g);
    dark.b = darken(base.b);
  }
  const EkColor selectedColor{0, 255, 0, 255};
  const EkColor lockedColor{0, 0, 255, 255};

  // The visible part of the plot, with both ends inclusive: vl == vr is still one column to paint,
  // so only a smaller vr or vb means there is nothing to do.
  const int32_t vl = std::max(clip.left, plot.left), vr = std::min(clip.right, plot.right);
  const int32_t vt = std::max(clip.top, plot.top), vb = std::min(clip.bottom, plot.bottom);
  if (vr < vl || vb < vt) return;
  const double xa = ValueX(vl), xb = ValueX(vr);

  // Painting reads a copy, so the lock is held only while copying.
  EkEnvelope copy;
  {
    EkSynchronizerLocker locker(Lock);
    copy = *Envelope;
  }
  try {
    // The hit tests share this computer and do not rebuild it, so between paints they answer for
    // the curve as it was last built here.
    Computer.Build(copy);
  } catch (const EkException&) {
    // A point of unknown type: the computer keeps its flat stand-in.
  }

  // One sample per visible column; the last one falls on xb.
  const int32_t n = vr - vl + 1;
  // Indexed by column - vl; both the fill and the curve below read it.
  std::vector<double> samples(static_cast<size_t>(n));
  // Needed because an earlier look-up, such as a hit test, may have left the cursor to the right
  // of xa.
  Computer.Seek(xa);
  // Dividing by n - 1 puts the last sample on the last column: columns 100..300 give n = 201 and
  // 200 steps. A single column would divide by zero, so it uses a step of 0, which the computer
  // accepts.
  Computer.RenderDouble(samples.data(), xa, n > 1 ? (xb - xa) / (n - 1) : 0.0, n);
  auto unroundedY = [&](double y) { return (y + OffsetY) * ScaleY + OriginY; };
  auto unroundedX = [&](double x) { return (x + OffsetX) * ScaleX + OriginX; };

  if ((flags & Filled) != 0) {
    drawer->SetClipRect({vl, vt, vr, vb});
    const int32_t b = RoundY(BaseValue);
    for (int32_t k = 0; k < n; ++k) {
      // std::clamp leaves NaN unchanged, so the test on the next line still catches it and the
      // column stays unfilled.
      double v = std::clamp(samples[k], copy.MinY, copy.MaxY);
      if (std::isnan(v)) continue;
      int32_t r = RoundY(v);
      // The curve may run above or below BaseValue, hence the ordering of the two rows.
      drawer->FillRectangleGradient(vl + k, std::min(r, b), vl + k, std::max(r, b), light, dark, 2, op);
    }
  }

  const bool interactive = (flags & kInteractive) != 0;
  const int32_t count = copy.Points.Count();
  for (int32_t i = 0; i + 1 < count; ++i) {
    const Pt& p0 = *copy.Points[i];
    const Pt& p1 = *copy.Points[i + 1];
    int32_t a = RoundX(p0.x), b = RoundX(p1.x);
    // Segments outside the visible columns are skipped. The rest are clamped to vl..vr, so a - vl
    // and col - vl stay within 0..n - 1 of samples.
    if (b < vl || a >= plot.right) continue;
    a = std::clamp(a, vl, vr);
    b = std::clamp(b, vl, vr);
    // In an interactive graph each segment starts and ends at the points' exact positions instead
    // of at the nearest samples. A peak between two columns, or several points sharing one column,
    // is therefore still drawn although no sample falls on it.
    drawer->MoveToF(a, interactive ? unroundedY(p0.y) : unroundedY(samples[a - vl]));
    for (int32_t col = a + 1; col <= b; ++col) drawer->LineToF(col, unroundedY(samples[col - vl]), curve, op);
    if (interactive) drawer->LineToF(unroundedX(p1.x), unroundedY(p1.y), curve, op);
  }
  if (!interactive || copy.DrawingMode != 0) return;

  const bool band = (flags & Dragging) != 0 && DragMode == kEnvelopeDragBand;
  // Without a band the limits are 0 and -1, which no point can satisfy together, so the test below
  // needs no extra condition. During a drag the corners are in the order they were drawn, hence
  // min and max; they are only swapped into order on release.
  const double bandLeft = band ? std::min(BandX0, BandX1) : 0.0, bandRight = band ? std::max(BandX0, BandX1) : -1.0;
  const double bandBottom = band ? std::min(BandY0, BandY1) : 0.0, bandTop = band ? std::max(BandY0, BandY1) : -1.0;

  // Starts from the clip saved at the beginning, not from the curve's clip, so the marks are
  // limited by pointArea and not by graphArea as well.
  drawer->SetClipRect(EkRect::Intersect(saved, editor->pointArea));
  for (int32_t i = 0; i < count; ++i) {
    const Pt& p = *copy.Points[i];
    const int32_t px = RoundX(p.x), py = RoundY(p.y);
    if (count >= 2) {
      double start, end;
      copy.GetSmoothingBounds(i, start, end);
      // The bar reaches at least Dp(8) to each side, so a point without smoothing still shows
      // something to grab. FindSmoothingHandleAt accepts the same reach; change the two together.
      int32_t sx = std::min(RoundX(start), px - Dp(8)), ex = std::max(RoundX(end), px + Dp(8));
      drawer->FillRectangle(sx, py - Dp(1), ex, py + Dp(1), curve, op);
      drawer->FillRectangle(sx - Dp(1), py - Dp(5), sx + Dp(1), py + Dp(5), curve, op);
      drawer->FillRectangle(ex - Dp(1), py - Dp(5), ex + Dp(1), py + Dp(5), curve, op);
    }
    const bool inBand = p.x + kTolerance >= bandLeft && bandRight + kTolerance >= p.x &&
                        p.y + kTolerance >= bandBottom && bandTop + kTolerance >= p.y;
    // Selection wins over the locked colour, and points inside a band still being drawn already
    // look selected although their flag is set only on release.
    EkColor disc = (p.Flags & Pt::Selected) != 0 || inBand ? selectedColor : IsLocked(p) ? lockedColor : curve;
    drawer->FillCircle(px, py, Dp(2), disc, op);
  }

  drawer->SetClipRect(clip);
  EkColor handle = curve;
  {
    uint8_t h, s, v;
    curve.ToHSV(h, s, v);
    // Keeps hue and saturation but inverts the brightness, for example 200 becomes 55, so that the
    // filled circle stands out against a bright or dark curve.
    HsvToRgb(handle, h, s, static_cast<uint8_t>(255 - v));
  }
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (!HasHandle(*copy.Points[i])) continue;
    double hx, hy;
    // The computer was built from this same copy, so the handle lies on the curve just drawn even
    // if the live envelope has changed since. The last point starts no segment and so has no
    // handle.
    ComputeCurvatureHandle(copy, Computer, i, hx, hy);
    const int32_t x = TruncX(hx), y = TruncY(hy);
    drawer->FillCircle(x, y, Dp(3), handle, op);
    drawer->Circle(x, y, Dp(3), curve, op);
  }

  if ((flags & Dragging) != 0) PaintFeedback(editor, drawer, copy);
}

// PointTextFunction, when set, replaces the editor's own text entirely, even if it leaves the text
// empty.
EkString EkEnvelopeGraph::PointText(EkGraphEditor* editor, EkEnvelopePoint* point) {
  EkString text;
  if (PointTextFunction != nullptr) {
    PointTextFunction(text, this, point);
    return text;
  }
  const double at[2] = {point->x, point->y};
  return editor->IndexText(at);
}

void EkEnvelopeGraph::PaintFeedback(EkGraphEditor* editor, EkDrawer* drawer, const EkEnvelope& copy) {
  EkString text;
  const int32_t count = copy.Points.Count();
  // The drag indexes refer to the live envelope, while the copy may hold fewer points by now. An
  // index out of range therefore gives nullptr, and no text is made.
  auto point = [&](int32_t index) { return index >= 0 && index < count ? copy.Points[index] : nullptr; };
  switch (DragMode) {
    case kEnvelopeDragBand:
      EkGraph::FillRectWithBorder(drawer, TruncX(BandX0), TruncY(BandY0), TruncX(BandX1), TruncY(BandY1),
                                  EkStdColor::Green);
      text = EkFormat("{0}, {1}\n{2}, {3}", editor->XValueText(BandX0), editor->YValueText(BandY0),
                      editor->XValueText(BandX1), editor->YValueText(BandY1));
      break;
    case kEnvelopeDragPoint:
    case kEnvelopeDragSelection:
      if (Pt* p = point(DragIndex)) text = PointText(editor, p);
      break;
    case kEnvelopeDragCurvature:
      if (Pt* p = point(DragIndex)) text = p->GetDescription();
      break;
    case kEnvelopeDragSegment: {
      // The segment's points are the live ones; the copy holds the same values.
      int32_t a = Envelope->Points.IndexOf(DragSegmentStart), b = Envelope->Points.IndexOf(DragSegmentEnd);
      if (point(a) != nullptr && point(b) != nullptr)
        text = EkFormat("A = {0}\nB = {1}", PointText(editor, point(a)), PointText(editor, point(b)));
      break;
    }
    case kEnvelopeDragSmoothLeft:
    case kEnvelopeDragSmoothRight:
      if (Pt* p = point(DragIndex))
        text = EkGraphEditor::DefaultValueText(editor, DragMode == kEnvelopeDragSmoothLeft ? p->SmoothX1 : p->SmoothX2);
      break;
    default: break;
  }
  // The text is handed to the editor instead of being drawn here. When it is empty, whatever the
  // editor showed before stays untouched.
  if (!text.IsEmpty()) {
    editor->infoText = text;
    editor->infoColor = EkColor{};
  }
}

// ---- Hit tests.

void EkEnvelopeGraph::ComputeCurvatureHandle(const EkEnvelope& envelope, EkEnvelopeComputer& computer, int32_t index,
                                             double& hx, double& hy) {
  // The point at index + 1 is read too, so callers must not pass the last point.
  const Pt& p = *envelope.Points[index];
  const Pt& n = *envelope.Points[index + 1];
  if ((TypeMask(p) & Pt::HandleOnCurve) != 0) {
    // On a nearly vertical segment a look-up by x cannot tell the two ends apart, so the handle
    // goes halfway between their values.
    if (std::fabs(p.x - n.x) < 0.00001) {
      hx = p.x;
      hy = (p.y + n.y) / 2;
      return;
    }
    hx = (p.x + n.x) / 2;
    computer.Seek(hx);
    hy = computer.GetValue(hx);
    return;
  }
  // Each curvature places the handle within the box spanned by the two points: -1 is at the first
  // point, 0 in the middle and 1 at the next point.
  hx = ((1 - p.cx) * p.x + (1 + p.cx) * n.x) / 2;
  hy = ((1 - p.c) * p.y + (1 + p.c) * n.y) / 2;
}

void EkEnvelopeGraph::GetCurvatureHandle(int32_t index, double& hx, double& hy) {
  ComputeCurvatureHandle(*Envelope, Computer, index, hx, hy);
}

// The lowest index wins where marks overlap. OnLeftDown and other callers already hold Lock when
// they come here, so Lock must allow nested locking by one thread; the same goes for the other hit
// tests.
int32_t EkEnvelopeGraph::FindPointAt(EkGraphEditor*, int32_t px, int32_t py) {
  if (!mapped_) return -1;
  EkSynchronizerLocker locker(Lock);
  const EkEnvelope& e = *Envelope;
  for (int32_t i = 0; i < e.Points.Count(); ++i)
    if (std::abs(TruncX(e.Points[i]->x) - px) <= Dp(5) && std::abs(TruncY(e.Points[i]->y) - py) <= Dp(5)) return i;
  return -1;
}

int32_t EkEnvelopeGraph::FindCurvatureHandleAt(EkGraphEditor*, int32_t px, int32_t py) {
  if (!mapped_) return -1;
  EkSynchronizerLocker locker(Lock);
  const EkEnvelope& e = *Envelope;
  for (int32_t i = 0; i + 1 < e.Points.Count(); ++i) {
    if (!HasHandle(*e.Points[i])) continue;
    double hx, hy;
    GetCurvatureHandle(i, hx, hy);
    // The reach of Dp(4) is slightly more than the drawn radius of Dp(3).
    if (std::abs(TruncX(hx) - px) <= Dp(4) && std::abs(TruncY(hy) - py) <= Dp(4)) return i;
  }
  return -1;
}

// The whole bar counts as a hit, not just its ends, and left tells on which side of the point the
// pointer is; the exact centre counts as right. Without a hit, left keeps the value the caller
// gave it.
int32_t EkEnvelopeGraph::FindSmoothingHandleAt(EkGraphEditor*, int32_t px, int32_t py, bool& left) {
  if (!mapped_) return -1;
  EkSynchronizerLocker locker(Lock);
  const EkEnvelope& e = *Envelope;
  if (e.Points.Count() < 2) return -1;
  for (int32_t i = 0; i < e.Points.Count(); ++i) {
    const Pt& p = *e.Points[i];
    if (std::abs(TruncY(p.y) - py) > Dp(5)) continue;
    double start, end;
    e.GetSmoothingBounds(i, start, end);
    const int32_t x = TruncX(p.x);
    if (std::abs(x - px) <= Dp(8) || (TruncX(start) <= px && px <= TruncX(end))) {
      left = px < x;
      return i;
    }
  }
  return -1;
}

int32_t EkEnvelopeGraph::FindSegmentAt(EkGraphEditor*, int32_t px, int32_t py) {
  if (!mapped_) return -1;
  EkSynchronizerLocker locker(Lock);
  const double x = ValueX(px);
  Computer.Seek(x);
  const double v = Computer.GetValue(x);
  // Only the vertical distance in the pointer's own column counts, so a steep segment offers a
  // narrow target.
  if (std::abs(TruncY(v) - py) > 2) return -1;
  const int32_t s = Envelope->FindSegment(x);
  // The curve runs on flat beyond the last point, but no segment starts there. Such a hit is
  // refused because callers go on to read Points[i + 1].
  return s < Envelope->Points.Count() - 1 ? s : -1;
}

// Collects the selected points, or all points when none is selected. The list holds pointers to
// the live points, not copies, so it is good only while the envelope keeps them.
void EkEnvelopeGraph::CollectTargetPoints(EkList<EkEnvelopePoint*>& points) {
  const bool any = Envelope->CountSelected() > 0;
  for (EkEnvelopePoint* p : Envelope->Points)
    if (!any || (p->Flags & Pt::Selected) != 0) points.Add(p);
}

void EkEnvelopeGraph::ShowContextMenu(EkGraphEditor* editor, EkPoint pointer, EkList<EkEnvelopePoint*>& points,
                                      bool insertAllowed) {
  EkEnvelopeGraphMenu menu(editor, this, pointer, points, insertAllowed);
  menu.ExecuteMenu();
}

// ---- Edits.

void EkEnvelopeGraph::AddPointAt(EkGraphEditor* editor, int32_t px, int32_t py, int32_t direction) {
  // direction is the previous pointer x minus the present one, so it is negative when drawing to
  // the right. It picks the side on which a neighbour made superfluous by the new point may be
  // dropped; 0, as from a double click, keeps both.
  EkEnvelope& e = *Envelope;
  if (e.Points.Count() >= MaxPoints) {
    flags &= ~Dragging;
    return;
  }
  {
    EkSynchronizerLocker locker(Lock);
    auto* point = new Pt;
    point->x = PixelToValueX(editor, px, e.SnapToGridX != 0);
    point->y = PixelToValueY(editor, py, e.SnapToGridY != 0);
    // Ends at the first point with a larger x, so a new point at the same x as existing ones goes
    // after them.
    int32_t f = 0;
    while (f < e.Points.Count() && !(point->x < e.Points[f]->x)) ++f;
    if (!e.Points.IsEmpty()) {
      // The new point continues the segment it splits, taking the type of the point before it, or
      // of the first point when it goes to the front. Only two flags are copied, so it does not
      // start out selected, locked or fixed.
      const Pt& model = *e.Points[f > 0 ? f - 1 : 0];
      point->Type = model.Type;
      point->SmoothingType = model.SmoothingType;
      point->Flags = model.Flags & (Pt::LockSides | Pt::Proportional);
    }
    e.Points.InsertAt(f, point);
    e.Normalize();
    // Looked up by pointer because normalising may have changed the positions. DragIndex follows,
    // so that the drag begun by a double click moves the new point.
    const int32_t w = e.Points.IndexOf(point);
    DragIndex = w;
    if (w < 0) {
      // Normalising dropped it (no room left at the range's end).
      flags &= ~Dragging;
    } else {
      // Drop the neighbour that lies on the line through the new point.
      auto onLine = [&](double ax, double ay, double bx, double by, double cx, double cy) {
        // Tests whether B lies within half a pixel, vertically, of the line from A to C. With A =
        // (0, 0), C = (10, 20) and B = (5, 10.3) the line gives 10, which is 0.3 off, so B counts
        // as on it. If A and C share x, the division gives infinity or NaN, the comparison fails
        // and B is kept.
        return std::fabs(ay + (bx - ax) / (cx - ax) * (cy - ay) - by) < 0.5;
      };
      auto x = [&](int32_t i) { return (e.Points[i]->x + OffsetX) * ScaleX + OriginX; };
      auto y = [&](int32_t i) { return (e.Points[i]->y + OffsetY) * ScaleY + OriginY; };
      // Needs two points on the left: w - 2 anchors the line and w - 1 is the candidate. Deleting
      // the candidate moves the new point down by one, so DragIndex has to follow.
      if (direction < 0 && w > 1) {
        if (onLine(x(w - 2), y(w - 2), x(w - 1), y(w - 1), px, py)) {
          e.Points.DeleteAt(w - 1);
          DragIndex = w - 1;
        }
      } else if (direction > 0 && w < e.Points.Count() - 2) {
        if (onLine(px, py, x(w + 1), y(w + 1), x(w + 2), y(w + 2))) e.Points.DeleteAt(w + 1);
      }
    }
  }
  editor->Invalidate();
  SetChanged(true);
}

void EkEnvelopeGraph::DrawAt(EkGraphEditor* editor, int32_t px, int32_t py, int32_t previousX) {
  if (!mapped_) return;
  EkEnvelope& e = *Envelope;
  bool found = false;
  {
    EkSynchronizerLocker locker(Lock);
    // The strip runs from just after the previous position to 3 pixels beyond the pointer, so fast
    // moves leave no gap and the column drawn last time is spared. Moving from 100 to 110 covers
    // 101..113, moving back from 110 to 100 covers 97..109, and a press without movement covers 3
    // pixels to each side.
    int32_t from = previousX < px ? previousX + 1 : px - 3;
    int32_t to = previousX > px ? previousX - 1 : px + 3;
    if (e.SnapToGridX != 0) {
      // Both ends move to grid positions and gain a pixel, so a point sitting on one of those grid
      // lines is inside the strip despite truncation.
      from = TruncX(PixelToValueX(editor, from, true)) - 1;
      to = TruncX(PixelToValueX(editor, to, true)) + 1;
    }
    const int32_t lo = RoundX(e.MinX), hi = RoundX(e.MaxX);
    from = std::clamp(from, lo, hi);
    to = std::clamp(to, lo, hi);
    const double y = PixelToValueY(editor, py, e.SnapToGridY != 0);
    for (int32_t i = 0; i < e.Points.Count();) {
      Pt& p = *e.Points[i];
      const int32_t x = TruncX(p.x);
      if (x < from || x > to) {
        ++i;
        continue;
      }
      // Without snapping, free points in the strip are deleted to make way for one new point. With
      // snapping, and for points that may not be deleted, the existing point takes the drawn value
      // instead. The index stays put after a deletion, because the next point has moved into its
      // place.
      if (IsFree(p) && e.SnapToGridX == 0) {
        e.Points.DeleteAt(i);
        continue;
      }
      // A locked point keeps its value as well as its place.
      if ((p.Flags & (Pt::FixedY | Pt::Locked)) == 0) p.y = y;
      // Set for a locked point as well: a point that stays in the strip, changed or not, keeps a
      // new one from being added there.
      found = true;
      ++i;
    }
    e.Normalize();
    e.RemoveDuplicates();
  }
  SetChanged(true);
  editor->Invalidate();
  // Called after the block has released the lock; AddPointAt takes it again itself.
  if (!found && e.Points.Count() < MaxPoints) AddPointAt(editor, px, py, previousX - px);
}

void EkEnvelopeGraph::EraseAt(EkGraphEditor* editor, int32_t px, int32_t, int32_t previousX) {
  if (!mapped_) return;
  EkEnvelope& e = *Envelope;
  bool erased = false;
  {
    EkSynchronizerLocker locker(Lock);
    const int32_t from = previousX < px ? previousX + 1 : previousX == px ? px : px - 3;
    const int32_t to = previousX > px ? previousX - 1 : px + 3;
    for (int32_t i = 0; i < e.Points.Count();) {
      const int32_t x = TruncX(e.Points[i]->x);
      // Points that are locked or fixed in an axis survive the eraser.
      if (x >= from && x <= to && IsFree(*e.Points[i])) {
        e.Points.DeleteAt(i);
        erased = true;
      } else {
        ++i;
      }
    }
    e.Normalize();
  }
  // The change is reported only when a point really went, whereas the redraw is requested either
  // way.
  if (erased) SetChanged(true);
  editor->Invalidate();
}

bool EkEnvelopeGraph::DeletePointUnderCursor(EkGraphEditor* editor, int32_t px, int32_t py) {
  EkEnvelope& e = *Envelope;
  // A result of false means that nothing was deleted, and OnDoubleClick then tries the handles and
  // finally adds a point.
  if (e.Points.Count() <= MinPoints) return false;
  {
    EkSynchronizerLocker locker(Lock);
    DragIndex = FindPointAt(editor, px, py);
    if (DragIndex < 0 || !IsFree(*e.Points[DragIndex])) return false;
    e.Points.DeleteAt(DragIndex);
    e.Normalize();
  }
  SetChanged(true);
  editor->Invalidate();
  return true;
}

// ---- Mouse and keys.

int32_t EkEnvelopeGraph::OnMouse(EkGraphEditor* editor, const EkSystemEvent& event) {
  if (Envelope == nullptr) return 0;
  const EkPoint at = editor->GetAbsolutePosition();
  // Event positions are turned into positions relative to the editor, which the hit tests and
  // edits below expect.
  const int32_t px = event.x - at.x, py = event.y - at.y;
  const uint8_t keys = event.modifiers;
  switch (event.type) {
    case Ev::LeftDown: {
      // Where both locks are needed, the window's is taken here first and Lock later inside the
      // handler. Keep that order, since two threads taking them in opposite orders could wait for
      // each other forever.
      EkSyncLocker window(editor->GetLock(), EkSyncExclusive);
      return OnLeftDown(editor, px, py, keys);
    }
    case Ev::LeftDoubleClick: {
      EkSyncLocker window(editor->GetLock(), EkSyncExclusive);
      return OnDoubleClick(editor, px, py);
    }
    case Ev::RightDown: {
      // A plain right press is left alone, as the context menu opens on release; only Ctrl starts
      // erasing.
      if ((keys & Ev::CtrlKey) == 0) return 0;
      EkSyncLocker window(editor->GetLock(), EkSyncExclusive);
      EraseAt(editor, px, py, px);
      LastX = px;
      LastY = py;
      return 1;
    }
    case Ev::MiddleDown:
      DrawAt(editor, px, py, px);
      LastX = px;
      LastY = py;
      return 1;
    case Ev::MouseMove: {
      EkSyncLocker window(editor->GetLock(), EkSyncExclusive);
      return OnMove(editor, px, py, keys);
    }
    case Ev::LeftUp: {
      EkSyncLocker window(editor->GetLock(), EkSyncExclusive);
      return OnLeftUp(editor, keys);
    }
    case Ev::RightUp: return OnRightUp(editor, px, py, keys);
    case Ev::MiddleUp: return PostPendingChange() ? 1 : 0;
    case Ev::MouseWheel: return OnWheel(editor, px, py, event.wheelDelta);
    case Ev::KeyDown:
      // Ctrl let go before A (as a quick Ctrl+A often is) still selects.
      if (event.keyCode == kKeyA) ctrlAtA_ = (keys & Ev::CtrlKey) != 0;
      return 0;
    case Ev::KeyUp: return OnKeyUp(editor, event.keyCode, keys);
    default: return 0;
  }
}

int32_t EkEnvelopeGraph::OnLeftDown(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys) {
  SetChanged(false);
  flags &= ~Dragging;
  if (px < 0 || py < 0 || px >= editor->sizex || py >= editor->sizey) return 0;
  EkEnvelope& e = *Envelope;
  // Dragging stays cleared here, which is what sends the following moves to DrawAt in OnMove
  // instead of to a drag.
  if ((keys & Ev::CtrlKey) != 0 || e.DrawingMode != 0) {
    DrawAt(editor, px, py, px);
    LastX = px;
    LastY = py;
    return 1;
  }
  EkSynchronizerLocker locker(Lock);
  flags |= Dragging;
  LastX = px;
  LastY = py;
  bool left = false;
  // The order of the tests is the priority where targets overlap: point, curvature handle,
  // smoothing bar, segment, and a selection band if nothing fits. A target that may not be moved
  // falls through to the next test, so a point fixed in both axes can still have its smoothing bar
  // dragged. GetCursor and OnRightUp test in the same order.
  int32_t i = FindPointAt(editor, px, py);
  if (i >= 0 && !IsFixedBoth(*e.Points[i]) && !IsLocked(*e.Points[i])) {
    DragIndex = i;
    // The whole selection moves only if the grabbed point belongs to it and is not its sole
    // member.
    const bool selection = (e.Points[i]->Flags & Pt::Selected) != 0 && e.CountSelected() > 1;
    DragMode = selection ? kEnvelopeDragSelection : kEnvelopeDragPoint;
  } else if ((i = FindCurvatureHandleAt(editor, px, py)) >= 0 && !IsLocked(*e.Points[i])) {
    DragIndex = i;
    DragMode = kEnvelopeDragCurvature;
  } else if ((i = FindSmoothingHandleAt(editor, px, py, left)) >= 0 && !IsLocked(*e.Points[i])) {
    DragIndex = i;
    DragMode = left ? kEnvelopeDragSmoothLeft : kEnvelopeDragSmoothRight;
  } else if ((i = FindSegmentAt(editor, px, py)) >= 0 && !IsLocked(*e.Points[i]) && !IsLocked(*e.Points[i + 1])) {
    DragIndex = i;
    // Kept as pointers because an index may stop matching once normalising has moved points during
    // the drag.
    DragSegmentStart = e.Points[i];
    DragSegmentEnd = e.Points[i + 1];
    DragMode = kEnvelopeDragSegment;
  } else {
    DragMode = kEnvelopeDragBand;
    // The corners are stored as values, not pixels, so the band stays attached to the curve if the
    // mapping changes meanwhile.
    BandX0 = BandX1 = ValueX(px);
    BandY0 = BandY1 = ValueY(py);
    // Shift keeps the earlier selection and adds to it; OnLeftUp makes the same test.
    if ((keys & Ev::ShiftKey) == 0) e.DeselectAll();
    editor->Invalidate();
  }
  return 1;
}

int32_t EkEnvelopeGraph::OnDoubleClick(EkGraphEditor* editor, int32_t px, int32_t py) {
  if (px < 0 || py < 0 || px >= editor->sizex || py >= editor->sizey) return 0;
  // Deleting a point comes first, then resetting a curvature or smoothing handle, and only a
  // double click that meets none of these adds a point.
  if (DeletePointUnderCursor(editor, px, py)) return 1;
  EkEnvelope& e = *Envelope;
  {
    EkSynchronizerLocker locker(Lock);
    bool left = false;
    int32_t i = FindCurvatureHandleAt(editor, px, py);
    if (i >= 0 && !IsLocked(*e.Points[i])) {
      e.Points[i]->cx = 0;
      e.Points[i]->c = 0;
    } else if ((i = FindSmoothingHandleAt(editor, px, py, left)) >= 0 && !IsLocked(*e.Points[i])) {
      e.Points[i]->SmoothX1 = 0;
      e.Points[i]->SmoothX2 = 0;
    } else {
      i = -1;
    }
    if (i >= 0) {
      // Released before the event is posted, so that nothing the change sets off finds the lock
      // still held here.
      locker.Unlock();
      editor->Invalidate();
      PostChange();
      return 1;
    }
    e.DeselectAll();
  }
  // The drag has to be set up before AddPointAt, which clears Dragging again when the envelope is
  // full or the new point was dropped. Setting it afterwards would start a drag without a point.
  DragMode = kEnvelopeDragPoint;
  flags |= Dragging;
  AddPointAt(editor, px, py, 0);
  return 1;
}

int32_t EkEnvelopeGraph::OnMove(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys) {
  if ((flags & Dragging) != 0) {
    if (DragMode == kEnvelopeDragBand) {
      BandX1 = ValueX(px);
      BandY1 = ValueY(py);
      editor->Invalidate();
    } else if (mapped_) {
      {
        EkSynchronizerLocker locker(Lock);
        switch (DragMode) {
          case kEnvelopeDragPoint:
          case kEnvelopeDragSelection: DragPoints(editor, px, py, keys); break;
          case kEnvelopeDragCurvature: DragCurvature(px, py); break;
          case kEnvelopeDragSegment: DragSegment(editor, px, py, keys); break;
          default: DragSmoothing(px); break;
        }
      }
      SetChanged(true);
      editor->Invalidate();
    }
  } else if (editor->GetFlag(EkControlFlag::middlePressed) ||
             (editor->GetFlag(EkControlFlag::leftPressed) &&
              (Envelope->DrawingMode != 0 || (keys & Ev::CtrlKey) != 0))) {
    DrawAt(editor, px, py, LastX);
  } else if ((keys & Ev::CtrlKey) != 0 && editor->GetFlag(EkControlFlag::rightPressed)) {
    EraseAt(editor, px, py, LastX);
  }
  // Stored last, because the handlers above read LastX and LastY as the previous position, to get
  // the distance moved or the strip swept.
  LastX = px;
  LastY = py;
  return 1;
}

void EkEnvelopeGraph::DragPoints(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys) {
  EkEnvelope& e = *Envelope;
  if (DragIndex < 0 || DragIndex >= e.Points.Count()) {
    flags &= ~Dragging;
    return;
  }
  Pt* p = e.Points[DragIndex];
  // The grabbed point leads the selection, so if it cannot move, nothing does.
  if (IsFixedBoth(*p) || IsLocked(*p)) return;
  const bool selection = DragMode == kEnvelopeDragSelection;
  auto moves = [&](const Pt& q, int32_t fixedBit) {
    return (q.Flags & (fixedBit | Pt::Locked)) == 0 && (selection ? (q.Flags & Pt::Selected) != 0 : &q == p);
  };
  // Adds d, limited so that p stays inside lo..hi, to one axis of the moving set.
  auto shift = [&](double d, double Pt::*axis, double lo, double hi, int32_t fixedBit) {
    // The limit is measured on the grabbed point alone and the same distance is then added to
    // every moving point, which keeps their spacing. Example: p at 9 with hi = 10 and d = 3 gives
    // d = 1, so a selected point at 5 goes to 6.
    d = std::clamp(p->*axis + d, lo, hi) - p->*axis;
    if (!std::isfinite(d)) return;
    for (Pt* q : e.Points)
      if (moves(*q, fixedBit)) q->*axis += d;
  };
  // Shift gives a fine drag without snapping: a pixel moves the point by 1/10000 of the full
  // range, whatever the zoom, for example 0.001 in a range of 10.
  if ((keys & Ev::ShiftKey) != 0) {
    if ((p->Flags & Pt::FixedX) == 0)
      shift((px - LastX) * 0.0001 * (e.MaxX - e.MinX), &Pt::x, e.MinX, e.MaxX, Pt::FixedX);
    if ((p->Flags & Pt::FixedY) == 0)
      shift((LastY - py) * 0.0001 * (e.MaxY - e.MinY), &Pt::y, e.MinY, e.MaxY, Pt::FixedY);
  } else {
    if ((p->Flags & Pt::FixedX) == 0) {
      double v = PixelToValueX(editor, px, e.SnapToGridX != 0);
      if (selection)
        shift(v - p->x, &Pt::x, e.MinX, e.MaxX, Pt::FixedX);
      else
        p->x = v;
    }
    // The axes are handled apart, so a point fixed in one of them can still be dragged along the
    // other.
    if ((p->Flags & Pt::FixedY) == 0) {
      double v = PixelToValueY(editor, py, e.SnapToGridY != 0);
      if (selection)
        shift(v - p->y, &Pt::y, e.MinY, e.MaxY, Pt::FixedY);
      else
        p->y = v;
    }
  }
  e.Normalize();
  // Found again by pointer, since a point dragged past a neighbour may have a new position in the
  // list.
  DragIndex = e.Points.IndexOf(p);
  // Normalising may have dropped the point: the drag has nothing left to move.
  if (DragIndex < 0) flags &= ~Dragging;
}

void EkEnvelopeGraph::DragCurvature(int32_t px, int32_t py) {
  EkEnvelope& e = *Envelope;
  if (DragIndex < 0 || DragIndex + 1 >= e.Points.Count()) {
    flags &= ~Dragging;
    return;
  }
  Pt& p = *e.Points[DragIndex];
  const Pt& n = *e.Points[DragIndex + 1];
  const int32_t mask = TypeMask(p);
  // Previous minus present position, so positive values mean movement to the left or upward.
  const double dx = LastX - px, dy = LastY - py;
  if ((mask & Pt::HandleOnCurve) != 0) {
    if ((mask & Pt::UsesCx) != 0) p.cx = Finite(p.cx + dx * 0.005, p.cx);
    // The handle's place follows from the curve here, so the drag is relative: 200 pixels change a
    // curvature by 1. The sign depends on the segment's direction: moving up by 10 pixels lowers c
    // by 0.05 on a rising segment and raises it by 0.05 otherwise.
    if ((mask & Pt::UsesC) != 0) p.c = Finite(p.c + (n.y > p.y ? -dy : dy) * 0.005, p.c);
  } else {
    // Ends that share x (or y) leave that curvature as it was.
    if ((mask & Pt::UsesCx) != 0 && n.x != p.x) p.cx = Finite(2 * (ValueX(px) - p.x) / (n.x - p.x) - 1, p.cx);
    // Inverts the formula of ComputeCurvatureHandle, so the handle lands under the pointer. With
    // p.y = 2, n.y = 6 and the pointer at 5, c = 2 * 3 / 4 - 1 = 0.5, and the handle is drawn at
    // (0.5 * 2 + 1.5 * 6) / 2 = 5.
    if ((mask & Pt::UsesC) != 0 && n.y != p.y) p.c = Finite(2 * (ValueY(py) - p.y) / (n.y - p.y) - 1, p.c);
  }
  // Keeps a handle that is placed by its curvatures inside the box between the two points, however
  // far the pointer goes.
  p.cx = std::clamp(p.cx, -1.0, 1.0);
  p.c = std::clamp(p.c, -1.0, 1.0);
}

void EkEnvelopeGraph::DragSegment(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys) {
  EkEnvelope& e = *Envelope;
  // The pointers are only compared until both are known to be in the list, since a point deleted
  // during the drag must not be read.
  if (e.Points.IndexOf(DragSegmentStart) < 0 || e.Points.IndexOf(DragSegmentEnd) < 0) {
    flags &= ~Dragging;
    return;
  }
  // In the normal case this is the pointer's value minus the curve's value at the pointer, which
  // brings the line to the pointer. That value comes from the live envelope, as the computer may
  // still hold the curve of the last paint.
  double dy;
  if ((keys & Ev::CtrlKey) != 0)
    dy = (LastY - py) * 0.0001 * (e.MaxY - e.MinY);
  else
    dy = PixelToValueY(editor, py, e.SnapToGridY != 0) - e.GetValue(PixelToValueX(editor, px, e.SnapToGridX != 0));
  if (!std::isfinite(dy)) return;
  // Both ends get the same distance, so the segment keeps its slope unless one end is fixed or
  // locked; then only the other end moves and the line tilts.
  for (Pt* p : {DragSegmentStart, DragSegmentEnd})
    if ((p->Flags & (Pt::FixedY | Pt::Locked)) == 0) p->y += dy;
  e.Normalize();
}

void EkEnvelopeGraph::DragSmoothing(int32_t px) {
  EkEnvelope& e = *Envelope;
  if (DragIndex < 0 || DragIndex >= e.Points.Count() || e.Points.Count() < 2) {
    flags &= ~Dragging;
    return;
  }
  Pt& p = *e.Points[DragIndex];
  double left, right;
  e.GetSmoothingRange(DragIndex, left, right);
  const bool isLeft = DragMode == kEnvelopeDragSmoothLeft;
  const double side = isLeft ? left : right;
  double& amount = isLeft ? p.SmoothX1 : p.SmoothX2;
  // An empty smoothing range leaves the amount as it was.
  if (side == p.x) return;
  // The amount is the fraction of the way from the point to the end of its smoothing range. With
  // the point at 5, the left end at 3 and the pointer at 4, it is (4 - 5) / (3 - 5) = 0.5. A
  // pointer on the opposite side gives a negative fraction, which becomes 0.
  const double s = std::clamp(Finite((ValueX(px) - p.x) / (side - p.x), amount), 0.0, 1.0);
  if ((p.Flags & Pt::LockSides) != 0)
    p.SmoothX1 = p.SmoothX2 = s;
  else
    amount = s;
}

int32_t EkEnvelopeGraph::OnLeftUp(EkGraphEditor* editor, uint8_t keys) {
  const bool ended = (flags & Dragging) != 0;
  if (ended) {
    flags &= ~Dragging;
    if (DragMode == kEnvelopeDragBand) {
      {
        // The selection is made only now, from the final band; until then Paint merely colours the
        // points inside it. Selecting redraws the editor but does not count as a change of the
        // envelope.
        EkSynchronizerLocker locker(Lock);
        EkEnvelope& e = *Envelope;
        if ((keys & Ev::ShiftKey) == 0) e.DeselectAll();
        if (BandX0 > BandX1) std::swap(BandX0, BandX1);
        if (BandY0 > BandY1) std::swap(BandY0, BandY1);
        for (Pt* p : e.Points)
          if (p->x + kTolerance >= BandX0 && BandX1 + kTolerance >= p->x && p->y + kTolerance >= BandY0 &&
              BandY1 + kTolerance >= p->y)
            p->Flags |= Pt::Selected;
      }
      editor->Invalidate();
    }
  }
  if (PostPendingChange()) return 1;
  return ended ? 1 : 0;
}

int32_t EkEnvelopeGraph::OnRightUp(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys) {
  // With Ctrl this release ends an erasing stroke, so it reports the pending change instead of
  // opening a menu.
  if ((keys & (Ev::ShiftKey | Ev::CtrlKey)) != 0) return PostPendingChange() ? 1 : 0;
  EkEnvelope& e = *Envelope;
  EkList<EkEnvelopePoint*> targets;
  bool insert = true;
  {
    EkSynchronizerLocker locker(Lock);
    bool left = false;
    int32_t i = -1;
    // In drawing mode the handles are not painted, so the hit tests are skipped and the menu
    // concerns the selection or all points.
    if (e.DrawingMode != 0) {
      CollectTargetPoints(targets);
    } else if ((i = FindPointAt(editor, px, py)) >= 0) {
      insert = false;
      if ((e.Points[i]->Flags & Pt::Selected) != 0 && e.CountSelected() > 1)
        CollectTargetPoints(targets);
      else
        targets.Add(e.Points[i]);
    } else if ((i = FindCurvatureHandleAt(editor, px, py)) >= 0 ||
               (i = FindSmoothingHandleAt(editor, px, py, left)) >= 0) {
      targets.Add(e.Points[i]);
    } else if ((i = FindSegmentAt(editor, px, py)) >= 0) {
      targets.Add(e.Points[i]);
      targets.Add(e.Points[i + 1]);
    } else {
      CollectTargetPoints(targets);
    }
  }
  // Opened after the lock has been released, because painting needs that lock to copy the envelope
  // while the menu is up.
  ShowContextMenu(editor, {px, py}, targets, insert);
  return 1;
}

int32_t EkEnvelopeGraph::OnWheel(EkGraphEditor* editor, int32_t px, int32_t py, int32_t delta) {
  EkEnvelope& e = *Envelope;
  bool left = false;
  if (e.DrawingMode != 0) return 0;
  const int32_t i = FindSmoothingHandleAt(editor, px, py, left);
  if (i < 0) return 0;
  // Whole notches only, so a high-resolution wheel acts once per 120.
  wheelRemainder_ += delta;
  // Division truncates toward zero, so the remainder keeps its sign and both directions behave
  // alike. Three events of 50 add up to 150, which makes one notch and leaves 30; -150 gives -1
  // and leaves -30.
  const int32_t notches = wheelRemainder_ / kWheelStep;
  wheelRemainder_ -= notches * kWheelStep;
  // The event still counts as consumed, since it was aimed at a handle.
  if (notches == 0) return 1;
  {
    EkSynchronizerLocker locker(Lock);
    // Over a selected point the wheel changes every selected point, otherwise just the one under
    // the pointer. At 0.05 a notch, 20 notches go from no smoothing to full.
    const bool selection = (e.Points[i]->Flags & Pt::Selected) != 0;
    const double step = 0.05 * notches;
    for (int32_t k = 0; k < e.Points.Count(); ++k) {
      Pt& p = *e.Points[k];
      if (selection ? (p.Flags & Pt::Selected) == 0 : k != i) continue;
      if ((p.Flags & Pt::LockSides) != 0) {
        // Both sides are derived from SmoothX1, so amounts that differed become equal at the first
        // notch.
        p.SmoothX1 = p.SmoothX2 = std::clamp(p.SmoothX1 + step, 0.0, 1.0);
      } else {
        p.SmoothX1 = std::clamp(p.SmoothX1 + step, 0.0, 1.0);
        p.SmoothX2 = std::clamp(p.SmoothX2 + step, 0.0, 1.0);
      }
    }
  }
  PostChange();
  editor->Invalidate();
  return 1;
}

int32_t EkEnvelopeGraph::OnKeyUp(EkGraphEditor* editor, int32_t key, uint8_t keys) {
  EkEnvelope& e = *Envelope;
  if (key == kKeyDelete) {
    {
      EkSynchronizerLocker locker(Lock);
      // With nothing selected the key is reported as not consumed.
      if (e.CountSelected() == 0) return 0;
      e.DeleteSelected();
    }
    PostChange();
    editor->Invalidate();
    return 1;
  }
  // The mark is read and cleared only when A itself is released. The release of Ctrl, which may
  // come before it, must leave the mark in place, and the short-circuit takes care of that.
  const bool ctrlAtPress = key == kKeyA && std::exchange(ctrlAtA_, false);
  if (key == kKeyA && ((keys & Ev::CtrlKey) != 0 || ctrlAtPress)) {
    {
      EkSynchronizerLocker locker(Lock);
      e.SelectAll();
    }
    editor->Invalidate();
    return 1;
  }
  return 0;
}

// ---- Cursor and help.

int32_t EkEnvelopeGraph::GetCursor(EkGraphEditor* editor, int32_t x, int32_t y, int32_t) {
  // During a drag the cursor follows the drag mode without hit tests, as the pointer may have left
  // its target. The default case covers both smoothing modes.
  if ((flags & Dragging) != 0) {
    switch (DragMode) {
      case kEnvelopeDragBand: return EkStdCursor::Arrow;
      case kEnvelopeDragPoint:
      case kEnvelopeDragSelection: return EkStdCursor::Move;
      case kEnvelopeDragCurvature: return EkStdCursor::Link;
      case kEnvelopeDragSegment: return EkStdCursor::ArrowUD;
      default: return EkStdCursor::ArrowLR;
    }
  }
  const uint8_t keys = editor->GetMouseKeyState();
  if ((keys & Ev::AltKey) != 0) return -1;
  if (Envelope == nullptr) return -1;
  EkEnvelope& e = *Envelope;
  if (e.DrawingMode != 0) return EkStdCursor::Pen;
  EkSynchronizerLocker locker(Lock);
  bool left = false;
  // Uses the same order and the same lock tests as OnLeftDown, so the cursor announces what a
  // plain press would grab; keep the two in step.
  int32_t i = FindPointAt(editor, x, y);
  if (i >= 0 && !IsFixedBoth(*e.Points[i]) && !IsLocked(*e.Points[i])) return EkStdCursor::Move;
  if ((i = FindCurvatureHandleAt(editor, x, y)) >= 0 && !IsLocked(*e.Points[i])) return EkStdCursor::Link;
  if ((i = FindSmoothingHandleAt(editor, x, y, left)) >= 0 && !IsLocked(*e.Points[i])) return EkStdCursor::ArrowLR;
  if ((i = FindSegmentAt(editor, x, y)) >= 0 && !IsLocked(*e.Points[i]) && !IsLocked(*e.Points[i + 1]))
    return EkStdCursor::ArrowUD;
  return (keys & Ev::CtrlKey) != 0 ? EkStdCursor::Pen : EkStdCursor::Arrow;
}

void EkEnvelopeGraph::GetHelpText(EkXmlItem& help) {
  static constexpr const char* kItems[] = {
      "<control>Left mouse button</control> can be used to select points. If there is a <i>point</i>, you can move "
      "it (or the entire selection) by dragging it. If there is a <i>curvature circle</i>, you can setup tension by "
      "dragging it. If there is a <i>line</i>, you can drag both edge points of it. If there is a <i>smoothing "
      "controller</i>, you can drag its size. Hold <control>Shift</control> to drag more accurately. Hold "
      "<control>Ctrl</control> to create a new point and remove any points above or below.",
      "<control>Left mouse button double click</control> can be used to create a new point. If there is a "
      "<i>point</i>, it will be removed instead. If there is a <i>curvature circle</i>, zero tension will be set. If "
      "there is a <i>smoothing controller</i>, zero size will be set.",
      "<control>Right mouse button</control> shows a context menu relevant to object under the cursor or the entire "
      "selection. Hold <control>Ctrl</control> to create or remove any points above or below.",
      "<control>Middle mouse button</control> drag creates a new point and removes any points above or below. It is "
      "equal to holding Ctrl and dragging using left mouse button.",
      "<control>Mouse wheel</control> over a point modifies its smoothing controller. If the point is selected, the "
      "entire selection is modified.",
      "<control>Ctrl+A</control> selects all points. <control>Delete</control> deletes all selected points.",
  };
  // Each item is created under help as its parent, and no pointer to it is kept here.
  for (const char* text : kItems) new EkXmlItem(&help, "controlitem", EkTranslate(text));
}
