#include "installer/engine/ek_maker.h"

// The build settings (installer/engine/CMakeLists.txt). This file holds nothing
// else, so a program can link its own copy built with other settings.
const char* const EkMaker::kName = EK_MAKER_NAME;
const char* const EkMaker::kWebAddress = EK_MAKER_WEB_ADDRESS;
const char* const EkMaker::kNoteServer = EK_MAKER_NOTE_SERVER;
const char* const EkMaker::kUpdateServer = EK_MAKER_UPDATE_SERVER;
