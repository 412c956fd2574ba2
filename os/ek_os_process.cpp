/*
 * Starts programs and opens documents as child processes, answers questions about the host system
 * and prepares the heap. SpawnProgram and ShellOpen both turn logical paths into host paths, hand
 * the work to Start, and then either wait for the exit code or leave the child to a background
 * thread. Either way the child is collected after it ends. A failure to start is reported as -1.
 */
#include "os/ek_os_process.h"

#include "os/ek_os_files.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

extern char** environ;

namespace ekos {

namespace {

// Decides between a path and a bare name: "tar" is searched in PATH, while "C:tar" counts as a
// path because of its second character.
bool NamesPath(const std::string& program) {
  return program.find('/') != std::string::npos || program.find('\\') != std::string::npos ||
         (program.size() >= 2 && program[1] == ':');
}

int32_t WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      SetLastError(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal follows the shell convention: signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A child nobody waits for would stay a zombie after its exit, so a detached thread collects it
// and drops the status.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Starts file (searched in PATH when search is set) with argv; the child's
// working directory is hostDirectory when it is not empty. 0 or an errno value.
int Start(const std::string& file, bool search, const std::vector<std::string>& argv, const std::string& hostDirectory,
          pid_t* pid) {
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which must stay unchanged until the spawn call
  // returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory change happens in the child only; this process keeps its own.
  if (!hostDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostDirectory.c_str());
  // The spawn functions return the error number directly, so callers pass rc, not errno, to
  // SetLastError.
  int rc = search ? posix_spawnp(pid, file.c_str(), &actions, nullptr, args.data(), environ)
                  : posix_spawn(pid, file.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

bool HostDirectory(const std::string& directory, std::string* host) {
  host->clear();
  // No directory is a valid choice: host stays empty and the child inherits the current one.
  return directory.empty() || HostPath(directory, host);
}

}  // namespace

namespace {
// -1 asks the system; 0 and 1 are fixed answers.
std::atomic<int> g_system64Override{-1};
}  // namespace

bool IsSystem64Bit() {
  const int fixed = g_system64Override.load();
  if (fixed >= 0) return fixed != 0;
  struct utsname name {};
  if (uname(&name) != 0) return sizeof(void*) == 8;
  // Only the start of the name is compared, so "ppc64le" matches "ppc64". The kernel is asked
  // first, and the pointer size decides only when uname fails.
  for (const char* machine : {"x86_64", "aarch64", "ppc64", "s390x", "riscv64", "mips64", "sparc64"})
    if (std::strncmp(name.machine, machine, std::strlen(machine)) == 0) return true;
  return false;
}

void SetSystem64BitForTest(int answer) { g_system64Override.store(answer < 0 ? -1 : answer != 0 ? 1 : 0); }

bool IsExecutableFile(const std::string& logicalPath) {
  std::string host;
  if (!HostPath(logicalPath, &host)) return false;
  struct stat info {};
  // Directories can pass the X_OK test too, hence the check for a regular file.
  return stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(host.c_str(), X_OK) == 0;
}

int32_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, bool wait) {
  if (program.empty()) {
    SetLastError(ENOENT);
    return -1;
  }
  std::string file = program;
  bool search = !NamesPath(program);
  if (!search && !HostPath(program, &file)) return -1;
  std::string hostDirectory;
  if (!HostDirectory(directory, &hostDirectory)) return -1;
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(file);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t pid = 0;
  int rc = Start(file, search, argv, hostDirectory, &pid);
  if (rc != 0) {
    SetLastError(rc);
    return -1;
  }
  if (wait) return WaitForExit(pid);
  ReapInBackground(pid);
  // Without waiting the result is the process id, with waiting the exit code.
  return static_cast<int32_t>(pid);
}

int32_t ShellOpen(const std::string& target, const std::string& directory, bool wait) {
  std::string what = target;
  // Anything containing "://" goes to xdg-open unchanged; other targets are paths that must exist,
  // so a missing file fails here and not later inside the child.
  if (target.find("://") == std::string::npos) {
    struct stat st;
    if (!HostPath(target, &what)) return -1;
    if (stat(what.c_str(), &st) != 0) {
      SetLastError(errno);
      return -1;
    }
  } else if (!target.empty() && target[0] == '-') {
    // A leading dash would make xdg-open read the target as an option.
    SetLastError(EINVAL);
    return -1;
  }
  std::string hostDirectory;
  if (!HostDirectory(directory, &hostDirectory)) return -1;
  pid_t pid = 0;
  int rc = Start("xdg-open", true, {"xdg-open", what}, hostDirectory, &pid);
  if (rc != 0) {
    SetLastError(rc);
    return -1;
  }
  if (wait) return WaitForExit(pid);
  ReapInBackground(pid);
  return 0;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void WarmHeap(int64_t bytes) {
  constexpr int64_t kKept = int64_t{32} << 20;
#if defined(__GLIBC__)
  // Blocks under kKept come from the heap, and a free top of up to twice that
  // stays, so the block made present below serves the allocations after it.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kKept));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kKept));
#endif
  // Stays one 4096-byte step below the 32 MiB threshold; a larger block would get its own mapping
  // and go back to the system on free.
  bytes = std::min(bytes, kKept - 4096);
  if (bytes <= 0) return;
  auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
  if (block == nullptr) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to a page boundary, which madvise requires: with 4096-byte pages, 0x1010 becomes
  // 0x2000.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(bytes);
  if (end > first) {
    // One call faults every page in; an older system gets one write a page.
    if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) != 0)
      for (uintptr_t at = first; at < end; at += page) *reinterpret_cast<volatile char*>(at) = 0;
  }
  // Freeing is the point: under glibc the touched pages can stay in the heap for later
  // allocations.
  std::free(block);
}

}  // namespace ekos
