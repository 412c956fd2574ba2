/*
 * Counts disk-changing steps in process-wide atomics and makes up to two chosen ones fail with
 * ENOSPC.
 */
#include "os/ek_os_fault.h"

#include <atomic>
#include <cerrno>

namespace ekos {

namespace {
std::atomic<int64_t> g_failAt{0};
std::atomic<int64_t> g_alsoFailAt{0};
std::atomic<int64_t> g_steps{0};
std::atomic<bool> g_removals{false};
}  // namespace

void FailWriteStep(int64_t n) {
  g_steps = 0;
  g_alsoFailAt = 0;
  g_failAt = n;
}

void AlsoFailWriteStep(int64_t n) { g_alsoFailAt = n; }

int64_t WriteSteps() { return g_steps.load(); }

bool WriteStepFails() {
  // Incremented before the comparison, so the first step is 1 and a setting of 0 matches nothing.
  int64_t step = ++g_steps;
  if (step != g_failAt.load() && step != g_alsoFailAt.load()) return false;
  errno = ENOSPC;
  return true;
}

void CountRemovals(bool on) { g_removals = on; }

bool RemovalStepFails() { return g_removals.load() && WriteStepFails(); }

}  // namespace ekos
