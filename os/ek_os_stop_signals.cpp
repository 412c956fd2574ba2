#include "os/ek_os_stop_signals.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace ekos {

namespace {

bool (*signalled)(StopCause) = nullptr;
void (*woken)() = nullptr;
// Posted by the handler (sem_post is async-signal-safe), waited on by the
// watcher: no file descriptor, so the program's limit of open files is its own.
sem_t wake;
std::atomic<bool> installed{false};
std::atomic<bool> ready{false};  // the hooks are set

void OnStopSignal(int) { RaiseStop(StopCause::kSignal); }

}  // namespace

bool RaiseStop(StopCause cause) {
  if (!ready.load()) return false;
  const int saved = errno;
  if (signalled(cause)) sem_post(&wake);
  errno = saved;
  return true;
}

void InstallStopSignals(bool (*onSignal)(StopCause), void (*onWake)()) {
  if (installed.exchange(true)) return;
  signalled = onSignal;
  woken = onWake;
  sem_init(&wake, 0, 0);
  ready.store(true);
  std::thread([] {
    for (;;) {
      if (sem_wait(&wake) == 0)
        woken();
      else if (errno != EINTR)
        return;
    }
  }).detach();
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

void ExitNow(int status) { _exit(status); }

std::string ProcessIdText() { return std::to_string(getpid()); }

bool AppendToHostFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && written;
}

}  // namespace ekos
