#include "os/ek_os_fault.h"

#include <atomic>
#include <cerrno>

namespace ekos {

namespace {
std::atomic<int64_t> g_failAt{0};
std::atomic<int64_t> g_steps{0};
}  // namespace

void FailWriteStep(int64_t n) {
  g_steps = 0;
  g_failAt = n;
}

int64_t WriteSteps() { return g_steps.load(); }

bool WriteStepFails() {
  int64_t step = ++g_steps;
  if (step != g_failAt.load()) return false;
  errno = ENOSPC;
  return true;
}

}  // namespace ekos
