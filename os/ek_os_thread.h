// Thread services: threads created suspended, released by ResumeThread,
// waitable, with an exit code and a priority on the Win32 scale.
#pragma once

#include "os/ek_os_sync.h"

#include <cstdint>

namespace ekos {

// The routine's result becomes the thread's exit code.
using ThreadRoutine = int32_t (*)(void* argument);

struct ThreadObject;

// Creates a thread that waits until ResumeThread before it calls routine.
// Null when the system cannot create a thread.
ThreadObject* CreateThreadSuspended(ThreadRoutine routine, void* argument);
// Lets a suspended thread run; nothing for one already running or finished.
void ResumeThread(ThreadObject* thread);
// Win32 thread priorities: -15 idle, -2 lowest, -1 below normal, 0 normal,
// 1 above normal, 2 highest, 15 time critical. They map to nice values
// (19, 10, 5, 0, -5, -10, -20); where raising the priority needs a privilege
// that the process lacks, the thread keeps the priority it has and the call
// succeeds. False when the thread cannot be reached.
bool SetThreadPriority(ThreadObject* thread, int32_t win32Priority);
// Waits for the thread's end: Signaled when it has ended, TimedOut otherwise.
WaitResult WaitThread(ThreadObject* thread, int32_t timeoutMs);
// The routine's result once the thread has ended; false while it runs.
bool GetThreadExitCode(ThreadObject* thread, int32_t* exitCode);
// A second handle to the same thread, closed on its own with CloseThread.
ThreadObject* DuplicateThreadHandle(ThreadObject* thread);
// Gives up a handle. When the last handle goes, a thread that still runs goes
// on by itself and its resources go when it ends; a thread that was never
// resumed ends without calling its routine.
void CloseThread(ThreadObject* thread);
// True when called on the thread itself.
bool IsCurrentThread(ThreadObject* thread);
// The processors this process may run on (its affinity set), at least 1.
int32_t ProcessorCount();

}  // namespace ekos
