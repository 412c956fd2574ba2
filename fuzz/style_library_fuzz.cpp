// Loads arbitrary bytes as the style library of a base style that already
// holds a valid one, loads every entry as a resized style bitmap, then saves
// and reloads the library. A refused input must leave the previous library
// answering; a library that saves must load again, and its index must be
// stable under further round trips.
// Links: ek_styles
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "tests/styles/style_test_util.h"
#include "tests/support/ek_test_library.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::vector<uint8_t>& ValidLibrary() {
  static const std::vector<uint8_t> bytes = [] {
    EkTest::EkTestLibraryWriter writer;
    writer.Root().SetAttribute("maincolor0", "FFFFFFFF");
    writer.Add("icon16", EkTest::MakeTga(16, 16, EkColor{1, 2, 3, 4}));
    return writer.Bytes();
  }();
  return bytes;
}

void Load(EkBaseStyle& style, const uint8_t* data, size_t size) {
  EkMemoryStream in;
  in.Write(data, static_cast<int32_t>(size));
  in.Seek(0, EkSeekBegin);
  style.LoadResources(in);
}

std::string IndexText(EkBaseStyle& style) {
  EkMemoryStream text;
  style.GetResources()->Index().Write(text, true);
  return {reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Size())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  styles_test::TableStyle style;
  Load(style, ValidLibrary().data(), ValidLibrary().size());
  EkResourceLibrary* before = style.GetResources();
  try {
    Load(style, data, size);
  } catch (const EkException&) {
    if (style.GetResources() != before || !style.GetResources()->Has("icon16")) std::abort();
    return 0;
  }
  style.resizeX = 1.5;
  style.resizeY = 1.0;
  for (EkResource* r : style.GetResources()->Resources()) {
    EkBitmap bitmap;
    try {
      style.LoadStyleBitmap(bitmap, r->id, true);
    } catch (const EkException&) {
    }
  }
  EkMemoryStream saved;
  try {
    style.SaveResources(saved);  // the writer refuses names it cannot write
  } catch (const EkException&) {
    return 0;
  }
  // The XML reader trims blanks around text beside sub-elements, so the
  // first round trip may normalise the index; from then on it is stable.
  styles_test::TableStyle again;
  Load(again, saved.Data(), static_cast<size_t>(saved.Size()));
  EkMemoryStream savedAgain;
  again.SaveResources(savedAgain);
  styles_test::TableStyle third;
  Load(third, savedAgain.Data(), static_cast<size_t>(savedAgain.Size()));
  if (IndexText(third) != IndexText(again)) std::abort();
  return 0;
}
