// Content controls: the shared content under its lock, its measures for the
// sizing passes, its painting, and the label.
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"

// Stores the handle as given without running PrepareContent, which SetContent does; a virtual call
// from here could not reach a subclass override anyway.
EkControlContent::EkControlContent(EkControl* parent, const EkString& id, const EkContentHandle& handle)
    : EkControl(parent, id), content(handle) {}

EkControlContent::~EkControlContent() = default;

void EkControlContent::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  // Taken exclusively because ReplaceFromXml changes the handle itself; painting and measuring
  // hold this lock in shared mode.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSynchronizerLocker own(contentLock);
  EkContentData::ReplaceFromXml(content, element);
}

void EkControlContent::GetContentMinimalSize(int32_t& width, int32_t& height) {
  // Set first, so that the early return for a missing drawer or an empty content reports 0 x 0.
  width = height = 0;
  // The window lock first, as everywhere, so that the two locks never cross.
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  EkMeasuringDrawer drawer(this);
  // GetContent takes both locks again, so they must be re-entrant for the thread that holds them.
  // Being virtual, it may also give something other than the content member.
  EkContentHandle shown = GetContent();
  if (drawer.Get() == nullptr || shown.IsEmpty()) return;
  if (GetFlag(EkControlFlag::plastic)) {
    width = shown->GetMinimumWidth(shown, drawer.Get());
    height = shown->GetMinimumHeight(shown, drawer.Get());
  } else {
    shown->GetSize(shown, drawer.Get(), width, height);
  }
}

int32_t EkControlContent::ComputePlasticSize(int32_t axis, int32_t length) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  EkMeasuringDrawer drawer(this);
  EkContentHandle shown = GetContent();
  if (drawer.Get() == nullptr || shown.IsEmpty()) return 0;
  // Any axis other than 1 is answered as a height for a width.
  if (axis == 1) return shown->GetWidthForHeight(shown, drawer.Get(), length);
  return shown->GetHeightForWidth(shown, drawer.Get(), length);
}

void EkControlContent::PaintBackground(EkDrawer* drawer) {
  if (!GetFlag(EkControlFlag::highlighted)) {
    EkControl::PaintBackground(drawer);
    return;
  }
  EkColor c = drawer->GetColor(EkStdColor::Shape);
  c.r = static_cast<uint8_t>(255 - c.r);
  c.g = static_cast<uint8_t>(255 - c.g);
  c.b = static_cast<uint8_t>(255 - c.b);
  // The + 1 lets a fully opaque colour keep the whole state alpha: 128 * 256 / 256 = 128. A colour
  // alpha of 127 with a state alpha of 200 gives 200 * 128 / 256 = 100.
  c.a = static_cast<uint8_t>((drawer->GetStateAlpha() * (c.a + 1)) / 256);
  EkSize size = GetEffectiveSize();
  drawer->FillRectangle(0, 0, size.width - 1, size.height - 1, c, EkColorOp::Alphablend);
}

void EkControlContent::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  EkContentHandle shown = GetContent();
  if (!shown.IsEmpty()) shown.Draw(drawer, GetContentRect());
}

void EkControlContent::PrepareContent(EkContentHandle&) {}

EkContentHandle EkControlContent::GetContent() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  return content;
}

// Gives the address of the member and takes no lock, so a caller must hold both locks while using
// it and drop it before the control dies.
EkContentHandle* EkControlContent::GetContentHandle() { return &content; }

void EkControlContent::SetContent(const EkContentHandle& handle) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkSynchronizerLocker own(contentLock);
    content = handle;
    // Works on the stored handle, not on the caller's, so a subclass can replace it while both
    // locks still keep readers out.
    PrepareContent(content);
  }
  Invalidate();
}

void EkControlContent::SetWhiteContent(bool withBorders) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSynchronizerLocker own(contentLock);
  if (content.IsEmpty()) content = EkContentHandle::Create();
  // Done before the edits below, so that other holders of the same content keep their colour and
  // borders.
  content.MakeUnique();
  if (EkContentData* data = content.Get()) {
    data->textColorIndex = -1;
    data->textColor = EkColor{255, 255, 255, 255};
    if (withBorders) data->SetBorders(8, 8);
  }
}

EkStatic::EkStatic(EkControl* parent, const EkString& id, const EkContentHandle& handle, bool keepRatio)
    : EkControlContent(parent, id, handle) {
  controlType = EkControlType::Static;
  // Without tabStop IsFocusable fails, so SetFocus and the tab ring pass the label by.
  SetFlag(EkControlFlag::tabStop, false);
  SetFlag(EkControlFlag::partOfParent, true);
  if (!keepRatio) layoutRatio.width = 0;
}

// ---- Content setters and composites of every control.

void EkControl::SetContent(const EkContentHandle&) { ThrowNotImplemented("SetContent"); }

void EkControl::SetWrappingContent(const EkContentHandle& handle) {
  // For a filled handle the caller's reference and this one make a count of 2. At exactly 2 the
  // alignment is changed in place and the caller's content changes with it; at 3 a copy is made
  // first.
  EkContentHandle own = handle;
  // Held by someone besides the caller: change a copy, not what others show.
  if (handle.UseCount() > 2) own.MakeUnique();
  // Clears the one bit 0x10 and keeps the rest: 0x12 becomes 0x02.
  if (EkContentData* data = own.Get()) data->textAlignment = static_cast<uint8_t>(data->textAlignment & ~0x10u);
  SetContent(own);
}

EkContentHandle EkControl::GetCaptionContent() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (captionContent != nullptr) return *captionContent;
  return EkContentHandle::FromText(caption, EkContentData::kDefaultTextAlignment);
}

EkStatic* EkControl::AddLabeledControl(const EkContentHandle& labelContent, EkControl* control) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // An existing last layout is reused, so labels and controls from repeated calls can share one
  // layout.
  EkLayout* layout = layouts.Count() > 0 ? layouts.Last() : new EkLayoutGrid(this, 2, 0);
  auto* label = new EkStatic(this, control->GetID() + EkString("Label"), labelContent, false);
  // The label gives up both ratios and the control below gets a width of 100, so spare width goes
  // to the control.
  label->layoutRatio = {0, 0};
  layout->Add(label);
  control->layoutRatio.width = 100;
  control->linkedControl = label;
  layout->Add(control);
  return label;
}

EkPanelGradientBlack* EkControl::AddGradientHeader(const EkContentHandle& headerContent) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The panel's type matters: OnInputEvent finds it with a dynamic_cast and starts a move drag
  // from a press on it.
  auto* panel = new EkPanelGradientBlack(this, EkString("gradient"), headerContent, true);
  panel->SetFont(EkStdFont::Large3);
  (new EkLayoutTop(this))->Add(panel);
  SetCaptionType(0);
  SetFlag(EkControlFlag::captionDragOnly, false);
  SetFlag(EkControlFlag::frameVariant, true);
  new EkLayoutOccupyBorder(this, 10, 10, 10, 10);
  return panel;
}
