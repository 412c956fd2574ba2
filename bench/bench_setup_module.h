// The installer's module for the setup benchmarks: its built-in resources (the
// program's skin) loaded as the module's start loads them, and the windows
// manager it makes. Kept for the whole program.
#pragma once

#include "setup/ek_setup_application.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "window/ek_windows.h"

inline EkSetupApplication* EkBenchSetupModule() {
  auto* app = new EkSetupApplication();
  const EkGlobalResourceBlob& blob = EkGlobalResources();
  EkMemoryStream builtIn;
  builtIn.Attach(const_cast<uint8_t*>(blob.data), blob.size);
  app->resources.LoadShared(builtIn);
  EkWindows::CreateInstance(app);
  return app;
}
