// The program's start-up steps for an in-process suite: run once, on the
// main (GUI) thread, and kept to the process's end as in the program.
#pragma once

#include "core/ek_startup.h"
#include "platform/ek_module.h"
#include "setup/ek_setup_startup.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"

namespace EkTest {

inline const EkStartupGlobals& SetupGlobals() {
  static const EkStartupGlobals* globals = new EkStartupGlobals(EkSetupStartupSteps());
  return *globals;
}

// The program's built-in resources (its skin among them) given to a module,
// as the module's initialisation gives them.
inline void GiveBuiltInResources(EkModule& module) {
  const EkGlobalResourceBlob& blob = EkGlobalResources();
  EkMemoryStream builtIn;
  builtIn.Attach(const_cast<uint8_t*>(blob.data), blob.size);
  module.resources.LoadShared(builtIn);
}

}  // namespace EkTest
