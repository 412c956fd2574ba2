#include "widgets/ek_progress.h"

#include "controls/ek_content.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer.h"
#include "raster/ek_drawer_contrast.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Floor, plus 1 when the remainder is at least 0.5, as an integer (saturated).
int64_t RoundHalfUp(double v) {
  if (!(v == v)) return 0;
  double f = std::floor(v);
  if (v - f >= 0.5) f += 1;
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::clamp(f, -kLimit, kLimit));
}

// The integer part of (length - 1) x fraction, held inside the 32-bit range.
int32_t EndOf(int32_t length, double fraction) {
  double end = std::trunc((length - 1) * fraction);
  if (!(end == end)) return 0;
  return static_cast<int32_t>(std::clamp(end, -2147483648.0, 2147483647.0));
}

// Single line, centred horizontally, from the top of its box.
constexpr uint8_t kPercentAlignment = 0x11;

// The rows, from the line's top, that the font's digits and per cent sign
// cover: every percentage sits on the same rows, whatever its digits. The
// whole line when the font draws none of them.
void InkRows(EkFont* font, int32_t& first, int32_t& last) {
  first = std::numeric_limits<int32_t>::max();
  last = std::numeric_limits<int32_t>::min();
  for (const char16_t c : std::u16string_view(u"0123456789%")) {
    const EkFontGlyph* glyph = font->GetGlyph(c);
    if (glyph == nullptr || glyph->mask == nullptr || glyph->mask->height <= 0) continue;
    first = std::min(first, glyph->top);
    last = std::max(last, glyph->top + glyph->mask->height - 1);
  }
  if (first > last) {
    first = 0;
    last = font->lineHeight - 1;
  }
}

}  // namespace

// ---- EkProgressBar.

EkProgressBar::EkProgressBar(EkControl* parent, const EkString& id, double minimumArg, double maximumArg)
    : EkControl(parent, id), minimum(minimumArg), maximum(maximumArg), position(minimumArg) {
  controlType = EkControlType::ProgressBar;
  SetFlag(EkControlFlag::tabStop, false);
  SetFlag(EkControlFlag::partOfParent, true);
  layoutRatio.height = 0;
  ApplyStyleDefaultSize();
}

void EkProgressBar::GetLayoutDrivenAxes(uint8_t& bits) { bits = 1; }

double EkProgressBar::ToFraction(double x) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (minimum == maximum) return 1.0;
  return (x - minimum) / (maximum - minimum);
}

double EkProgressBar::GetFraction() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return ToFraction(position);
}

double EkProgressBar::GetPosition() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return position;
}

void EkProgressBar::SetPosition(double x) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (x == position) return;
  double before = ToFraction(position);
  double after = ToFraction(x);
  position = x;
  if (RoundHalfUp(before * 100) != RoundHalfUp(after * 100)) {
    Invalidate();
    return;
  }
  EkSize size = GetEffectiveSize();
  int32_t a = EndOf(size.width, before), b = EndOf(size.width, after);
  InvalidateRect({std::min(a, b), 0, std::max(a, b), size.height - 1});
}

double EkProgressBar::Advance(double delta) {
  // Workers advance one bar together: read, add and set in one hold.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  SetPosition(position + delta);
  return position;
}

void EkProgressBar::SetRange(double minimumArg, double maximumArg, double positionArg) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  minimum = minimumArg;
  maximum = maximumArg;
  SetPosition(positionArg);
  Invalidate();
}

EkString EkProgressBar::PercentText(double fraction) { return EkFormat(EkString("{0}%"), RoundHalfUp(fraction * 100)); }

// The percentage over the filled and the empty part alike: each column of the
// text in the colour that reads on what the bar painted there. The digits'
// ink, not the line with its room for accents and descenders, is centred
// between the bar's top and bottom, so it keeps off both edges.
void EkProgressBar::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkString percent = PercentText(GetFraction());
  const EkSize size = GetEffectiveSize();
  // From the line's top to the bar's bottom; the text gets no border above.
  EkRect lineBox{0, 0, size.width - 1, size.height - 1};
  EkRect textBox = lineBox;
  if (EkFont* font = GetStyleFont()) {
    int32_t first = 0, last = 0;
    InkRows(font, first, last);
    const int32_t inkTop = (size.height - (last - first + 1)) / 2;
    lineBox.top = inkTop - first;
    const int32_t width = font->GetTextExtent(percent).width;
    textBox = {(size.width - width) / 2, inkTop, 0, inkTop + last - first};
    textBox.right = textBox.left + width - 1;
  }
  const auto draw = [&](EkColor color) {
    EkContentHandle text = EkContentHandle::FromText(percent, kPercentAlignment);
    text->textColorIndex = -1;
    text->textColor = color;
    text->SetBorders(-1, 0);
    text.Draw(drawer, lineBox);
  };
  // The colours are chosen on the ink's rows; the shadow reaches below them.
  EkDrawReadableText(drawer, textBox, drawer->GetColor(EkStdColor::Text), draw, false);
}

void EkProgressBar::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkReadDoubleAttribute(element, "ekmin", minimum);
  EkReadDoubleAttribute(element, "ekmax", maximum);
  EkReadDoubleAttribute(element, "value", position);
  Invalidate();
}
