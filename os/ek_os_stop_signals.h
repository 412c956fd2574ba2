// The requests to stop that a user or the system sends a process: SIGTERM
// (a shutdown, `kill`), SIGINT (Ctrl+C), SIGHUP (its terminal closed) and
// SIGQUIT (Ctrl+\), the console's control events of the platform this stands
// in for; and the window host's display lost (RaiseStop), which ends the
// program as they do, with a status of its own.
#pragma once

#include <string>

namespace ekos {

// What asked the stop.
enum class StopCause { kSignal, kDisplayLost };

// onSignal runs in the signal handler, on whatever thread the signal lands
// (or on the thread that calls RaiseStop): only async-signal-safe work
// (atomics, ExitNow). When it returns true, onWake then runs on a thread of
// its own, where anything may be done. Once per process; a later call
// changes nothing.
void InstallStopSignals(bool (*onSignal)(StopCause), void (*onWake)());
// A stop asked from inside the process, as a signal asks it: false (nothing
// done) when no handler is installed. Async-signal-safe.
bool RaiseStop(StopCause cause);
// Ends the process at once with the status, without flushing or running
// anything else: safe in a signal handler.
[[noreturn]] void ExitNow(int status);
// The process's id as text.
std::string ProcessIdText();
// Appends bytes to the host file (or FIFO) path, creating it; false when it
// cannot be opened or written.
bool AppendToHostFile(const std::string& path, const std::string& bytes);

}  // namespace ekos
