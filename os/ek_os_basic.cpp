#include "os/ek_os.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

namespace ekos {

namespace {

// path is root or lies below it.
bool Within(const std::string& path, const std::string& root) {
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::mutex g_madeMutex;
std::set<std::string>& MadeFolders() {
  static std::set<std::string> made;
  return made;
}

bool Made(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_madeMutex);
  return MadeFolders().count(folder) != 0;
}

}  // namespace

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void* HeapAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* HeapReallocate(void* block, size_t size) { return std::realloc(block, size == 0 ? 1 : size); }

void HeapFree(void* block) { std::free(block); }

std::string Sysroot() {
  const char* root = std::getenv("EK_SYSROOT");
  if (root == nullptr || *root == 0) return {};
  std::string r(root);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

std::string UnderSysroot(const std::string& hostPath) {
  std::string root = Sysroot();
  if (root.empty()) return hostPath;
  if (hostPath.empty()) return root;
  if (Within(hostPath, root)) return hostPath;  // already inside
  return hostPath.front() == '/' ? root + hostPath : root + "/" + hostPath;
}

void RemoveFoldersWhenEmpty(const std::string& hostFolder, int levels) {
  const std::string root = Sysroot();
  std::string folder = hostFolder;
  for (int level = 0;
       folder != root && (level < levels || (!root.empty() && Within(folder, root)) || (root.empty() && Made(folder)));
       ++level) {
    if (rmdir(folder.c_str()) != 0 && errno != ENOENT) return;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    folder.resize(slash);
  }
}

void NoteMadeFolder(const std::string& hostFolder) {
  std::lock_guard<std::mutex> hold(g_madeMutex);
  MadeFolders().insert(hostFolder);
}

bool MayWriteFolder(const std::string& hostFolder) {
  std::string folder = hostFolder;
  while (!folder.empty()) {
    // Rights only: a file in the folder's place is the writer's error to name.
    // One call, no stat before it: a folder that another process removes
    // meanwhile (an emptied store) is missing, never unwritable, so the answer
    // does not change with it.
    if (access(folder.c_str(), W_OK) == 0) return true;
    if (errno != ENOENT) return false;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    folder.resize(slash == 0 ? 1 : slash);
  }
  return false;
}

}  // namespace ekos
