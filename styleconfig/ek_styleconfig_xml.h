// The colour controls' elements of the control-tree XML ("coloreditor",
// "colorselectbutton"). Their table is handed to the loader's registry by the
// start-up step of slot 7, beside the widgets' and the editors' tables; the same step installs the
// style configuration windows as EkBaseStyle::ShowConfiguration's answer.
#pragma once

#include "core/ek_startup.h"

#include <vector>

std::vector<EkStartupStep> EkStyleConfigStartupSteps();
