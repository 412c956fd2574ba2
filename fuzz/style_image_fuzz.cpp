// One texture image from arbitrary bytes: the input splits into the values of
// one image element (sizes, corners, fills, contrast, brightness, saturation,
// strengths, colorizewithsaturation), four main colours and TGA bytes, then
// EkStyleImage::Load runs on them. Refusals must be EkExceptions.
//
//   input: 16 bytes of main colours, then text lines "name=value" up to a
//   line "--", then the TGA bytes
// Links: ek_styles
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_style_image.h"
#include "styles/ek_textured_style.h"
#include "tests/support/ek_test_library.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > (1u << 16)) return 0;
  EkStyleDefinition definition;
  std::memcpy(definition.mainColors.data(), data, 16);
  const std::string rest(reinterpret_cast<const char*>(data) + 16, size - 16);
  const size_t split = rest.find("--\n");
  const std::string lines = split == std::string::npos ? std::string() : rest.substr(0, split);
  const std::string tga = split == std::string::npos ? rest : rest.substr(split + 3);

  EkXmlItem element(nullptr, "image");
  element.SetAttribute("id", "image");
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0)
      element.SetAttribute(EkString::FromUtf8(line.substr(0, equals)), EkString::FromUtf8(line.substr(equals + 1)));
    start = end + 1;
  }
  EkTest::EkTestLibraryWriter writer;
  writer.Add("image", std::vector<uint8_t>(tga.begin(), tga.end()));
  const std::vector<uint8_t> library = writer.Bytes();

  EkTexturedStyle style;
  EkTexturedStyleTextures textures;
  EkSkinLoad load{style, definition, textures};
  try {
    EkMemoryStream in;
    in.Write(library.data(), static_cast<int32_t>(library.size()));
    in.Seek(0, EkSeekBegin);
    style.LoadResources(in);
    EkTextureItem item;
    EkStyleImage::Load(item, element, load, EkTextureImageSettings{});
    EkTextureState state;
    state.shape.color = definition.mainColors[3];
    EkStyleImage::BlendTowardsMain(state.shape.color, load, item.settings);
  } catch (const EkException&) {
  }
  return 0;
}
