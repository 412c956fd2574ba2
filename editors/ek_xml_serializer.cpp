/*
 * Moves float lists between an array and numbered attributes, and writes doubles with near-zero
 * ones left out.
 */
#include "editors/ek_xml_serializer.h"

#include "editors/ek_editor_input.h"
#include "streams/ek_xml_item.h"

#include <cmath>
#include <limits>
#include <memory>

void EkRemoveAttribute(EkXmlItem& item, const EkString& name) {
  int32_t i = item.FindAttributeIndex(name);
  if (i >= 0) item.Attributes().DeleteAt(i);
}

void EkWriteEditorDouble(EkXmlItem& item, const EkString& name, double v) {
  // Removing also clears a value left by an earlier save.
  if (std::fabs(v) < 1e-50)
    EkRemoveAttribute(item, name);
  else
    item.SetAttributeDouble(name, v);
}

void EkXmlSerializer::SerializeFloats(float* values, int32_t count, const EkString& prefix, int32_t first) {
  if (count <= 0) return;
  if (Saving) {
    for (int32_t k = 0; k < count; ++k) {
      EkString name = prefix;
      // Prefix "Item" with first 0 names the fourth value "Item3".
      name.Append(EkString::FromInt32(first + k));
      Item->SetAttributeFloat(name, values[k]);
    }
    return;
  }
  // Collects the numbers so that a refusal midway leaves the caller's array untouched.
  std::unique_ptr<float[]> read(new float[static_cast<size_t>(count)]);
  for (int32_t k = 0; k < count; ++k) {
    EkString name = prefix;
    name.Append(EkString::FromInt32(first + k));
    EkString text;
    if (EkXmlItem* child = Item->FindSubItem(name))
      text = child->GetRequiredAttribute("value");
    else
      text = Item->GetAttribute(name);
    double v = EkReadFiniteNumber(text, name);
    // 1e39 is finite as a double but does not fit a float, so it must be caught before the cast.
    if (v > std::numeric_limits<float>::max() || v < -std::numeric_limits<float>::max())
      EkThrowInvalidNumber(text, name);
    read[k] = static_cast<float>(v);
  }
  for (int32_t k = 0; k < count; ++k) values[k] = read[k];
}
