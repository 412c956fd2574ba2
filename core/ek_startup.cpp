/*
 * Sorts the steps once in the constructor and keeps that list, so the destructor can walk it
 * backwards. The core's own steps have no stop function; one of them seeds the state that
 * EkRandomStep advances.
 */
#include "core/ek_startup.h"

#include "core/ek_codec.h"
#include "core/ek_event.h"
#include "os/ek_os.h"

#include <algorithm>

uint32_t EkRandomState = 0;

uint32_t EkRandomStep() {
  EkRandomState = EkRandomState * 214013u + 2531011u;
  return EkRandomState;
}

EkStartupGlobals::EkStartupGlobals(std::vector<EkStartupStep> steps) : steps_(std::move(steps)) {
  // Stable, so steps that share a slot run in the order they were given.
  std::stable_sort(steps_.begin(), steps_.end(),
                   [](const EkStartupStep& a, const EkStartupStep& b) { return a.slot < b.slot; });
  for (const EkStartupStep& step : steps_) {
    if (step.start != nullptr) step.start();
    started_.push_back(step.slot);
  }
}

EkStartupGlobals::~EkStartupGlobals() {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
    if (it->stop != nullptr) it->stop();
}

std::vector<EkStartupStep> EkCoreStartupSteps() {
  return {
      {EkStartupSlot::EventLock, [] { EkEventsLock::Instance(); }, nullptr},
      {EkStartupSlot::Codecs, [] { EkEncoding::FindCodec("utf-8"); }, nullptr},
      {EkStartupSlot::RandomState, [] { EkRandomState = ekos::TickCount(); }, nullptr},
  };
}
