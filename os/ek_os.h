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

}  // namespace ekos
