// Content controls: the shared content under its lock, its measures for the
// sizing passes, its painting, and the label.
#include "controls/ek_control_content.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"

class EkControlContent::MeasuringDrawer {
 public:
  explicit MeasuringDrawer(EkControl* control) : control_(control) {
    EkStyle* style = control->GetStyle();
    renderer_ = style != nullptr ? style->GetRenderer(control) : nullptr;
    drawer_ = renderer_ != nullptr ? renderer_->CreateDrawer(control) : nullptr;
  }
  ~MeasuringDrawer() {
    if (drawer_ != nullptr) renderer_->DeleteDrawer(control_, drawer_);
  }
  MeasuringDrawer(const MeasuringDrawer&) = delete;
  MeasuringDrawer& operator=(const MeasuringDrawer&) = delete;

  EkDrawer* Get() const { return drawer_; }

 private:
  EkControl* control_;
  EkRenderer* renderer_ = nullptr;
  EkDrawer* drawer_ = nullptr;
};

EkControlContent::EkControlContent(EkControl* parent, const EkString& id, const EkContentHandle& handle)
    : EkControl(parent, id), content(handle) {}

EkControlContent::~EkControlContent() = default;

void EkControlContent::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSynchronizerLocker own(contentLock);
  EkContentData::ReplaceFromXml(content, element);
}

void EkControlContent::GetContentMinimalSize(int32_t& width, int32_t& height) {
  width = height = 0;
  // The window lock first, as everywhere, so that the two locks never cross.
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  MeasuringDrawer drawer(this);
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
  MeasuringDrawer drawer(this);
  EkContentHandle shown = GetContent();
  if (drawer.Get() == nullptr || shown.IsEmpty()) return 0;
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

EkContentHandle* EkControlContent::GetContentHandle() { return &content; }

void EkControlContent::SetContent(const EkContentHandle& handle) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkSynchronizerLocker own(contentLock);
    content = handle;
    PrepareContent(content);
  }
  Invalidate();
}

void EkControlContent::SetWhiteContent(bool withBorders) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSynchronizerLocker own(contentLock);
  if (content.IsEmpty()) content = EkContentHandle::Create();
  content.MakeUnique();
  if (EkContentData* data = content.Get()) {
    data->textColorIndex = -1;
    data->textColor = EkColor{255, 255, 255, 255};
    if (withBorders) data->SetBorders(8, 8);
  }
}

EkStatic::EkStatic(EkControl* parent, const EkString& id, const EkContentHandle& handle, bool plastic)
    : EkControlContent(parent, id, handle) {
  controlType = EkControlType::Static;
  SetFlag(EkControlFlag::tabStop, false);
  if (plastic) SetFlag(EkControlFlag::plastic, true);
}
