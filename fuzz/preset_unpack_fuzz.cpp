// Any bytes as the text of a packed preset: the first byte chooses whether the
// rest is the hexadecimal text itself (even) or is deflated and hex-coded first
// (odd), so that the parser is reached. The result is an element named
// "preset" or an EkException, and a result packs and unpacks to an equal element.
// Links: ek_presets
#include "core/ek_exception.h"
#include "presets/ek_presets_file.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Name, text, attributes and children of an element and its descendants.
// Attributes of one name keep no order (the parser puts a repeated name before
// the earlier ones), so they are compared sorted by value.
std::string Canonical(const EkXmlItem& item) {
  std::string out;
  EkXmlItem& walkRoot = const_cast<EkXmlItem&>(item);
  EkXmlTreeIterator walk;
  walk.Begin(&walkRoot);
  for (const EkXmlItem* e = &item; e != nullptr; e = walk.Next()) {
    out += "<" + e->GetName().Utf8() + ":" + std::to_string(e->GetDepth()) + ">" + e->GetText().Utf8();
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const EkAttribute* a : e->Attributes()) attributes.emplace_back(a->name.Utf8(), a->value.Utf8());
    std::sort(attributes.begin(), attributes.end());
    for (const auto& [name, value] : attributes) out += " " + name + "=" + value + "\x01";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  EkXmlItem packed(nullptr, "preset");
  packed.SetAttribute("name", "p");
  packed.SetAttribute("compressed", "1");
  if ((data[0] & 1) != 0) {
    EkMemoryStream deflated;
    EkZLibStream deflate(&deflated, true, 100);
    deflate.Write(data + 1, static_cast<int32_t>(size - 1));
    deflate.Terminate();
    deflate.Close();
    packed.SetHexData(deflated, false);
  } else {
    packed.SetText(EkString::CopyOfNarrow(reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(size - 1)));
  }

  EkXmlItem plain;
  try {
    EkPresetManagerBase::ReadPackedPreset(packed, plain);
  } catch (const EkException&) {
    return 0;
  }
  if (plain.GetName().CompareNoCase("preset") != 0) std::abort();

  // A preset that says it is packed is never packed again.
  if (plain.FindAttributeIndex("compressed") >= 0) return 0;
  // Packed again below a root (a preset needs a name to be packed) and read back.
  EkXmlItem root(nullptr, "root");
  EkXmlItem* copy = new EkXmlItem(&root, "preset");
  copy->CopyFrom(plain);
  if (copy->FindAttributeIndex("name") < 0) {
    copy->SetAttribute("name", "n");
    plain.SetAttribute("name", "n");
  }
  if (EkPresetManagerBase::CompressPresets(root) != 1) std::abort();
  EkXmlItem back;
  EkPresetManagerBase::ReadPackedPreset(*copy, back);
  if (Canonical(back) != Canonical(plain)) std::abort();
  return 0;
}
