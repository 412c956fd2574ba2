// A test hook for failed writes: every step that changes a file on disk
// (creating a file or directory, a block write, a flush, the close of a
// written file, a truncation, a rename or link) is counted, and the chosen one
// fails with ENOSPC as a full disk would. Off unless a test turns it on.
// Removing a file or a directory counts too while CountRemovals is on, so that
// a test can fail the nth step of a delete.
#pragma once

#include <cstdint>

namespace ekos {

// The nth step from now fails (once); 0 turns the hook off. Resets the count.
void FailWriteStep(int64_t n);
// A second step that fails (once) as well, counted as FailWriteStep counts;
// FailWriteStep clears it. A test fails a step of a clean-up this way.
void AlsoFailWriteStep(int64_t n);
// Steps counted since the last FailWriteStep.
int64_t WriteSteps();
// Counts one step; true (errno ENOSPC) when it is the one to fail.
bool WriteStepFails();
// Whether removals count as steps; off by default.
void CountRemovals(bool on);
// WriteStepFails for a removal while removals count; else false, uncounted.
bool RemovalStepFails();

}  // namespace ekos
