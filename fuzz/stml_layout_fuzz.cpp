// Parses arbitrary mark-up, then measures the document at the widths 0, 1, 37
// and 600, searches its width for the heights found, and draws it (and a
// content showing a copy of it) into a 64 x 64 bitmap.
// Links: ek_controls
#include "controls/ek_content.h"
#include "controls/ek_stml.h"
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

// Fonts of two sizes, an icon for most indexes and a bitmap, fixed colours and
// small metrics.
struct FuzzDrawer : EkTest::EkFixedStyleDrawer {
  FuzzDrawer() : EkFixedStyleDrawer(64, 64), small(5, 9), large(9, 15), icon(16, 16, true), picture(24, 20, true) {
    for (int32_t i = 0; i < 8; ++i) {
      fonts[i] = i >= 4 ? &large : &small;
      colors[i] = EkColor{static_cast<uint8_t>(i * 40), 0x80, static_cast<uint8_t>(255 - i * 30), 0xFF};
      bitmaps[i] = &picture;
    }
    for (int32_t i = 0; i < 64; ++i) icons[i] = i % 3 == 0 ? nullptr : &icon;
    for (int32_t i = 0; i < 27; ++i) metrics[i] = i % 7;
    stateAlpha = 200;
  }
  EkTest::EkFontDouble small, large;
  EkBitmap icon, picture;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  auto doc = std::make_unique<EkSTML>();
  doc->singleLine = size > 0 && (data[0] & 1) != 0 ? 1 : 0;
  doc->RegisterImage(0x31474d49, 1, 5);  // "IMG1"
  try {
    doc->Parse(EkString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  } catch (const EkException&) {
  }
  FuzzDrawer drawer;
  int32_t font = size > 1 ? data[1] % 9 - 1 : -1;
  for (int32_t width : {0, 1, 37, 600}) {
    int32_t used = 0;
    int32_t height = doc->HeightForWidth(&drawer, width, &used, font);
    doc->WidthForHeight(&drawer, height, font);
  }
  doc->MinimalWidth(&drawer, font);
  doc->MinimalHeight(&drawer, font);
  doc->DrawInRect(&drawer, 0, 0, 63, 63, size > 2 && (data[2] & 1) != 0, font, EkColor{});
  doc->DrawInRect(&drawer, -20, 5, 40, 30, false, font, EkColor{1, 2, 3, 4});

  EkContentHandle content = EkContentHandle::FromSTML(static_cast<EkSTML*>(doc->Clone()));
  content->alignment = 0;
  content->fontIndex = font;
  content.Draw(&drawer, EkRect{0, 0, 63, 63});
  return 0;
}
