#include "os/ek_os_below.h"

#include "os/ek_os_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ekos {

namespace {

// Links followed on one walk before it is taken for a loop (the system's own bound).
constexpr int kMaxLinks = 40;

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The folders walked so far, each open: the folder itself first.
class Walk {
 public:
  explicit Walk(int root) { fds_.push_back(root); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {  // the folder itself stays open: it is the caller's
    for (size_t i = 1; i < fds_.size(); ++i) close(fds_[i]);
  }
  int Top() const { return fds_.back(); }
  bool AtRoot() const { return fds_.size() == 1; }
  void Enter(int fd) { fds_.push_back(fd); }
  void Up() {
    close(fds_.back());
    fds_.pop_back();
  }
  void ToRoot() {
    while (!AtRoot()) Up();
  }

 private:
  std::vector<int> fds_;
};

BelowEntry Result(BelowEntry::Kind kind, int error = 0) {
  BelowEntry entry;
  entry.kind = kind;
  entry.error = error;
  if (error != 0) SetLastError(error);
  return entry;
}

// The last step, a name in folder that is no link (st, looked at without
// following one): a folder, something never read, or a regular file (opened
// with open). False when it was swapped for a link since: looked at again.
bool LastStep(int folder, const std::string& name, struct stat& st, bool open, BelowEntry* out) {
  if (S_ISDIR(st.st_mode)) return *out = Result(BelowEntry::kFolder), true;
  if (!S_ISREG(st.st_mode)) return *out = Result(BelowEntry::kOther, EINVAL), true;
  BelowEntry entry = Result(BelowEntry::kFile);
  if (open) {
    // Never blocking on what turns out to be a FIFO; never following a link.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP) return false;
      return *out = Result(BelowEntry::kFailed, errno), true;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int error = errno;
      close(fd);
      return *out = Result(BelowEntry::kOther, error != 0 ? error : EINVAL), true;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    entry.descriptor = fd;
  }
  entry.size = static_cast<int64_t>(st.st_size);
  entry.device = static_cast<uint64_t>(st.st_dev);
  entry.inode = static_cast<uint64_t>(st.st_ino);
  entry.mode = static_cast<uint32_t>(st.st_mode & 07777);
  *out = entry;
  return true;
}

// The whole walk of relative from the folder's descriptor (root, whose real
// path is rootPath), step by step.
BelowEntry WalkBelow(int root, const std::string& rootPath, const std::string& relative, bool keepLastLink, bool open) {
  Walk walk(root);
  // Each step to take with the step of the path as written it comes from (a
  // link's steps come from the link's), which names a failure.
  const std::vector<std::string> written = Split(relative);
  auto writtenUpTo = [&written](size_t origin) {
    std::string path;
    for (size_t i = 0; i <= origin && i < written.size(); ++i) path += (i > 0 ? "/" : "") + written[i];
    return path;
  };
  std::deque<std::pair<std::string, size_t>> todo;
  for (size_t i = 0; i < written.size(); ++i) todo.emplace_back(written[i], i);
  int links = 0;
  std::string lastText;  // the text of the last link followed
  size_t lastOrigin = 0;
  bool followed = false;
  auto atLink = [&](BelowEntry::Kind kind, int error) {
    BelowEntry entry = Result(kind, error);
    entry.step = writtenUpTo(lastOrigin);
    entry.linkText = lastText;
    return entry;
  };
  while (!todo.empty()) {
    const auto [name, origin] = todo.front();
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (walk.AtRoot()) return atLink(BelowEntry::kLeaves, EACCES);
      walk.Up();
      continue;
    }
    const bool last = todo.empty();
    struct stat st;
    if (fstatat(walk.Top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      return followed ? atLink(BelowEntry::kDangling, error) : Result(BelowEntry::kMissing, error);
    }
    if (S_ISLNK(st.st_mode)) {
      std::vector<char> buffer(4096);
      const ssize_t n = readlinkat(walk.Top(), name.c_str(), buffer.data(), buffer.size());
      if (n < 0) {
        // Changed since: looked at again.
        if (errno != EINVAL || ++links > kMaxLinks) return Result(BelowEntry::kFailed, errno);
        todo.emplace_front(name, origin);
        continue;
      }
      const std::string text(buffer.data(), static_cast<size_t>(n));
      if (last && keepLastLink) {
        BelowEntry entry = Result(BelowEntry::kLink);
        entry.step = writtenUpTo(origin);
        entry.linkText = text;
        return entry;
      }
      if (++links > kMaxLinks) return Result(BelowEntry::kFailed, ELOOP);
      followed = true;
      lastText = text;
      lastOrigin = origin;
      std::string rest = text;
      if (!text.empty() && text[0] == '/') {
        // An absolute text leads back into the folder only below its real path.
        const bool inside = rootPath == "/" || text == rootPath ||
                            (text.compare(0, rootPath.size(), rootPath) == 0 && text[rootPath.size()] == '/');
        if (!inside) return atLink(BelowEntry::kLeaves, EACCES);
        rest = text.substr(rootPath == "/" ? 0 : rootPath.size());
        walk.ToRoot();
      }
      const std::vector<std::string> parts = Split(rest);
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) todo.emplace_front(*part, origin);
      continue;
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) return Result(BelowEntry::kMissing, ENOTDIR);
      const int fd = openat(walk.Top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        // Swapped for a link or a file since it was looked at: looked at again.
        if ((errno != ELOOP && errno != ENOTDIR) || ++links > kMaxLinks) return Result(BelowEntry::kFailed, errno);
        todo.emplace_front(name, origin);
        continue;
      }
      walk.Enter(fd);
      continue;
    }
    BelowEntry entry;
    if (LastStep(walk.Top(), name, st, open, &entry)) return entry;
    if (++links > kMaxLinks) return Result(BelowEntry::kFailed, ELOOP);
    todo.emplace_front(name, origin);
  }
  return Result(BelowEntry::kFolder);
}

// The folder's descriptor and real path: the folder as it resolves.
int OpenFolder(const std::string& folder, std::string* rootPath, int* error) {
  std::string host;
  if (!HostPath(folder, &host)) return *error = LastError(), -1;
  const int root = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return *error = errno, -1;
  *rootPath = host;
  if (char* real = realpath(host.c_str(), nullptr)) {
    *rootPath = real;
    std::free(real);
  }
  return root;
}

}  // namespace

BelowEntry FindBelow(const std::string& folder, const std::string& relative, bool keepLastLink, bool open) {
  std::string rootPath;
  int error = 0;
  const int root = OpenFolder(folder, &rootPath, &error);
  if (root < 0) return Result(BelowEntry::kFailed, error);
  BelowEntry entry = WalkBelow(root, rootPath, relative, keepLastLink, open);
  close(root);
  return entry;
}

// ---- A folder held for many lookups.

namespace {

// Folder descriptors kept at once, besides those in use.
constexpr size_t kHeldFolders = 256;

}  // namespace

struct BelowFolder::Held {
  int fd = -1;
  explicit Held(int descriptor) : fd(descriptor) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { close(fd); }
};

// The folders reached without a link, by their path below the folder, the
// most recently used last in `order`.
struct BelowFolder::Cache {
  std::mutex mutex;
  std::list<std::string> order;
  std::unordered_map<std::string, std::pair<std::shared_ptr<const Held>, std::list<std::string>::iterator>> held;

  std::shared_ptr<const Held> Get(const std::string& key) {
    auto it = held.find(key);
    if (it == held.end()) return nullptr;
    order.splice(order.end(), order, it->second.second);
    return it->second.first;
  }
  std::shared_ptr<const Held> Put(const std::string& key, std::shared_ptr<const Held> folder) {
    if (auto known = Get(key)) return known;  // another thread was first
    order.push_back(key);
    held.emplace(key, std::make_pair(folder, std::prev(order.end())));
    if (held.size() > kHeldFolders) {
      held.erase(order.front());
      order.pop_front();
    }
    return folder;
  }
};

BelowFolder::BelowFolder(const std::string& folder) : cache_(std::make_unique<Cache>()) {
  root_ = OpenFolder(folder, &rootPath_, &error_);
}

BelowFolder::~BelowFolder() {
  if (root_ >= 0) close(root_);
}

// The folder of the first `count` steps, each opened without following a
// link; null when one is a link, no folder or missing (the whole walk tells).
std::shared_ptr<const BelowFolder::Held> BelowFolder::Folder(const std::vector<std::string>& steps, size_t count) {
  std::vector<std::string> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = i == 0 ? steps[0] : keys[i - 1] + "/" + steps[i];
  std::shared_ptr<const Held> from;
  size_t at = count;
  {
    std::lock_guard<std::mutex> lock(cache_->mutex);
    for (; at > 0 && from == nullptr; --at) from = cache_->Get(keys[at - 1]);
    if (from != nullptr) ++at;
  }
  for (; at < count; ++at) {
    const int fd =
        openat(from != nullptr ? from->fd : root_, steps[at].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto opened = std::make_shared<const Held>(fd);
    std::lock_guard<std::mutex> lock(cache_->mutex);
    from = cache_->Put(keys[at], std::move(opened));
  }
  return from;
}

BelowEntry BelowFolder::Find(const std::string& relative, bool keepLastLink, bool open) {
  if (root_ < 0) return Result(BelowEntry::kFailed, error_);
  const std::vector<std::string> steps = Split(relative);
  bool plain = !steps.empty();
  for (const std::string& step : steps) plain = plain && step != "." && step != "..";
  if (plain) {
    std::shared_ptr<const Held> folder;
    if (steps.size() > 1) folder = Folder(steps, steps.size() - 1);
    if (steps.size() == 1 || folder != nullptr) {
      const int at = folder != nullptr ? folder->fd : root_;
      const std::string& name = steps.back();
      struct stat st;
      if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Result(BelowEntry::kMissing, errno);
      BelowEntry entry;
      if (!S_ISLNK(st.st_mode) && LastStep(at, name, st, open, &entry)) return entry;
    }
  }
  return WalkBelow(root_, rootPath_, relative, keepLastLink, open);
}

void CloseDescriptor(int descriptor) {
  if (descriptor >= 0) close(descriptor);
}

bool MakeSymbolicLink(const std::string& text, const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  if (symlink(text.c_str(), host.c_str()) != 0) {
    SetLastError(errno);
    return false;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  SetLastError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return false;
}

// ---- Removal on a signal: fixed slots the handler reads without locking.

namespace {

constexpr int kSlots = 8;
struct Slot {
  std::atomic<bool> used{false};
  char path[4096] = {};
};
Slot g_slots[kSlots];
std::mutex g_slotMutex;
std::once_flag g_handlersOnce;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

void OnSignal(int signal) {
  for (Slot& slot : g_slots)
    if (slot.used.load(std::memory_order_acquire)) unlink(slot.path);
  // Ended as the signal would have ended it.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void InstallHandlers() {
  for (int signal : kSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;  // ignored or handled: kept
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

bool RemoveOnSignal(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  if (host.size() >= sizeof(Slot::path)) {
    SetLastError(ENAMETOOLONG);
    return false;
  }
  std::call_once(g_handlersOnce, InstallHandlers);
  std::lock_guard<std::mutex> lock(g_slotMutex);
  for (Slot& slot : g_slots) {
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, host.c_str(), host.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return true;
  }
  SetLastError(ENOSPC);
  return false;
}

void ForgetOnSignal(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return;
  std::lock_guard<std::mutex> lock(g_slotMutex);
  for (Slot& slot : g_slots)
    if (slot.used.load(std::memory_order_relaxed) && host == slot.path) {
      slot.used.store(false, std::memory_order_release);
      return;
    }
}

}  // namespace ekos
