// Starting programs: an exact argument vector, no shell, the working directory
// set for the child alone, and the desktop's opener for documents and addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ekos {

// Runs program with argv = {program, arguments...}. A program with a drive or a
// "/" (or "\") is a logical path; a bare name is searched in PATH. directory
// (logical, may be empty) becomes the child's working directory. Arguments are
// passed as they are (UTF-8), never through a shell. The child inherits the
// standard descriptors and every other one not marked close-on-exec, the
// environment, the calling thread's signal mask and the ignored signals.
// With wait: the exit code (128 + signal number when a signal ended it).
// Without wait: the child's process id; the child is reaped in the background.
// -1 (last error set) when the program cannot be started.
int32_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, bool wait);

// Runs the regular file open at descriptor (as FindBelow, os/ek_os_below.h,
// opened it after its checked walk) as SpawnProgram runs a program: by the
// path the descriptor has now, which holds no link, and only while that path
// still names the very file (its device and inode). The script's or program's
// own name is that path. -1 (last error set: ENOENT when the file has gone or
// moved, EACCES when it may not be executed) when it cannot be started.
int32_t SpawnOpenedProgram(int descriptor, const std::vector<std::string>& arguments, const std::string& directory,
                           bool wait);

// Whether the machine runs a 64-bit system (the host's machine name, so a
// 32-bit build on a 64-bit kernel says yes too).
bool IsSystem64Bit();
// Test hook: 0 or 1 fixes the answer, -1 gives the host's back.
void SetSystem64BitForTest(int answer);

// A regular file (links followed) that the process may execute; logical path.
bool IsExecutableFile(const std::string& logicalPath);

// Opens a document or an address with the desktop's opener ("xdg-open"), the
// stand-in for the shell's "open" verb; the target is the opener's one
// argument. With wait: the opener's exit code; without: 0. -1 (last error set)
// when there is no opener or the target is no existing file and no address.
int32_t ShellOpen(const std::string& target, const std::string& directory, bool wait);

// Whether the process's standard error is a terminal.
bool StandardErrorIsTerminal();

// Start-up memory: freed blocks under 32 MB stay in the heap for reuse rather
// than going back to the system, and the first `bytes` of the heap are made
// present in one call, so a program's first buffers (window surfaces, back
// buffers, its skin) do not fault in page by page. Where the system cannot
// populate in one call the pages are touched in turn. Call it once, early, on
// the main thread; bytes above 32 MB are taken as 32 MB.
void WarmHeap(int64_t bytes);

}  // namespace ekos
