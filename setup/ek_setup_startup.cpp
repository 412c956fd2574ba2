/*
 * Joins the start-up steps into one list: the built-in resources first, then the framework,
 * platform, window, controls and widgets, each part keeping its own order.
 */
#include "setup/ek_setup_startup.h"

#include "controls/ek_xml_loader.h"
#include "platform/ek_platform_startup.h"
#include "streams/ek_streams_startup.h"
#include "widgets/ek_widgets_xml.h"
#include "window/ek_control_invalidator.h"

std::vector<EkStartupStep> EkSetupStartupSteps() {
  std::vector<EkStartupStep> steps{EkBuiltinResourcesStartupStep()};
  for (auto&& part : {EkFrameworkStartupSteps(), EkPlatformStartupSteps(), EkWindowStartupSteps(),
                      EkControlsStartupSteps(), EkWidgetsStartupSteps()})
    steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}
