#include "tools/packer/ek_partial_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace EkPacker {

namespace {

// A slot is free (0), being filled or emptied (1), or holds a path (2); the
// handler reads only slots that hold one.
constexpr size_t kPathSize = 4096;
std::atomic<int> g_state[PartialFile::kSlots];
char g_paths[PartialFile::kSlots][kPathSize];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

void OnSignal(int number) {
  for (int i = 0; i < PartialFile::kSlots; ++i)
    if (g_state[i].load() == 2) unlink(g_paths[i]);
  // Ends the process as the signal would have.
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

PartialFile::PartialFile(const std::string& hostPath) {
  if (hostPath.size() >= kPathSize) return;
  for (int i = 0; i < kSlots && slot_ < 0; ++i) {
    int free = 0;
    if (!g_state[i].compare_exchange_strong(free, 1)) continue;
    std::memcpy(g_paths[i], hostPath.c_str(), hostPath.size() + 1);
    g_state[i].store(2);
    slot_ = i;
  }
}

PartialFile::~PartialFile() {
  if (slot_ >= 0) g_state[slot_].store(0);
}

void RemovePartialFilesOnSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : kSignals) sigaddset(&action.sa_mask, number);
  for (const int number : kSignals) {
    struct sigaction previous {};
    // A signal the caller ignores (nohup) stays ignored.
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

}  // namespace EkPacker
