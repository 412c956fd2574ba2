#include "streams/ek_streams_startup.h"

#include "streams/net/ek_socket.h"

std::vector<EkStartupStep> EkStreamsStartupSteps() {
  return {
      // The program carries no built-in blob yet; its registration runs where
      // the blob is linked in (RegisterGlobalResourceBlob).
      {EkStartupSlot::ResourceBlob, nullptr, nullptr},
      {EkStartupSlot::Sockets, [] { EkSocketsStartup(); }, [] { EkSocketsCleanup(); }},
  };
}

std::vector<EkStartupStep> EkFrameworkStartupSteps() {
  std::vector<EkStartupStep> steps = EkCoreStartupSteps();
  for (const EkStartupStep& s : EkStreamsStartupSteps()) steps.push_back(s);
  return steps;
}
