#include "editors/ek_editors_xml.h"

#include "controls/ek_xml_loader.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_signal_generator_editor.h"
#include "editors/ek_vector_editor.h"

#include <memory>
#include <mutex>

// The XML creator hands the editor a default generator of its own; it holds
// some 128 KiB of samples, so it lives on the heap for the call.
template <>
struct EkXmlConstruct<EkSignalGeneratorEditor> {
  static EkSignalGeneratorEditor* New(EkControl* parent) {
    auto source = std::make_unique<EkSignalGenerator>();
    source->Target = source.get();
    source->CopyOnBind = false;
    return new EkSignalGeneratorEditor(parent, EkString(), *source, false);
  }
};

namespace {

using Loader = EkControl::EkXmlLoader;

// The graph editor reads the common attributes only, the vector editor also
// "value", the signal-generator editor "type".
const Loader::ElementEntry kEditorsTable[] = {
    {"grapheditor", Loader::Make<Loader::Control<EkGraphEditor>>},
    {"vector2deditor", Loader::Make<Loader::Control<EkVector2DEditor>>},
    {"signalgeneratoreditor", Loader::Make<Loader::Control<EkSignalGeneratorEditor>>},
};

std::once_flag g_handedIn;

}  // namespace

std::vector<EkStartupStep> EkEditorsStartupSteps() {
  return {{EkStartupSlot::XmlLoaderRegistry,
           [] {
             std::call_once(g_handedIn, [] {
               Loader::AddElementTable(kEditorsTable,
                                       static_cast<int32_t>(sizeof kEditorsTable / sizeof kEditorsTable[0]));
             });
           },
           nullptr}};
}
