// The editors' elements of the control-tree XML ("grapheditor", "vector2deditor",
// "signalgeneratoreditor"). Their table is handed to the loader's registry by
// the editors' start-up step (slot 7), beside the widgets' table; a program
// runs both lists of steps.
#pragma once

#include "core/ek_startup.h"

#include <vector>

std::vector<EkStartupStep> EkEditorsStartupSteps();
