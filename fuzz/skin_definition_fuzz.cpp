// Reads arbitrary XML as a skin definition into a textured style (the base
// part and every section): the input is the library's index without its
// "resources" element, which the harness writes itself for the test-skin
// builder's fixed resources (images, cursors, the face). Refusals must be
// EkExceptions; a slow input is libFuzzer's -timeout to catch (a wall-clock
// limit here failed sound inputs on a loaded machine). After a load that
// succeeded, one control of every type and the item painters are painted
// into a small bitmap, so hostile skin values reach the painter.
// Dictionary: xml
// Links: ek_styles
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "fuzz/fuzz_sysroot.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer_style.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_textured_style.h"
#include "tests/support/ek_test_skin_builder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ekfuzz::Sysroot();  // no installed fonts: face children fall back to the library face
  if (!EkFreeTypeInitialize()) std::abort();
  return 0;
}

namespace {

void PaintEveryType(EkTexturedStyle& style) {
  EkControl control(nullptr, "c");
  control.SetSize(24, 16);
  EkBitmap bitmap;
  bitmap.CreateSystemBitmap(24, 16, true);
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(&control, &style);
  drawer.bitmap = &bitmap;
  for (uint8_t state : {uint8_t{1}, uint8_t{0x0F}, uint8_t{0}}) {
    drawer.state = state;
    for (int32_t type = 0; type < EkControlType::Count; ++type) {
      control.controlType = type;
      for (int32_t caption = 0; caption <= 3; ++caption) {
        control.captionType = caption;
        style.DrawFrame(&control, &drawer);
      }
    }
    const EkRect rect{0, 0, 23, 15};
    for (uint8_t check = 0; check < 4; ++check) style.DrawItemCheckBox(&control, &drawer, check, rect);
    style.DrawSelector(&control, &drawer, rect, 0x0C, true);
    style.DrawTabSetItem(&control, &drawer, 0, 0, 23, 15, true);
    style.DrawMenuBarItem(&control, &drawer, 0, 0, 23, 15, true, false);
    style.DrawSplitterBar(&control, &drawer, 0, 0, 23, 15, 2, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static EkTest::EkTestSkinBuilder builder;
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  input.Seek(0, EkSeekBegin);
  EkXmlItem definition;
  try {
    definition.Parse(input);
  } catch (const EkException&) {
    return 0;
  }
  EkTexturedStyle style;
  try {
    const std::vector<uint8_t> library = builder.Bytes(&definition);
    EkMemoryStream in;
    in.Write(library.data(), static_cast<int32_t>(library.size()));
    in.Seek(0, EkSeekBegin);
    style.LoadResources(in);
    style.LoadDefinition(nullptr);
  } catch (const EkException&) {
    return 0;
  }
  PaintEveryType(style);
  return 0;
}
