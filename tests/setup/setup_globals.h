// The program's start-up steps for an in-process suite: run once, on the
// main (GUI) thread, and kept to the process's end as in the program.
#pragma once

#include "core/ek_startup.h"
#include "setup/ek_setup_startup.h"

namespace EkTest {

inline const EkStartupGlobals& SetupGlobals() {
  static const EkStartupGlobals* globals = new EkStartupGlobals(EkSetupStartupSteps());
  return *globals;
}

}  // namespace EkTest
