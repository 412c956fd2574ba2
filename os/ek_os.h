// The stand-in for the operating-system services that the framework takes from
// Windows: clock, heap and the relocatable system root. Only os/ includes POSIX
// or Linux headers for these services; everything above calls through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ekos {

// Milliseconds from a monotonic clock, wrapping at 2^32 like the multimedia timer.
uint32_t TickCount();

// Calendar time of the wall clock, broken down like the system's date-time record.
struct CalendarTime {
  int32_t year = 0;
  int32_t month = 0;      // 1-12
  int32_t dayOfWeek = 0;  // 0 = Sunday
  int32_t day = 0;        // 1-31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t milliseconds = 0;
};
// The time of day in the local time zone, and in UTC.
CalendarTime LocalTime();
CalendarTime SystemTime();

// Process heap. Allocate and Reallocate return null when the heap is exhausted.
void* HeapAllocate(size_t size);
void* HeapReallocate(void* block, size_t size);
void HeapFree(void* block);

// The directory named by EK_SYSROOT, or "" when it is unset or empty. Every root
// that the layer writes to (registry, standard folders, drive C:) lies below it
// when it is set.
std::string Sysroot();

// Maps a host path that the layer writes to into the system root: "/etc/x"
// becomes "$EK_SYSROOT/etc/x" when EK_SYSROOT is set, and stays as it is otherwise.
std::string UnderSysroot(const std::string& hostPath);

// Removes a host folder while it is empty, then each folder above it while it
// is left empty, `levels` folders in all (the first one counted); an absent
// folder counts as empty. Below EK_SYSROOT the walk goes on up to the root,
// which stays; elsewhere it goes on through the folders this process made
// (NoteMadeFolder).
void RemoveFoldersWhenEmpty(const std::string& hostFolder, int levels);
// Notes a host folder this process made (MakeHostDirectories does).
void NoteMadeFolder(const std::string& hostFolder);

// The process has the right to write into the host folder, or to make it:
// the folder, or the nearest path above it that exists, is writable to it
// (a file in a folder's place is not looked into).
bool MayWriteFolder(const std::string& hostFolder);

}  // namespace ekos
