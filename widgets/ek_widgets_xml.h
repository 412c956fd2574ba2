// The standard controls' elements of the control-tree XML. Their table is
// handed to the loader's registry by the widgets' start-up step (slot 7),
// before the registry's first lookup fills it.
#pragma once

#include "core/ek_startup.h"

#include <vector>

// The widgets' start-up steps: slot 7 hands in the element table (once per process).
std::vector<EkStartupStep> EkWidgetsStartupSteps();
