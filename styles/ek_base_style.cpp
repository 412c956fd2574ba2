/*
 * Implements the base style: it owns the resource library, reads and scales images from it,
 * exchanges colours and resize factors with a configuration, and answers controls' questions about
 * colours, borders, captions and sizes. A library must be loaded before anything that goes through
 * GetResources, which throws without one; the geometry works from the style's metrics and per-type
 * tables instead. LoadConfiguration writes into the library's index and not into the style's
 * members, so its values take effect only when the definition is read again.
 */
#include "styles/ek_base_style.h"

#include "controls/ek_control.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_enum_tables.h"
#include "platform/ek_image.h"
#include "streams/ek_resource_library.h"
#include "styles/ek_skin_values.h"
#include "styles/ek_textured_style.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace {

std::atomic<EkStyleConfigurationHook> configurationHook{nullptr};

EkControl* AsControl(EkWindowClient* client) { return dynamic_cast<EkControl*>(client); }

// The per-type tables have kControlTypes entries, so a type from a control is tested here before
// it is used as an index.
bool HasTable(int32_t type) { return type >= 0 && type < EkBaseStyle::kControlTypes; }

int32_t CaptionTypeOf(EkWindowClient* client) {
  EkControl* control = AsControl(client);
  return control != nullptr ? control->captionType : 0;
}

// A client that is null or not an EkControl reads as having no flag set.
bool HasFlag(EkWindowClient* client, EkControlFlag flag) {
  EkControl* control = AsControl(client);
  return control != nullptr && control->GetFlag(flag);
}

// value x factor toward zero; a factor from a skin or a configuration may be
// anything, so the product saturates and NaN gives 0.
int32_t Scale(int32_t value, double factor) {
  // A value of 7 with factor 1.5 gives 10.5 and returns 10; -7 returns -10. The tests come before
  // the cast because converting NaN or an out-of-range double to an integer is undefined.
  const double product = value * factor;
  if (std::isnan(product)) return 0;
  if (product >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (product <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(product);
}

EkString MainColorName(int32_t i) { return EkFormat("maincolor{0}", i); }

[[noreturn]] void ThrowTooLarge(const EkString& id) {
  throw EkException(EkFormat(EkTranslate("Style image is too large ({0})."), id));
}

}  // namespace

void EkSetStyleConfigurationHook(EkStyleConfigurationHook hook) { configurationHook.store(hook); }

EkBaseStyle::~EkBaseStyle() {
  delete resources;
  resources = nullptr;
}

// ---- resources

void EkBaseStyle::LoadResources(EkStream& stream) {
  auto fresh = std::make_unique<EkResourceLibrary>();
  fresh->Load(stream);
  // Load has succeeded by now; had it thrown, the old library would still be in place. Pointers
  // and references into the old library dangle from here on.
  delete resources;
  resources = fresh.release();
}

void EkBaseStyle::SaveResources(EkStream& stream) { GetResources()->Save(stream); }

EkResourceLibrary* EkBaseStyle::GetResources() {
  if (resources == nullptr) throw EkException(EkTranslate("Style resources have not been loaded."));
  return resources;
}

bool EkBaseStyle::ResizeApplies(double factorX, double factorY) {
  // Images keep their own size while both factors lie from 1.0 to just under 1.5. Factors 1.0 and
  // 1.25 give false; 0.9 and 1.0 give true through the smaller one, 1.0 and 1.5 through the
  // larger.
  const double lo = std::min(factorX, factorY), hi = std::max(factorX, factorY);
  return lo < 1.0 || hi + 1e-50 >= 1.5;
}

void EkBaseStyle::LoadStyleBitmap(EkBitmap& bitmap, const EkString& id, bool resize) {
  // desktopScale counts towards the threshold in ResizeApplies: a resizeX of 1.0 on a desktopScale
  // of 1.5 already scales the image.
  const double x = resizeX * desktopScale, y = resizeY * desktopScale;
  LoadStyleImage(bitmap, id, resize && ResizeApplies(x, y), x, y, nullptr);
}

void EkBaseStyle::LoadStyleImage(EkBitmap& bitmap, const EkString& id, bool resize, double factorX, double factorY,
                                 int64_t* pixelsLeft) {
  EkResourceLibrary* library = GetResources();
  const bool present = library->Has(id);
  int32_t width = 1, height = 1;
  // The size is read and checked ahead of the image itself, so one that is too large is refused
  // before its bitmap is made. An id the library lacks keeps the size 1 x 1.
  if (present) EkReadTGASize(library->Find(id).Open(), width, height);
  if (width > kMaxImageSide || height > kMaxImageSide) ThrowTooLarge(id);
  int32_t newWidth = width, newHeight = height;
  if (resize && width > 0 && height > 0) {
    // Never below one pixel: a 1 x 1 placeholder must not vanish.
    newWidth = std::max(1, Scale(width, factorX));
    newHeight = std::max(1, Scale(height, factorY));
    if (newWidth > kMaxImageSide || newHeight > kMaxImageSide) ThrowTooLarge(id);
  }
  if (pixelsLeft != nullptr) {
    // The charge covers the larger extent in each direction, before or after scaling: 100 x 50
    // scaled to 50 x 100 costs 100 * 100 = 10000 pixels. The product is 64-bit so it cannot
    // overflow, and the caller's budget is reduced only when the image fits.
    const int64_t pixels = int64_t{std::max(width, newWidth)} * std::max(height, newHeight);
    if (pixels > *pixelsLeft) ThrowTooLarge(id);
    *pixelsLeft -= pixels;
  }
  if (present) {
    bitmap.LoadTGAResource(library->Find(id), true);
  } else {
    // A missing image becomes one transparent pixel instead of an error. It is resized like the
    // others, so with resizing on and both factors 2.5 it ends up 2 x 2.
    bitmap.CreateSystemBitmap(1, 1, true);
    bitmap.Pixels()[0] = EkColor{0, 0, 0, 0};
  }
  if (bitmap.width > 0 && bitmap.height > 0) bitmap.Resize(newWidth, newHeight);
}

// ---- configuration

void EkBaseStyle::LoadConfiguration(EkXmlItem& config) {
  EkXmlItem& root = GetResources()->Index();
  for (int32_t i = 0; i < 4; ++i) {
    const EkString name = MainColorName(i);
    // A colour the configuration lacks keeps the library's value, while a missing resize factor is
    // written as 1.
    if (config.HasAttribute(name)) root.SetAttribute(name, config.GetAttribute(name));
  }
  root.SetAttributeDouble("ResizeX", config.GetAttribute("ResizeX", "1.000000").ToDouble());
  root.SetAttributeDouble("ResizeY", config.GetAttribute("ResizeY", "1.000000").ToDouble());
}

void EkBaseStyle::SaveConfiguration(EkXmlItem& config) {
  EkXmlItem& root = GetResources()->Index();
  for (int32_t i = 0; i < 4; ++i) {
    const EkString name = MainColorName(i);
    // Colours are taken from the library's index but the factors from the members, so a colour
    // changed only in mainColors is not saved until it has been written to the index.
    config.SetAttribute(name, root.GetRequiredAttribute(name));
  }
  config.SetAttributeDouble("ResizeX", resizeX);
  config.SetAttributeDouble("ResizeY", resizeY);
}

bool EkBaseStyle::ShowConfiguration(EkWindowClient* parent) {
  // Read once into a local so that the test and the call use the same pointer. Without a hook the
  // answer is false, meaning nothing was applied.
  EkStyleConfigurationHook hook = configurationHook.load();
  return hook != nullptr && hook(this, parent);
}

// ---- resource getters

EkBitmap* EkBaseStyle::GetIcon(int32_t index, EkWindowClient*, uint8_t) { return &icons[index]; }

EkBitmap* EkBaseStyle::GetBitmap(int32_t index, EkWindowClient*, uint8_t) { return &bitmaps[index]; }

EkFont* EkBaseStyle::GetFont(int32_t index, EkWindowClient*, uint8_t) { return &fonts[index]; }

EkCursor* EkBaseStyle::GetCursor(int32_t index, EkWindowClient*, uint8_t) { return &cursors[index]; }

int32_t EkBaseStyle::GetMetric(int32_t index) { return metrics[index]; }

uint8_t EkBaseStyle::GetTextShadowAlpha(EkWindowClient* control) {
  const int32_t type = control != nullptr ? control->GetControlType() : -1;
  return HasTable(type) ? contentRendering[type].textShadowAlpha : 255;
}

float EkBaseStyle::GetStateFactor(uint8_t state) const {
  // The disabled factor replaces the starting 1, and the other states multiply onto it: a disabled
  // factor of 0.5 and a clicked factor of 0.8 give 0.4.
  float factor = (state & EkStyleStateFlags::Enabled) != 0 ? 1.0f : alphaFactors[DisabledFactor];
  if ((state & EkStyleStateFlags::Focused) != 0) factor *= alphaFactors[FocusedFactor];
  if ((state & EkStyleStateFlags::Highlighted) != 0) factor *= alphaFactors[HighlightedFactor];
  if ((state & EkStyleStateFlags::Clicked) != 0) factor *= alphaFactors[ClickedFactor];
  return factor;
}

EkColor& EkBaseStyle::GetColor(EkColor& color, int32_t index, EkWindowClient* control, uint8_t state) {
  color = colors[index];
  if (control == nullptr) return color;
  const float alpha = GetStateFactor(state) * static_cast<float>(color.a);
  // Written as !(alpha > 0.0f) so that NaN also ends as 0, and bounded before the cast, which is
  // undefined outside the byte's range. Alpha 200 becomes 100 with factor 0.5 and 255 with factor
  // 2.
  color.a = !(alpha > 0.0f) ? 0 : alpha >= 255.0f ? 255 : static_cast<uint8_t>(alpha);
  // The two flags cancel each other: brightness is inverted when exactly one is set, and only for
  // colour indices below 5. Hue and saturation stay, so a value of 200 becomes 55. The alpha
  // worked out above is saved across HsvToRgb, which rewrites the colour.
  if (index < 5 && HasFlag(control, EkControlFlag::inverted) != HasFlag(control, EkControlFlag::highlighted)) {
    uint8_t hue = 0, saturation = 0, value = 0;
    color.ToHSV(hue, saturation, value);
    const uint8_t alphaKept = color.a;
    HsvToRgb(color, hue, saturation, static_cast<uint8_t>(255 - value));
    color.a = alphaKept;
  }
  return color;
}

// ---- geometry

void EkBaseStyle::BorderOf(EkWindowClient* control, int32_t kind, int32_t& x, int32_t& y) {
  // With frameVariant the kind is ignored, so GetClientRects gives such a control the same
  // rectangle for frame and client.
  if (HasFlag(control, EkControlFlag::frameVariant)) {
    x = metrics[EkStdSize::WindowBorderSizeX];
    y = metrics[EkStdSize::WindowBorderSizeY];
  } else {
    GetBorderSize(control->GetControlType(), kind, x, y);
  }
}

int32_t EkBaseStyle::CaptionBand(EkWindowClient* control, int32_t captionType, bool windowFrame) {
  return GetCaptionHeight(control->GetControlType(), captionType, windowFrame) + GetCaptionGrowth(control);
}

void EkBaseStyle::AdjustClientForCaption(EkWindowClient* control, EkRect& client) {
  const int32_t captionType = CaptionTypeOf(control);
  // The caption band replaces the top border already in client.top; it is not added to it.
  // SizeFromContent counts the same way.
  if (captionType != 0) client.top = CaptionBand(control, captionType, HasFlag(control, EkControlFlag::frameVariant));
}

int32_t EkBaseStyle::AddFrameSize(EkWindowClient* control, bool vertical, int32_t size) {
  int32_t x = 0, y = 0;
  BorderOf(control, 0, x, y);
  return size + 2 * (vertical ? y : x);
}

int32_t EkBaseStyle::SubtractFrameSize(EkWindowClient* control, bool vertical, int32_t size) {
  int32_t x = 0, y = 0;
  BorderOf(control, 0, x, y);
  return size - 2 * (vertical ? y : x);
}

void EkBaseStyle::GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) {
  const EkSize size = control->GetEffectiveSize();
  int32_t x = 0, y = 0;
  BorderOf(control, 0, x, y);
  // The edges are inclusive: a width of 100 with a border of 4 runs from 4 to 95, which is 92
  // pixels.
  frame = {x, y, size.width - 1 - x, size.height - 1 - y};
  AdjustClientForCaption(control, frame);
  BorderOf(control, 1, x, y);
  client = {x, y, size.width - 1 - x, size.height - 1 - y};
  AdjustClientForCaption(control, client);
}

bool EkBaseStyle::IsPointInside(EkWindowClient* control, int32_t x, int32_t y) {
  return control->GetVisibleRect().Contains(x, y);
}

bool EkBaseStyle::IsPointInCaption(EkWindowClient* control, int32_t, int32_t y) {
  const int32_t type = control->GetControlType(), captionType = CaptionTypeOf(control);
  // Without a caption, the top border of kind 1 stands in for it below.
  if (captionType != 0) return y < CaptionBand(control, captionType, false);
  int32_t bx = 0, by = 0;
  GetBorderSize(type, 1, bx, by);
  return y < by;
}

void EkBaseStyle::GetMinimalClientSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  const int32_t type = control->GetControlType();
  if (!HasTable(type)) {
    width = height = 0;
    return;
  }
  int32_t x = 0, y = 0;
  BorderOf(control, 0, x, y);
  width = minimalSizes[type].width - 2 * x;
  height = minimalSizes[type].height - 2 * y;
}

void EkBaseStyle::GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  const int32_t type = control->GetControlType();
  if (!HasTable(type)) {
    width = height = 0;
    return;
  }
  // The minimum wins over a smaller default: 80 against a minimum of 100 gives 100.
  width = std::max(defaultSizes[type].width, minimalSizes[type].width);
  height = std::max(defaultSizes[type].height, minimalSizes[type].height);
}

void EkBaseStyle::GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  const int32_t type = control->GetControlType(), captionType = CaptionTypeOf(control);
  width = 0;
  if (captionType != 0) {
    height = CaptionBand(control, captionType, HasFlag(control, EkControlFlag::frameVariant));
    return;
  }
  int32_t bx = 0, by = 0;
  GetBorderSize(type, 1, bx, by);
  height = 2 * by;
}

int32_t EkBaseStyle::ScaleX(int32_t value) { return Scale(value, resizeX * desktopScale); }

int32_t EkBaseStyle::ScaleY(int32_t value) { return Scale(value, resizeY * desktopScale); }

void EkBaseStyle::SizeFromContent(EkWindowClient* control, int32_t contentWidth, int32_t contentHeight, int32_t& width,
                                  int32_t& height, int32_t borderKind) {
  const int32_t captionType = CaptionTypeOf(control);
  int32_t x = 0, y = 0;
  BorderOf(control, borderKind, x, y);
  width = contentWidth + 2 * x;
  // With a caption the band takes the place of the top border, so only the bottom one is added:
  // content 100, band 20 and border 4 give 124, against 108 without a caption.
  height = captionType != 0
               ? contentHeight + CaptionBand(control, captionType, HasFlag(control, EkControlFlag::frameVariant)) + y
               : contentHeight + 2 * y;
}

// ---- preparation and hooks

void EkBaseStyle::PrepareControl(EkWindowClient* control) {
  bool inverted = false;
  // The walk starts at the control itself and stops at the first type whose invert is 0 or 1;
  // other values, and types without a table, defer to the parent. A control with -1 in a parent
  // with 1 is inverted even if the window above has 0. When no type decides, the result is false.
  for (EkWindowClient* c = control; c != nullptr; c = c->GetParent()) {
    const int32_t type = c->GetControlType();
    const int32_t invert = HasTable(type) ? contentRendering[type].invert : -1;
    if (invert == 0 || invert == 1) {
      inverted = invert == 1;
      break;
    }
  }
  // The flag is written for false as well, which clears a setting left from an earlier parent or
  // skin. GetColor reads it later.
  if (EkControl* target = AsControl(control)) target->SetFlag(EkControlFlag::inverted, inverted);
}

int32_t EkBaseStyle::HandleControlEvent(EkWindowClient*, const EkSystemEvent&) { return 0; }

void EkBaseStyle::ReleaseControl(EkWindowClient*) {}
