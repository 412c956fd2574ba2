#include "os/ek_os.h"

#include <cstdlib>
#include <ctime>

namespace ekos {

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
  if (hostPath.compare(0, root.size(), root) == 0 &&
      (hostPath.size() == root.size() || hostPath[root.size()] == '/'))
    return hostPath;  // already inside
  return hostPath.front() == '/' ? root + hostPath : root + "/" + hostPath;
}

}  // namespace ekos
