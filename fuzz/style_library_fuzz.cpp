// Loads arbitrary bytes as the style library of a base style that already
// holds a valid one, loads every entry as a resized style bitmap, then saves
// and reloads the library. A refused input must leave the previous library
// answering; a library that saves must load again with the same index.
// Links: ek_styles
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "tests/styles/style_test_util.h"
#include "tests/support/ek_test_library.h"

#include <algorithm>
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

// What a style reads of the index: the root's attributes in their order and the
// entries.
std::string IndexText(EkBaseStyle& style) {
  EkResourceLibrary& library = *style.GetResources();
  std::vector<std::string> attributes;
  for (const EkAttribute* a : library.Index().Attributes())
    attributes.push_back(a->name.Utf8() + "=" + a->value.Utf8());
  std::string out;
  for (const std::string& a : attributes) out += a + "\n";
  for (EkResource* r : library.Resources()) {
    out += r->id.Utf8() + " " + std::to_string(r->memory.GetSize()) + " " + std::to_string(r->compressed) + "\n";
  }
  return out;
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
  // What was read is written, and what was written reads back.
  EkMemoryStream saved;
  try {
    style.SaveResources(saved);
  } catch (const EkException&) {
    // Only an index that held no mark-up (read as an item without a name) has nothing to write.
    if (!style.GetResources()->Index().GetName().IsEmpty()) std::abort();
    return 0;
  }
  styles_test::TableStyle again;
  Load(again, saved.Data(), static_cast<size_t>(saved.Size()));
  if (IndexText(again) != IndexText(style)) std::abort();
  return 0;
}
