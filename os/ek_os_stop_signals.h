// The requests to stop that a user or the system sends a process: SIGTERM
// (a shutdown, `kill`), SIGINT (Ctrl+C) and SIGHUP (its terminal closed), the
// console's control events of the platform this stands in for.
#pragma once

#include <string>

namespace ekos {

// onSignal runs in the signal handler, on whatever thread the signal lands:
// only async-signal-safe work (atomics, ExitNow). When it returns true,
// onWake then runs on a thread of its own, where anything may be done. Once
// per process; a later call changes nothing.
void InstallStopSignals(bool (*onSignal)(), void (*onWake)());
// Ends the process at once with the status, without flushing or running
// anything else: safe in a signal handler.
[[noreturn]] void ExitNow(int status);
// The process's id as text.
std::string ProcessIdText();
// Appends bytes to the host file (or FIFO) path, creating it; false when it
// cannot be opened or written.
bool AppendToHostFile(const std::string& path, const std::string& bytes);

}  // namespace ekos
