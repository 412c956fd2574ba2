// The stream layer's start-up steps: the built-in resource blob registration
// (slot 1) and the sockets (slot 4). See core/ek_startup.h for the order.
#pragma once

#include "core/ek_startup.h"

#include <vector>

std::vector<EkStartupStep> EkStreamsStartupSteps();
// Slot 1 of a program that carries built-in resources: defined by the source
// that the CMake function ek_builtin_resources (cmake/EkBuiltinResources.cmake)
// generates and compiles into that program.
EkStartupStep EkBuiltinResourcesStartupStep();
// Every step of the layers built so far, in slot order.
std::vector<EkStartupStep> EkFrameworkStartupSteps();
