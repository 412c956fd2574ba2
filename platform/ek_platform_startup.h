// The platform layer's start-up step: the system font list (slot 6), empty at
// start-up and freed at teardown. See core/ek_startup.h for the order.
#pragma once

#include "core/ek_startup.h"

#include <vector>

std::vector<EkStartupStep> EkPlatformStartupSteps();
