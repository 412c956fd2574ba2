// EkTexturedStyle: the style that paints every control from the textures of a
// skin. Its readers of skin elements are static, so the base style's loader
// and the section loader share them.
#pragma once

#include "styles/ek_base_style.h"
#include "styles/ek_texture.h"

class EkXmlItem;

class EkTexturedStyle : public EkBaseStyle {
 public:
  // invert (default -1, a signed byte) and textshadowalpha (default 100, a byte).
  static void ParseTextElement(EkContentRendering& rendering, const EkXmlItem& element);
};
