// The installer program's start-up: every library's steps in one list, for
// EkStartupGlobals.
#pragma once

#include "core/ek_startup.h"

#include <vector>

std::vector<EkStartupStep> EkSetupStartupSteps();
