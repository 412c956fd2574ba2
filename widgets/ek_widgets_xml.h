// The standard controls' elements of the control-tree XML. Their table is
// handed to the loader's registry by the widgets' start-up step (slot 7),
// before the registry's first lookup fills it.
#pragma once

#include "core/ek_startup.h"

#include <cstdint>
#include <vector>

class EkXmlItem;

// The widgets' start-up steps: slot 7 hands in the element table and starts
// the dialogs (the GUI thread and the close question; widgets/dialogs/), once
// per process.
std::vector<EkStartupStep> EkWidgetsStartupSteps();
// Slot 7: installs the maker of caption-panel buttons for the styles
// (styles/ek_style_faces.h); part of EkWidgetsStartupSteps.
EkStartupStep EkStyleButtonsStartupStep();
// Slot 7: installs the documentation generator as the Help caption button's
// action (widgets/dialogs/ek_doc_generator.h); part of EkWidgetsStartupSteps.
EkStartupStep EkDocGeneratorStartupStep();

// Attribute readers of the widgets' LoadFromXml. Both leave the value alone when
// the attribute is absent and refuse a bad text with "Invalid value ({1}) of
// attribute ({0})." The integer is read in 64 bits, then checked against
// [low, high]; the double refuses NaN and infinities.
void EkReadIntAttribute(EkXmlItem& element, const char* name, int64_t low, int64_t high, int64_t& value);
void EkReadIntAttribute(EkXmlItem& element, const char* name, int32_t low, int32_t high, int32_t& value);
void EkReadDoubleAttribute(EkXmlItem& element, const char* name, double& value);
// The same, refusing a value below low as well.
void EkReadDoubleAttribute(EkXmlItem& element, const char* name, double low, double& value);
// A flag attribute: the integer's reading, non-zero for set. False when absent.
bool EkReadFlagAttribute(EkXmlItem& element, const char* name, bool& value);
