#include "styles/ek_textured_style.h"

#include "styles/ek_skin_values.h"
#include "streams/ek_xml_item.h"

void EkTexturedStyle::ParseTextElement(EkContentRendering& rendering, const EkXmlItem& element) {
  rendering.invert = static_cast<int8_t>(EkSkinValues::Integer(element, "invert", "-1"));
  rendering.textShadowAlpha = static_cast<uint8_t>(EkSkinValues::Integer(element, "textshadowalpha", "100"));
}
