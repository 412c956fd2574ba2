// The process-wide objects that exist before the program's main work and are
// torn down after it, in this order (teardown in reverse):
//
//   1  built-in resource blob registration         streams  (RegisterGlobalResourceBlob)
//   2  global event lock                           core     (EkEventsLock)
//   3  table codecs, codec registry, charsets      core     (EkEncoding)
//   4  sockets (no-op here; SIGPIPE ignored)       streams  (EkSocketsStartup)
//   5  EkRandomState                               core
//   6  system font list                            platform (EkPlatformStartupSteps)
//   7  XML loader registry                         controls (added with the loader)
//   8  control invalidator thread object           platform (added with the windows manager)
//
// Each layer contributes the steps of its slots; EkStartupGlobals runs them in
// slot order whatever order they are given in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

enum class EkStartupSlot : int32_t {
  ResourceBlob = 1,
  EventLock = 2,
  Codecs = 3,
  Sockets = 4,
  RandomState = 5,
  FontList = 6,
  XmlLoaderRegistry = 7,
  InvalidatorThread = 8,
};

struct EkStartupStep {
  EkStartupSlot slot;
  void (*start)();
  void (*stop)();  // may be null
};

class EkStartupGlobals {
 public:
  explicit EkStartupGlobals(std::vector<EkStartupStep> steps);
  ~EkStartupGlobals();
  EkStartupGlobals(const EkStartupGlobals&) = delete;
  EkStartupGlobals& operator=(const EkStartupGlobals&) = delete;

  // The slots started so far, in order (for tests).
  const std::vector<EkStartupSlot>& Started() const { return started_; }

 private:
  std::vector<EkStartupStep> steps_;
  std::vector<EkStartupSlot> started_;
};

// The core's own steps (slots 2, 3 and 5).
std::vector<EkStartupStep> EkCoreStartupSteps();

// The framework's shared pseudo-random state, set from the millisecond clock at
// start-up. Not locked: the GUI thread alone uses it.
extern uint32_t EkRandomState;
// One step: state = state * 214013 + 2531011 (mod 2^32); gives the new state.
uint32_t EkRandomStep();
