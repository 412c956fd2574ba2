// The installer program's exit status: how its run ended, for the jobs and
// scripts that start it (installer, uninstaller and update tool alike). The
// windows and runners note an outcome as the run ends; the program's entry
// turns the last one noted into the process's status. kExitStatuses is the
// documented table (the README's, and `eksetup --help`'s).
#pragma once

#include <cstdint>

enum class EkExitStatus : int32_t {
  kDone = 0,        // installed, uninstalled, updated, or nothing to update
  kFailed = 1,      // the error page, or an error box that ended the run
  kCancelled = 2,   // the user left before the work was done
  kWalkFailed = 3,  // a walk script's step failed or did not happen in time
  kDamaged = 4,     // the installer's payload, library or "setup.dat" is damaged
  kBusy = 5,        // another installation of the product is running
  kNoDisplay = 6,   // no display, or an environment the program cannot start in
  kUsage = 7,       // a word or option the program does not know (the usage is printed)
};

struct EkExitStatusRow {
  EkExitStatus status;
  const char* name;  // as the README's table names it
  const char* meaning;
};
inline constexpr EkExitStatusRow kExitStatuses[] = {
    {EkExitStatus::kDone, "done", "installed, uninstalled, updated, or nothing to update"},
    {EkExitStatus::kFailed, "failed", "the error page, or an error box that ended the run"},
    {EkExitStatus::kCancelled, "cancelled", "the user left before the work was done"},
    {EkExitStatus::kWalkFailed, "walk failed", "a walk script's step failed or did not happen in time"},
    {EkExitStatus::kDamaged, "installer damaged", "the payload, the library or \"setup.dat\" is damaged"},
    {EkExitStatus::kBusy, "another installation running", "another installation of the product holds its lock"},
    {EkExitStatus::kNoDisplay, "no display", "no display, or an environment the program cannot start in"},
    {EkExitStatus::kUsage, "usage", "a word or option the program does not know; the usage is printed"},
};

// Notes how the run ends; the last note counts, except that "failed" keeps
// a more precise reason noted before it (a run refused by another
// installation's lock still ends on the error page). Any thread.
void EkNoteExitStatus(EkExitStatus status);
// kDone when nothing was noted.
EkExitStatus EkNotedExitStatus();
// Back to nothing noted (tests running several programs' worth in one process).
void EkResetExitStatus();
