// Any bytes parsed as XML and loaded as a menu on the window-system double:
// items, sub-menus read from nested items, the list attributes. The menu is
// measured, its sub-menus too, and everything is deleted. Bad input must end
// in an EkException.
// Dictionary: xml
// Links: ek_widgets ek_controls
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "fuzz/fuzz_control_host.h"
#include "widgets/menus/ek_menu.h"

#include "fuzz/fuzz_xml.h"

// The doubles of the test suites, compiled in here.
#include "tests/common/ek_control_double.cpp"
#include "tests/common/ek_style_double.cpp"
#include "tests/common/ek_window_system_double.cpp"

#include <cstddef>
#include <cstdint>

namespace {

using Host = ekfuzz::DoublesHost;

// Measures menu and the sub-menus below it, without recursion.
void Measure(EkMenuOfItems* top) {
  EkList<EkMenuOfItems*> pending;
  pending.Add(top);
  while (pending.Count() > 0) {
    EkMenuOfItems* menu = pending.Last();
    pending.RemoveAt(pending.Count() - 1);
    menu->ComputeSize();
    for (int32_t i = 0; i < menu->GetItemCount(); ++i)
      if (EkMenuItem* item = menu->GetItemAt(i); item->SubMenu != nullptr) pending.Add(item->SubMenu);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  EkXmlItem root;
  if (!ekfuzz::ParseXml(data, size, root)) return 0;
  // A fresh host (its font's glyph cache, the window system's records) and
  // unnamed control ids from "0" for every input: what an input covers
  // depends on that input alone, so a merged corpus covers what the whole did.
  Host host;
  EkSetControlHost(&host);
  EkRestartUnnamedControlIds();
  {
    EkMenu menu(nullptr, EkString("fuzz"));
    try {
      menu.LoadFromXml(root);
      Measure(&menu);
    } catch (const EkException&) {
    }
  }
  EkSetControlHost(nullptr);
  return 0;
}
