/*
 * Hands the XML loader a table that maps two element names to the functions making the colour
 * controls, and installs the style configuration windows, both in one start-up step.
 */
#include "styleconfig/ek_styleconfig_xml.h"

#include "controls/ek_xml_loader.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "styleconfig/ek_style_configuration.h"

#include <mutex>

namespace {

using Loader = EkControl::EkXmlLoader;

// Both read the common attributes, then "color".
const Loader::ElementEntry kStyleConfigTable[] = {
    {"coloreditor", Loader::Make<Loader::Control<EkColorEditor>>},
    {"colorselectbutton", Loader::Make<Loader::Control<EkColorSelectButton>>},
};

std::once_flag g_handedIn;

}  // namespace

std::vector<EkStartupStep> EkStyleConfigStartupSteps() {
  return {{EkStartupSlot::XmlLoaderRegistry,
           [] {
             // A second run of the step does nothing: the table is added and the windows are
             // installed once per process.
             std::call_once(g_handedIn, [] {
               Loader::AddElementTable(kStyleConfigTable,
                                       static_cast<int32_t>(sizeof kStyleConfigTable / sizeof kStyleConfigTable[0]));
               EkInstallStyleConfiguration();
             });
           },
           nullptr}};
}
