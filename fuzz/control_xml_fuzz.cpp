// Builds control trees from arbitrary XML: parses the bytes, loads the
// elements under a panel, makes a value of every "value" element and deletes
// it all. Bad input must end in an EkException. The editors' elements are
// registered beside the widgets'.
// Dictionary: xml
// Links: ek_editors ek_widgets ek_controls
#include "controls/ek_control.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_exception.h"
#include "fuzz/fuzz_sysroot.h"
#include "editors/ek_editors_xml.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value.h"
#include "widgets/ek_widgets_xml.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The widgets and the editors hand in their elements before the first tree is
// loaded; file controls see a scratch system, never the real one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ekfuzz::Sysroot();
  for (const EkStartupStep& step : EkWidgetsStartupSteps()) step.start();
  for (const EkStartupStep& step : EkEditorsStartupSteps()) step.start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  input.Seek(0, EkSeekBegin);
  EkXmlItem root;
  try {
    root.Parse(input);
  } catch (const EkException&) {
    return 0;
  }
  // Unnamed controls are numbered from "0" for every input, so that what an
  // input covers does not depend on the inputs run before it.
  EkRestartUnnamedControlIds();
  {
    EkPanel panel(nullptr, EkString("fuzz"), true);
    try {
      EkControl::EkXmlLoader::LoadChildren(&panel, root, false);
    } catch (const EkException&) {
    }
  }
  EkXmlTreeIterator items;
  items.Begin(&root);
  for (EkXmlItem* item = items.Current(); item != nullptr; item = items.Next()) {
    if (!item->GetName().EqualsNoCase(EkString("value"))) continue;
    try {
      std::unique_ptr<EkValue> value(EkControl::EkXmlLoader::CreateFromType(*item));
    } catch (const EkException&) {
    }
  }
  return 0;
}
