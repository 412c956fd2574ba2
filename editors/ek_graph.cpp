/*
 * Gives graph layers their default behaviour: a colour with opacity applied, a unit range, and
 * handlers that paint nothing and claim no input. A graph with its own overlay painter is drawn
 * through a child control that shifts the drawer into the editor's coordinates. The clip scope
 * puts the drawer's previous clip back when it ends.
 */
#include "editors/ek_graph.h"

#include "core/ek_enum_tables.h"
#include "editors/ek_graph_editor.h"
#include "raster/ek_drawer.h"

#include <algorithm>

namespace {

uint8_t ScaledAlpha(uint8_t alpha, float opacity) {
  float a = std::clamp(static_cast<float>(alpha) * opacity, 0.0f, 255.0f);
  if (!(a == a)) a = 0.0f;  // a NaN opacity draws as faintly as possible
  auto result = static_cast<uint8_t>(a);
  // 128 at opacity 0.5 gives 64, while 1 at 0.5 truncates to 0 and is lifted to 1.
  return result == 0 ? uint8_t{1} : result;
}

}  // namespace

void EkGraph::GetColor(EkColor& out, EkGraphEditor*, EkDrawer* drawer) {
  // Copied by value first, so out may refer to ownColor itself.
  EkColor source = ownColor.a != 0 ? ownColor : drawer->GetColor(standardColor);
  out = source;
  out.a = ScaledAlpha(source.a, opacity);
}

void EkGraph::GetRange(double* xmin, double* xmax, double* ymin, double* ymax) {
  *xmin = 0.0;
  *xmax = 1.0;
  *ymin = 0.0;
  *ymax = 1.0;
}

void EkGraph::Paint(EkGraphEditor*, EkDrawer*) {}
int32_t EkGraph::OnMouse(EkGraphEditor*, const EkSystemEvent&) { return 0; }
int32_t EkGraph::GetCursor(EkGraphEditor*, int32_t, int32_t, int32_t) { return -1; }
void EkGraph::GetHelpText(EkXmlItem&) {}
void EkGraph::UpdateTransform(EkGraphEditor*) {}
bool EkGraph::SaveXml(EkXmlItem&) { return false; }
void EkGraph::LoadXml(EkXmlItem&) {}

void EkGraph::FillRectWithBorder(EkDrawer* drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index) {
  EkColor color = drawer->GetColor(index);
  int32_t left = std::min(x0, x1), right = std::max(x0, x1);
  int32_t top = std::min(y0, y1), bottom = std::max(y0, y1);
  EkColor fill = color;
  // An alpha of 255 gives (256 * 50) >> 8 = 50, while the outline below stays opaque.
  fill.a = static_cast<uint8_t>(((color.a + 1) * 50) >> 8);
  drawer->FillRectangle(left, top, right, bottom, fill, EkColorOp::Alphablend);
  EkColor outline = color;
  outline.a = 255;
  drawer->Rectangle(left, top, right, bottom, outline, EkColorOp::Alphablend);
}

EkGraph::EkOverlayPainter::EkOverlayPainter(EkGraphEditor* editorArg, const EkString& name, EkGraph* graphArg)
    : EkControl(editorArg, name), graph(graphArg), editor(editorArg), invalidator(this) {
  controlType = EkControlType::NoBackground;
  SetFlag(EkControlFlag::overlay, true);
}

void EkGraph::EkOverlayPainter::Paint(EkDrawer* drawer) {
  // The graph paints in the editor's coordinates; this control starts at the
  // point area's corner.
  EkDrawer view(drawer, -editor->pointArea.left, -editor->pointArea.top);
  graph->Paint(editor, &view);
}

// The old clip is read before the new one is set. Nested scopes on one drawer must end in reverse
// order, or an outer clip is put back too early.
EkDrawerClipScope::EkDrawerClipScope(EkDrawer* drawer, const EkRect& rect, bool intersect)
    : drawer_(drawer), saved_(drawer->GetClipRect()) {
  drawer_->SetClipRect(intersect ? EkRect::Intersect(saved_, rect) : rect);
}

EkDrawerClipScope::~EkDrawerClipScope() { drawer_->SetClipRect(saved_); }
