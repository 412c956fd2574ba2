// Reads arbitrary XML as a skin definition into a textured style (the base
// part and every section): the input is the library's index without its
// "resources" element, which the harness writes itself for the test-skin
// builder's fixed resources (images, cursors, the face). Refusals must be
// EkExceptions, and no input may take more than a second.
// Links: ek_styles
#include "core/ek_exception.h"
#include "fuzz/fuzz_sysroot.h"
#include "platform/ek_font.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_textured_style.h"
#include "tests/support/ek_test_skin_builder.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ekfuzz::Sysroot();  // no installed fonts: face children fall back to the library face
  if (!EkFreeTypeInitialize()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static EkTest::EkTestSkinBuilder builder;
  const auto start = std::chrono::steady_clock::now();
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
    // The XML writer refuses names the lenient reader took.
    const std::vector<uint8_t> library = builder.Bytes(&definition);
    EkMemoryStream in;
    in.Write(library.data(), static_cast<int32_t>(library.size()));
    in.Seek(0, EkSeekBegin);
    style.LoadResources(in);
    style.LoadDefinition(nullptr);
  } catch (const EkException&) {
  }
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) std::abort();
  return 0;
}
