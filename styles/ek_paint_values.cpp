// Value controls: the tracker and progress-bar painter, the rotator, and the
// geometry the value controls ask for (positions, the value button, the
// rotator's angle).
#include "styles/ek_textured_style.h"

#include "raster/ek_drawer.h"
#include "raster/ek_window_client.h"
#include "styles/ek_style_faces.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A double from skin or value arithmetic, truncated into int32 range.
int32_t Trunc(double value) {
  // NaN is the one value unequal to itself. It would pass through the clamp unchanged, and
  // converting it to an integer is undefined.
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -1e9, 1e9));
}

// A client without a value face asks for no button, so the track takes its full width.
bool AsksForValueButton(EkWindowClient* client) {
  auto* face = dynamic_cast<EkStyleValueFace*>(client);
  return face != nullptr && face->AsksForValueButton();
}

int32_t ValueButtonLeast(EkWindowClient* client) {
  auto* face = dynamic_cast<EkStyleValueFace*>(client);
  return face != nullptr ? face->GetValueButtonLeastWidth() : 0;
}

}  // namespace

// Serves both the tracker and the progress bar, which differ only in the section passed in. A
// client without a value face gets the bare background, with neither fill nor focus ring.
void EkTexturedStyle::DrawValueFrame(const EkValueTexture& section, EkWindowClient* client, EkDrawer* drawer, int32_t w,
                                     int32_t h, uint8_t s) {
  auto* face = dynamic_cast<EkStyleValueFace*>(client);
  if (face == nullptr) {
    section.image.Draw(drawer, 0, 0, w - 1, h - 1, s);
    return;
  }
  double from = 0.0, to = 0.0;
  face->GetValueSpan(from, to);
  section.Draw(drawer, face->AsksForValueButton(), face->GetValueButtonLeastWidth(), from, to, 0, 0, w - 1, h - 1, s);
  // In the text colour: the ring crosses the value's fill in the highlight.
  if (ShowsFocus(s)) {
    // The ring lies one ring width inside the edge: at width 1 and w 100 it runs from 1 to 98.
    const int32_t width = FocusRingWidth();
    DrawFocusRing(drawer, {width, width, w - 1 - width, h - 1 - width}, width, drawer->GetColor(EkStdColor::Text));
  }
}

void EkTexturedStyle::DrawRotatorFrame(EkWindowClient* client, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s) {
  // The first image of the normal state sets the size for all states, so the knob's path does not
  // change with the state.
  const EkSize image = rotator.image.states[EkTextureSet::Normal].GetFirstImageSize();
  int64_t iw = image.width, ih = image.height;
  // Shrinks the image to fit and keeps its proportions, but never enlarges it. The height test
  // works on the result of the width test: 100 x 200 in a client of 80 x 60 becomes 80 x 160, then
  // 30 x 60. Multiplying before dividing needs the 64 bits.
  if (iw > w && iw > 0) {
    ih = ih * w / iw;
    iw = w;
  }
  if (ih > h && ih > 0) {
    iw = iw * h / ih;
    ih = h;
  }
  const int32_t x0 = static_cast<int32_t>((w - iw) / 2), y0 = static_cast<int32_t>((h - ih) / 2);
  rotator.image.Draw(drawer, x0, y0, x0 + static_cast<int32_t>(iw) - 1, y0 + static_cast<int32_t>(ih) - 1, s);
  auto* face = dynamic_cast<EkStyleValueFace*>(client);
  if (face == nullptr) return;
  double from = 0.0, value = 0.0;
  face->GetValueSpan(from, value);
  double dx = 0.0, dy = 0.0;
  // Only the end of the span places the knob; its start is not used.
  RotatorValueToDirection(client, value, dx, dy);
  int32_t cx = 0, cy = 0;
  // PointToRotatorValue measures from this same centre, so the knob follows the pointer's angle.
  GetRotatorCenter(client, cx, cy);
  // Half the longer side of the fitted image times the skin's ratio, cut to whole pixels: a side
  // of 80 at ratio 0.5 gives 20.
  const double length = Trunc(static_cast<double>(std::max(iw, ih) / 2) * rotator.selectorratio);
  const EkSize knob = rotator.selector.states[EkTextureSet::Normal].GetFirstImageSize();
  const int32_t x = cx + Trunc(length * dx) - knob.width / 2;
  const int32_t y = cy + Trunc(length * dy) - knob.height / 2;
  rotator.selector.Draw(drawer, x, y, x + knob.width - 1, y + knob.height - 1, s);
}

// Maps the track between its two borders onto 0 to 1, leaving out the value button and one more
// pixel when the button is shown. The result is not clamped: with width 100, border 5 and no
// button, x = 5 gives 0, 50 gives 0.5 and 0 gives about -0.056.
double EkTexturedStyle::PositionToValue(EkWindowClient* client, int32_t x) {
  if (client == nullptr) return 0.0;
  const int32_t w = client->GetEffectiveSize().width;
  const int32_t least = ValueButtonLeast(client);
  const double length =
      tracker.ShowsValueButton(AsksForValueButton(client), w, least) ? w - tracker.ValueButtonWidth(least) - 1.0 : w;
  const double border = tracker.bordersize;
  return (x - border) / (length - 2.0 * border);
}

EkRect& EkTexturedStyle::GetValueButtonRect(EkRect& rect, EkWindowClient* client) {
  // Right before left marks an empty rectangle, the answer for a null client or one that shows no
  // button.
  rect = {0, 0, -1, -1};
  if (client == nullptr) return rect;
  const EkSize size = client->GetEffectiveSize();
  const int32_t least = ValueButtonLeast(client);
  // The same test and width as in PositionToValue, so the button and the track never claim the
  // same pixels. In a client 100 wide, a button of 30 covers 70 to 99.
  if (tracker.ShowsValueButton(AsksForValueButton(client), size.width, least))
    rect = {std::max(0, size.width - tracker.ValueButtonWidth(least)), 0, size.width - 1, size.height - 1};
  return rect;
}

void EkTexturedStyle::GetRotatorCenter(EkWindowClient* client, int32_t& x, int32_t& y) {
  x = y = 0;
  if (client == nullptr) return;
  const EkSize size = client->GetEffectiveSize();
  x = size.width / 2;
  // The value button's minimal height is set aside first, which moves the centre up by half of it:
  // height 100 less 20 gives y = 40.
  y = (size.height - rotator.valuebutton.states[EkTextureSet::Normal].GetMinimalSize().height) / 2;
}

double EkTexturedStyle::PointToRotatorValue(EkWindowClient* client, int32_t x, int32_t y) {
  int32_t cx = 0, cy = 0;
  GetRotatorCenter(client, cx, cy);
  const double base = rotator.baseangle;
  // With the arguments in this order the angle is 0 straight below the centre and grows clockwise:
  // left is a quarter turn, up a half. The next line brings atan2's negative half into 0 to a full
  // turn.
  double angle = std::atan2(static_cast<double>(cx) - x, static_cast<double>(y) - cy);
  if (angle < 0) angle += kTwoPi;
  // The gap of baseangle on either side of straight down belongs to no value, so a point in it
  // snaps to the nearer end. A point straight above gives 0.5 for any base.
  angle = std::max(base, std::min(angle, kTwoPi - base));
  return (angle - base) / (kTwoPi - 2.0 * base);
}

void EkTexturedStyle::RotatorValueToDirection(EkWindowClient*, double value, double& dx, double& dy) {
  const double base = rotator.baseangle;
  const double a = base + (kTwoPi - 2.0 * base) * value - std::numbers::pi / 2.0;
  dx = -std::cos(a);
  dy = -std::sin(a);
}
