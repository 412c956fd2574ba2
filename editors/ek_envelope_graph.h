// EkEnvelopeGraph: the graph through which a user sees and edits one
// EkEnvelope inside an EkGraphEditor. It maps envelope values to the editor's
// pixels, paints the curve (filled towards BaseValue), the points with their
// smoothing bars, the curvature handles and the rubber band, and turns mouse
// and key input into edits of the points.
//
// Pixels are the editor control's own; values are the envelope's. A plot
// without width or height, or an envelope whose ranges are empty, maps
// nothing: the graph then paints and hits nothing.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "editors/ek_graph.h"
#include "presets/ek_preset_manager.h"

#include <cstdint>

class EkContentHandle;
class EkDrawer;
class EkEnvelopeGraph;
class EkGraphEditor;
class EkSynchronizer;
class EkXmlItem;
struct EkSystemEvent;

// What the preset manager needs of an edited envelope: the envelope, the lock
// that guards it and a way to tell its owner that it changed.
//
// Preset payload, on the preset element the manager supplies:
//   <preset minx=".." maxx=".." miny=".." maxy=".."   12 decimals; the ranges
//                                                     saved, never restored
//           DrawingMode=".." ...>                     the envelope's XML form
//     <Point .../> ...
//   </preset>
class EkEnvelopePresetBase : public EkPresetBase {
 public:
  virtual EkEnvelope* GetEnvelope() = 0;
  virtual EkSynchronizer* GetLock() { return nullptr; }
  virtual void NotifyChanged() {}

  // The ranges, then the envelope; true.
  bool SavePreset(EkXmlItem& preset, int32_t count, EkControl* window, bool replace);
  // The points and mode bytes read into the edited envelope, clamped into its
  // ranges; then NotifyChanged outside the lock. A preset the envelope reader
  // refuses throws its message and leaves the envelope as it was.
  bool LoadPreset(EkXmlItem& preset);
  // The preset's picture as content's icon when its ranges are the edited
  // envelope's; false, content untouched, for other ranges or a refused preset.
  bool MakePresetIcon(EkXmlItem& preset, EkContentHandle& content, EkControl* control);

 protected:
  EkEnvelopePresetBase() = default;
  ~EkEnvelopePresetBase() = default;
};

class EkEnvelopeGraphBase : public EkGraph {};

// The envelope and the value-to-pixel transform of the last update.
template <class Base>
class EkGraphWithRanges : public Base {
 public:
  EkEnvelope* Envelope = nullptr;
  double OffsetX = 0.0;        // minus the first visible x
  double ScaleX = 0.0;         // pixels per x unit
  double InverseScaleX = 0.0;  // x units per pixel
  double OriginX = 0.0;        // the plot's left column
  double OffsetY = 0.0;
  double ScaleY = 0.0;  // negative: larger values lie higher
  double InverseScaleY = 0.0;
  double OriginY = 0.0;  // the plot's bottom row
  double InverseRangeX = 0.0;
  double InverseRangeY = 0.0;
};

enum EkEnvelopeDragMode : int32_t {
  kEnvelopeDragBand = 0,
  kEnvelopeDragPoint = 1,
  kEnvelopeDragSelection = 2,
  kEnvelopeDragCurvature = 3,
  kEnvelopeDragSegment = 4,
  kEnvelopeDragSmoothLeft = 5,
  kEnvelopeDragSmoothRight = 6,
};

using EkEnvelopePointTextFunction = void (*)(EkString& out, EkEnvelopeGraph* graph, EkEnvelopePoint* point);

class EkEnvelopeGraph : public EkGraphWithRanges<EkEnvelopeGraphBase>, public EkEnvelopePresetBase {
 public:
  enum EnvelopeFlag : uint32_t {
    Dragging = 0x10,
    Filled = 0x20,
    ChangePending = 0x80,
    NotifyEveryChange = 0x400,
    OwnsEnvelope = 0x800,
  };

  EkEnvelopeGraph();
  ~EkEnvelopeGraph() override;

  // A new empty envelope of its own (ranges 0..1).
  void ResetPoints();
  // Edits envelope, deleting it with the graph when own is set.
  void SetPoints(EkEnvelope* envelope, bool own);

  void GetRange(double* minX, double* maxX, double* minY, double* maxY) override;
  void UpdateTransform(EkGraphEditor* editor) override;
  void Paint(EkGraphEditor* editor, EkDrawer* drawer) override;
  int32_t OnMouse(EkGraphEditor* editor, const EkSystemEvent& event) override;
  int32_t GetCursor(EkGraphEditor* editor, int32_t x, int32_t y, int32_t context) override;
  void GetHelpText(EkXmlItem& help) override;
  bool SaveXml(EkXmlItem& item) override;
  void LoadXml(EkXmlItem& item) override;

  EkEnvelope* GetEnvelope() override { return Envelope; }
  EkSynchronizer* GetLock() override { return Lock; }
  void NotifyChanged() override;

  // With NotifyEveryChange every call posts ChangedEvent; otherwise the
  // argument becomes ChangePending, which the end of a drag posts.
  void SetChanged(bool pending);

  // Whether the last transform update gave a usable mapping.
  bool IsMapped() const { return mapped_; }
  // Pixel positions: truncated toward zero, or rounded with halves upward.
  int32_t TruncX(double x) const;
  int32_t TruncY(double y) const;
  int32_t RoundX(double x) const;
  int32_t RoundY(double y) const;
  double ValueX(double px) const { return (px - OriginX) * InverseScaleX - OffsetX; }
  double ValueY(double py) const { return (py - OriginY) * InverseScaleY - OffsetY; }
  // The value under a pixel, snapped to the editor's grid when snap is set.
  double PixelToValueX(EkGraphEditor* editor, const double& px, bool snap);
  double PixelToValueY(EkGraphEditor* editor, const double& py, bool snap);

  // Hit tests in editor pixels; -1 when nothing is there.
  int32_t FindPointAt(EkGraphEditor* editor, int32_t px, int32_t py);
  int32_t FindCurvatureHandleAt(EkGraphEditor* editor, int32_t px, int32_t py);
  int32_t FindSmoothingHandleAt(EkGraphEditor* editor, int32_t px, int32_t py, bool& left);
  int32_t FindSegmentAt(EkGraphEditor* editor, int32_t px, int32_t py);
  // The curvature handle of the segment from point index to the next.
  void GetCurvatureHandle(int32_t index, double& hx, double& hy);
  static void ComputeCurvatureHandle(const EkEnvelope& envelope, EkEnvelopeComputer& computer, int32_t index,
                                     double& hx, double& hy);

  // Edits under the pointer.
  void AddPointAt(EkGraphEditor* editor, int32_t px, int32_t py, int32_t direction);
  void DrawAt(EkGraphEditor* editor, int32_t px, int32_t py, int32_t previousX);
  void EraseAt(EkGraphEditor* editor, int32_t px, int32_t py, int32_t previousX);
  bool DeletePointUnderCursor(EkGraphEditor* editor, int32_t px, int32_t py);

  // The whole envelope over the drawer's area less a one-pixel border, in the
  // drawer's "shape" colour; MaxY on row 0. Nothing for an area of two pixels
  // or less, or an envelope without extent.
  static void Draw(const EkEnvelope& envelope, EkDrawer* drawer, int32_t op);

  // The selected points in list order, or all points when none is selected.
  void CollectTargetPoints(EkList<EkEnvelopePoint*>& points);
  // The properties menu for points (not owned), opened at the pointer.
  virtual void ShowContextMenu(EkGraphEditor* editor, EkPoint pointer, EkList<EkEnvelopePoint*>& points,
                               bool insertAllowed);

  int32_t DragMode = kEnvelopeDragBand;
  int32_t DragIndex = 0;
  EkEnvelopePoint* DragSegmentStart = nullptr;  // not owned
  EkEnvelopePoint* DragSegmentEnd = nullptr;    // not owned
  int32_t LastX = 0;
  int32_t LastY = 0;
  double BandX0 = 0.0, BandY0 = 0.0, BandX1 = 0.0, BandY1 = 0.0;
  int32_t MinPoints = 0;
  int32_t MaxPoints = 2147483647;
  EkEnvelopePointTextFunction PointTextFunction = nullptr;
  EkSynchronizer* Lock = nullptr;  // guards Envelope; not owned
  EkEnvelopeComputer Computer;     // the curve as at the last paint
  double BaseValue = 0.0;
  int32_t StepCount = -1;
  float StepValues[32] = {};
  EkControl::NotifyEvent ChangedEvent;

 private:
  int32_t OnLeftDown(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys);
  int32_t OnDoubleClick(EkGraphEditor* editor, int32_t px, int32_t py);
  int32_t OnMove(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys);
  int32_t OnLeftUp(EkGraphEditor* editor, uint8_t keys);
  int32_t OnRightUp(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys);
  int32_t OnWheel(EkGraphEditor* editor, int32_t px, int32_t py, int32_t delta);
  int32_t OnKeyUp(EkGraphEditor* editor, int32_t key, uint8_t keys);
  void DragPoints(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys);
  void DragCurvature(int32_t px, int32_t py);
  void DragSegment(EkGraphEditor* editor, int32_t px, int32_t py, uint8_t keys);
  void DragSmoothing(int32_t px);
  // A posted change that a drag kept pending; true when one was posted.
  bool PostPendingChange();
  void PostChange();
  EkString PointText(EkGraphEditor* editor, EkEnvelopePoint* point);
  void PaintFeedback(EkGraphEditor* editor, EkDrawer* drawer, const EkEnvelope& copy);

  bool mapped_ = false;
  int32_t wheelRemainder_ = 0;  // wheel delta short of a whole notch
  bool ctrlAtA_ = false;        // A went down with Ctrl held
};
