#include "editors/ek_editors_xml.h"

#include "controls/ek_xml_loader.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_vector_editor.h"

#include <mutex>

namespace {

using Loader = EkControl::EkXmlLoader;

// The graph editor reads the common attributes only; the vector editor also "value".
const Loader::ElementEntry kEditorsTable[] = {
    {"grapheditor", Loader::Make<Loader::Control<EkGraphEditor>>},
    {"vector2deditor", Loader::Make<Loader::Control<EkVector2DEditor>>},
};

std::once_flag g_handedIn;

}  // namespace

std::vector<EkStartupStep> EkEditorsStartupSteps() {
  return {{EkStartupSlot::XmlLoaderRegistry,
           [] {
             std::call_once(g_handedIn, [] {
               Loader::AddElementTable(kEditorsTable, static_cast<int32_t>(sizeof kEditorsTable / sizeof kEditorsTable[0]));
             });
           },
           nullptr}};
}
