/*
 * Keeps the run's outcome in one process-wide atomic, updated without a lock.
 */
#include "installer/engine/ek_exit_status.h"

#include <atomic>

namespace {

std::atomic<EkExitStatus> noted{EkExitStatus::kDone};

}  // namespace

void EkNoteExitStatus(EkExitStatus status) {
  EkExitStatus before = noted.load();
  do {
    // A failed exchange reloads before, so this test runs again on what another thread just noted.
    if (status == EkExitStatus::kFailed && (before == EkExitStatus::kBusy || before == EkExitStatus::kDamaged)) return;
  } while (!noted.compare_exchange_weak(before, status));
}

EkExitStatus EkNotedExitStatus() { return noted.load(); }

void EkResetExitStatus() { noted.store(EkExitStatus::kDone); }
