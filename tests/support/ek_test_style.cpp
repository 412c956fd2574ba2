#include "tests/support/ek_test_style.h"

#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"
#include "tests/common/ek_control_double.h"

#include <algorithm>

namespace EkTest {

namespace {

template <class T, size_t N>
T OfType(const std::array<T, N>& table, EkWindowClient* control) {
  int32_t type = control != nullptr ? control->GetControlType() : -1;
  return type >= 0 && static_cast<size_t>(type) < N ? table[type] : T{};
}

}  // namespace

std::string ControlName(EkWindowClient* control) {
  if (control == nullptr) return "null";
  if (auto* c = dynamic_cast<EkControl*>(control)) return c->GetIdPath().Utf8();
  if (auto* d = dynamic_cast<EkControlDouble*>(control)) return d->name;
  return "?";
}

namespace {

// Joins rect into the control's pending rectangle; false when it held it already.
bool MarkPending(EkWindowClient* control, const EkRect& rect) {
  EkRect pending = control->GetPendingRect();
  bool has = control->GetPendingFlag();
  if (has && pending.left <= rect.left && pending.top <= rect.top && rect.right <= pending.right &&
      rect.bottom <= pending.bottom)
    return false;
  control->SetPending(has ? EkRect{std::min(pending.left, rect.left), std::min(pending.top, rect.top),
                                   std::max(pending.right, rect.right), std::max(pending.bottom, rect.bottom)}
                          : rect,
                      true);
  return true;
}

}  // namespace

bool EkTestRenderer::InvalidateRect(EkWindowClient* control, const EkRect& rect) {
  if (recording) calls.push_back("InvalidateRect(" + ControlName(control) + "," + Describe(rect) + ")");
  if (!markPending) return invalidateAnswer;
  bool added = MarkPending(control, rect);
  if (control->GetControlType() != 0) return added;
  EkRect r = rect;
  for (EkWindowClient* c = control; c->GetParent() != nullptr; c = c->GetParent()) {
    EkPoint at = c->GetLayoutPosition();
    r = {r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
    if (c->GetParent()->GetControlType() != 0) return MarkPending(c->GetParent(), r) || added;
  }
  return added;
}

void EkTestRenderer::RenderControl(EkWindowClient* control, const EkRect& rect) {
  if (recording) calls.push_back("RenderControl(" + ControlName(control) + "," + Describe(rect) + ")");
  ++renders;
  renderedPixels += int64_t{rect.right - rect.left + 1} * (rect.bottom - rect.top + 1);
  if (target == nullptr || control->GetControlType() == 0) return;
  EkPoint at = control->GetAbsolutePosition();
  EkDrawerClip clip(target);
  EkDrawer view(target, at.x, at.y);
  view.SetClipRect(rect);
  control->PaintBackground(&view);
  control->Paint(&view);
}

void EkTestRenderer::ReleaseControlBitmap(EkWindowClient* control) {
  calls.push_back("ReleaseControlBitmap(" + ControlName(control) + ")");
}

void EkTestRenderer::ReleaseControl(EkWindowClient* control) {
  calls.push_back("ReleaseControl(" + ControlName(control) + ")");
}

EkTestStyle::EkTestStyle() {
  // A distinct opaque grey per type.
  for (size_t i = 0; i < typeFrameColor.size(); ++i) {
    auto level = static_cast<uint8_t>(0x10 * (i + 1));
    typeFrameColor[i] = EkColor{level, level, level, 255};
  }
}

int32_t EkTestStyle::Border(EkWindowClient* control) const { return OfType(typeFrameBorder, control); }

int32_t EkTestStyle::AddFrameSize(EkWindowClient* control, bool, int32_t size) { return size + 2 * Border(control); }

int32_t EkTestStyle::SubtractFrameSize(EkWindowClient* control, bool, int32_t size) {
  return size - 2 * Border(control);
}

void EkTestStyle::GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) {
  EkSize size = control->GetEffectiveSize();
  int32_t b = Border(control);
  frame = {0, 0, size.width - 1, size.height - 1};
  client = {b, b, size.width - 1 - b, size.height - 1 - b};
}

void EkTestStyle::GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  EkSize size = OfType(typeDefaultSize, control);
  width = size.width;
  height = size.height;
}

void EkTestStyle::GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  auto* c = dynamic_cast<EkControl*>(control);
  bool hasCaption = c != nullptr && c->captionType != 0;
  width = hasCaption ? captionSize.width : 0;
  height = hasCaption ? captionSize.height : 0;
}

EkRenderer* EkTestStyle::GetRenderer(EkWindowClient*) {
  return backBufferRenderer != nullptr ? backBufferRenderer : &testRenderer;
}

void EkTestStyle::DrawFrame(EkWindowClient* control, EkDrawer* drawer) {
  EkColor color = OfType(typeFrameColor, control);
  calls.push_back("DrawFrame(" + ControlName(control) + "," + EkColor::ToHexText(color).Utf8() + ")");
  if (!paintFrames || drawer == nullptr) return;
  EkSize size = control->GetEffectiveSize();
  drawer->FillRectangle(0, 0, size.width - 1, size.height - 1, color, EkColorOp::Copy);
  if (Border(control) > 0) drawer->Rectangle(0, 0, size.width - 1, size.height - 1, EkColor{0, 0, 0, 255}, EkColorOp::Copy);
}

void EkTestStyle::DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                               bool isCurrent) {
  EkStyleDouble::DrawSelector(control, drawer, rect, itemFlags, isCurrent);
  if (!paintFrames || drawer == nullptr) return;
  const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if ((itemFlags & 0x08) != 0) drawer->FillRectangle(l, t, r, b, EkColor{0xC0, 0x60, 0x20, 255}, EkColorOp::Copy);
  if ((itemFlags & 0x04) == 0) drawer->FillRectangle(l, (t + b) / 2, r, (t + b) / 2, EkColor{0x80, 0x80, 0x80, 255}, EkColorOp::Copy);
  if (isCurrent) drawer->Rectangle(l, t, r, b, EkColor{0x20, 0x20, 0xD0, 255}, EkColorOp::Copy);
}

void EkTestStyle::DrawItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState, const EkRect& rect) {
  EkStyleDouble::DrawItemCheckBox(control, drawer, checkState, rect);
  if (!paintFrames || drawer == nullptr) return;
  const EkColor black{0, 0, 0, 255};
  drawer->Rectangle(rect.left, rect.top, rect.right, rect.bottom, black, EkColorOp::Copy);
  const int32_t middle = (rect.top + rect.bottom) / 2;
  if (checkState == 1)
    drawer->FillRectangle(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2, black, EkColorOp::Copy);
  else if (checkState == 2)
    drawer->FillRectangle(rect.left + 2, middle, rect.right - 2, rect.bottom - 2, black, EkColorOp::Copy);
}

void EkTestStyle::ReleaseControl(EkWindowClient* control) { calls.push_back("ReleaseControl(" + ControlName(control) + ")"); }

void EkTestStyle::PrepareControl(EkWindowClient* control) { calls.push_back("PrepareControl(" + ControlName(control) + ")"); }

EkTestControlHost::EkTestControlHost() : previous_(EkSetControlHost(this)) {}

EkTestControlHost::~EkTestControlHost() { EkSetControlHost(previous_); }

void EkTestControlHost::RemoveWindow(EkWindowClient* window) {
  calls.push_back("RemoveWindow(" + ControlName(window) + ")");
  std::erase(windows, window);
}

void EkTestControlHost::ShowControlHelp(EkWindowClient* context, EkWindowClient* control) {
  calls.push_back("ShowControlHelp(" + ControlName(context) + "," + ControlName(control) + ")");
}

}  // namespace EkTest
