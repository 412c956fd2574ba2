// A test hook for failed writes: every step that changes a file on disk
// (creating a file or directory, a block write, a flush, the close of a
// written file, a truncation, a rename or link) is counted, and the chosen one
// fails with ENOSPC as a full disk would. Off unless a test turns it on.
#pragma once

#include <cstdint>

namespace ekos {

// The nth step from now fails (once); 0 turns the hook off. Resets the count.
void FailWriteStep(int64_t n);
// Steps counted since the last FailWriteStep.
int64_t WriteSteps();
// Counts one step; true (errno ENOSPC) when it is the one to fail.
bool WriteStepFails();

}  // namespace ekos
