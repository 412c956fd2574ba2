// The built-in skin of the build tree (styles/ekstyle.ekrf) loaded into a
// textured style once per test program, for golden and integration tests.
// Header-only: EK_BINARY_DIR is the suite's. The suite depends on the target
// ek_builtin_skin.
#pragma once

#include "platform/ek_font.h"
#include "streams/ek_memory_stream.h"
#include "styles/ek_textured_style.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace EkTest {

inline std::string BuiltinSkinPath() { return std::string(EK_BINARY_DIR) + "/styles/ekstyle.ekrf"; }

inline std::vector<uint8_t> BuiltinSkinBytes() {
  std::ifstream in(BuiltinSkinPath(), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + BuiltinSkinPath());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh style with the built-in library loaded (its definition not read yet).
inline void LoadBuiltinSkinLibrary(EkBaseStyle& style) {
  const std::vector<uint8_t> bytes = BuiltinSkinBytes();
  EkMemoryStream in;
  in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  in.Seek(0, EkSeekBegin);
  style.LoadResources(in);
}

// Kept for the whole program (fonts and FreeType stay with it).
inline EkTexturedStyle& EkTestBuiltinSkin() {
  static EkTexturedStyle* style = [] {
    if (!EkFreeTypeInitialize()) throw std::runtime_error("FreeType is not available");
    auto* loaded = new EkTexturedStyle;
    LoadBuiltinSkinLibrary(*loaded);
    loaded->LoadDefinition(nullptr);
    return loaded;
  }();
  return *style;
}

}  // namespace EkTest
