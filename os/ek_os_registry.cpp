#include "os/ek_os_registry.h"

#include "os/ek_os.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace ekos {

namespace {

constexpr char kMagic[8] = {'E', 'K', 'H', 'I', 'V', 'E', '0', '1'};
constexpr size_t kHeaderSize = 16;

struct Value {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  std::u16string path;  // as created, "\"-separated below the hive
  std::vector<Value> values;
};

// Keys by their folded path; the root "" is always there.
using Hive = std::map<std::u16string, Key>;

std::u16string Fold(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

const char* HiveName(int hive) { return hive == 0 ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

void AddKeyWithParents(Hive& hive, const std::u16string& path) {
  size_t pos = 0;
  for (;;) {
    size_t next = path.find(u'\\', pos);
    std::u16string prefix = path.substr(0, next);
    std::u16string folded = Fold(prefix);
    if (hive.find(folded) == hive.end()) hive[folded].path = prefix;
    if (next == std::u16string::npos) break;
    pos = next + 1;
  }
}

Hive NewHive(int hive) {
  Hive h;
  h[u""].path = u"";
  if (hive == 0) AddKeyWithParents(h, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  return h;
}

// ---- Hive file encoding.

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutText(std::string& out, const std::u16string& s) {
  Put32(out, static_cast<uint32_t>(s.size()));
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

std::string EncodeHive(const Hive& hive) {
  std::string body;
  Put32(body, static_cast<uint32_t>(hive.size()));
  // The map orders folded paths, so a parent always precedes its children.
  for (const auto& [folded, key] : hive) {
    PutText(body, key.path);
    Put32(body, static_cast<uint32_t>(key.values.size()));
    for (const Value& v : key.values) {
      PutText(body, v.name);
      Put32(body, v.type);
      Put32(body, static_cast<uint32_t>(v.data.size()));
      body.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    }
  }
  std::string out(kMagic, sizeof kMagic);
  Put32(out, static_cast<uint32_t>(body.size()));
  Put32(out, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  return out + body;
}

// Reads from a bounded byte range; every read is checked against what is left.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool U32(uint32_t* v) {
    if (left_ < 4) return false;
    *v = static_cast<uint32_t>(p_[0]) | static_cast<uint32_t>(p_[1]) << 8 | static_cast<uint32_t>(p_[2]) << 16 |
         static_cast<uint32_t>(p_[3]) << 24;
    Skip(4);
    return true;
  }
  bool Text(std::u16string* s) {
    uint32_t n;
    if (!U32(&n) || n > left_ / 2) return false;
    s->resize(n);
    for (uint32_t i = 0; i < n; ++i) (*s)[i] = static_cast<char16_t>(p_[2 * i] | p_[2 * i + 1] << 8);
    Skip(2 * static_cast<size_t>(n));
    return true;
  }
  bool Bytes(std::vector<uint8_t>* b) {
    uint32_t n;
    if (!U32(&n) || n > left_) return false;
    b->assign(p_, p_ + n);
    Skip(n);
    return true;
  }
  size_t Left() const { return left_; }

 private:
  void Skip(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const uint8_t* p_;
  size_t left_;
};

// Empty on success, else why the file is damaged.
std::string DecodeHive(const std::string& bytes, Hive* hive) {
  if (bytes.size() < kHeaderSize)
    return "it ends after " + std::to_string(bytes.size()) + " bytes, inside its 16-byte header";
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return "it is no hive file";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  uint32_t bodySize, crc;
  Reader header(data + 8, 8);
  header.U32(&bodySize);
  header.U32(&crc);
  const uint64_t expected = kHeaderSize + static_cast<uint64_t>(bodySize);
  if (bytes.size() < expected)
    return "it is cut short: " + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes";
  if (bytes.size() > expected) return "it has " + std::to_string(bytes.size() - expected) + " bytes behind its end";
  if (Crc32(data + kHeaderSize, bodySize) != crc) return "its checksum does not match its content";

  Reader r(data + kHeaderSize, bodySize);
  Hive out;
  uint32_t keyCount;
  if (!r.U32(&keyCount)) return "its key count is missing";
  for (uint32_t k = 0; k < keyCount; ++k) {
    Key key;
    uint32_t valueCount;
    if (!r.Text(&key.path) || !r.U32(&valueCount)) return "key " + std::to_string(k) + " runs past the end";
    std::u16string folded = Fold(key.path);
    if (out.count(folded) != 0) return "key " + std::to_string(k) + " appears twice";
    std::map<std::u16string, bool> names;
    for (uint32_t v = 0; v < valueCount; ++v) {
      Value value;
      if (!r.Text(&value.name) || !r.U32(&value.type) || !r.Bytes(&value.data))
        return "a value of key " + std::to_string(k) + " runs past the end";
      if (!names.emplace(Fold(value.name), true).second)
        return "a value of key " + std::to_string(k) + " appears twice";
      key.values.push_back(std::move(value));
    }
    out[folded] = std::move(key);
  }
  if (r.Left() != 0) return "it has unread bytes after its last key";
  if (out.count(u"") == 0) out[u""].path = u"";
  // A key whose parent is missing gets it back, as it would have been created.
  std::vector<std::u16string> paths;
  for (const auto& [folded, key] : out) paths.push_back(key.path);
  for (const std::u16string& p : paths)
    if (!p.empty()) AddKeyWithParents(out, p);
  *hive = std::move(out);
  return {};
}

// ---- Files, locks and the store folder.

bool MakeDirectories(const std::string& path) {
  if (path.empty() || MakeHostDirectories(path) != 0) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Errno(int e) { return std::strerror(e); }

// A host path as messages show it: the POSIX form of its logical path where a
// drive covers it (below EK_SYSROOT, "/var/lib/..."), else the host path.
std::string Quoted(const std::string& host) {
  std::string logical;
  int saved = LastError();
  bool covered = LogicalFromHost(host, &logical);
  const std::string shown = covered ? DisplayPath(logical) : host;
  SetLastError(saved);
  return "\"" + shown + "\"";
}

class FileLock {
 public:
  // Shared or exclusive lock on "<hive path>.lock". A reader never creates the
  // lock file: without it (no hive file yet, or the last writer of an empty
  // hive just removed both) it reads without a lock, as the hive is only ever
  // replaced whole; a lock file it made would keep the emptied store folders.
  // A writer makes the folder, and, since the last writer of an empty hive
  // removes the lock file with the hive, makes sure the file it locked is
  // still the one at the path; else it locks the new one.
  bool Acquire(const std::string& dir, const std::string& lockPath, bool exclusive, std::string* error) {
    for (int attempt = 0;; ++attempt) {
      if (exclusive && !MakeDirectories(dir)) {
        int e = errno;
        // Another writer removed a folder of the path while it was made.
        if (e == ENOENT && attempt < kAttempts) continue;
        *error = "cannot create the registry folder " + Quoted(dir) + ": " + Errno(e);
        return false;
      }
      fd_ = exclusive ? open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                      : open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) {
        if (errno == ENOENT && !exclusive) return true;
        // The folder went between its making and the open: make it again.
        if (errno == ENOENT && attempt < kAttempts) continue;
        int e = errno;
        *error = "cannot open the lock file " + Quoted(lockPath) + ": " + Errno(e);
        return false;
      }
      while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        *error = "cannot lock " + Quoted(lockPath) + ": " + Errno(e);
        return false;
      }
      if (!exclusive || StillAtPath(lockPath)) return true;
      if (attempt >= kAttempts) {
        *error = "cannot lock " + Quoted(lockPath) + ": it is removed again and again";
        return false;
      }
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }

 private:
  // Each retry follows another writer's removal of the lock file: a bound
  // against a livelock, far above what contention reaches.
  static constexpr int kAttempts = 1000;

  bool StillAtPath(const std::string& lockPath) const {
    struct stat held, named;
    return fstat(fd_, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
  }

  int fd_ = -1;
};

bool ReadWholeFile(const std::string& path, std::string* bytes, int* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      close(fd);
      return false;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

std::atomic<uint32_t> g_tempCounter{0};

// Removes the temporary files "<hive file>.<pid>.<n>.tmp" that a process
// killed while writing left. Called under the hive's exclusive lock, which
// every writer holds while its temporary file exists: all found are stale.
void RemoveStaleTemporaries(const std::string& dir, const std::string& hiveFile) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = hiveFile + ".";
  while (struct dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 4, 4, ".tmp") == 0)
      unlink((dir + "/" + name).c_str());
  }
  closedir(d);
}

// Writes the new hive beside the old one, flushes it and renames it over.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temp = path + "." + std::to_string(getpid()) + "." + std::to_string(++g_tempCounter) + ".tmp";
  int fd = CreateFreshHostFile(temp, kMadeFileMode);
  if (fd < 0) {
    *error = "cannot create " + Quoted(temp) + ": " + Errno(LastError());
    return false;
  }
  int e = fchmod(fd, kMadeFileMode) != 0 ? errno : 0;  // whatever the umask
  if (e == 0) e = WriteAllToDescriptor(fd, bytes);
  if (e == 0 && fsync(fd) != 0) e = errno;
  if ((close(fd) != 0 || WriteStepFails()) && e == 0) e = errno;
  if (e == 0 && (WriteStepFails() || rename(temp.c_str(), path.c_str()) != 0)) e = errno;
  if (e != 0) {
    unlink(temp.c_str());
    *error = "cannot write " + Quoted(path) + ": " + Errno(e);
    return false;
  }
  std::string dir = path.substr(0, path.rfind('/'));
  int dfd = open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// Where the store is, or why there is none.
struct StoreLocation {
  std::string dir;
  std::string problem;
};

// The system's store when the process may write it; else the user's, below
// $XDG_DATA_HOME, ~/.local/share or, without a home, the runtime folder
// ($XDG_RUNTIME_DIR) when it is private. Never a shared folder such as /tmp:
// another user could have made the store there first. The store's folders
// that exist must be the user's own and private, and no link.
StoreLocation FindStore() {
  const std::string system = UnderSysroot("/var/lib/ek/registry");
  if (MayWriteFolder(system)) return {system, {}};
  std::string data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    data = xdg;
  } else if (home != nullptr && home[0] == '/') {
    data = std::string(home) + "/.local/share";
  } else {
    static const char kNoFolder[] = "No folder of this user can hold the registry and the run locks: HOME is not set";
    if (runtime == nullptr || runtime[0] != '/') return {{}, std::string(kNoFolder) + ", nor XDG_RUNTIME_DIR."};
    data = runtime;
    struct stat st;
    if (lstat(UnderSysroot(data).c_str(), &st) != 0)
      return {{}, std::string(kNoFolder) + ", and XDG_RUNTIME_DIR " + Quoted(data) + " does not exist."};
    if (const std::string refused = RefusedFolder(st); !refused.empty())
      return {{}, std::string(kNoFolder) + ", and XDG_RUNTIME_DIR " + Quoted(data) + " is refused: " + refused + "."};
  }
  const std::string ek = UnderSysroot(data + "/ek");
  for (const std::string& folder : {ek, ek + "/registry", ek + "/locks"}) {
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) continue;  // made when first written
    if (const std::string refused = RefusedFolder(st); !refused.empty())
      return {{}, "The registry folder " + Quoted(folder) + " is refused: " + refused + "."};
  }
  return {ek + "/registry", {}};
}

RegistryResult Failure(RegistryStatus status, std::string detail = {}) {
  RegistryResult r;
  r.status = status;
  r.detail = std::move(detail);
  int code = status == RegistryStatus::NotFound       ? ENOENT
             : status == RegistryStatus::HasSubKeys   ? ENOTEMPTY
             : status == RegistryStatus::StoreFailure ? EIO
                                                      : EINVAL;
  SetLastError(code);
  return r;
}

// A hive that holds what a missing hive file stands for: no value, and no key
// but those a new hive has.
bool IsNewHive(const Hive& h, int hive) {
  const Hive fresh = NewHive(hive);
  if (h.size() != fresh.size()) return false;
  for (const auto& [folded, key] : h)
    if (!key.values.empty() || fresh.find(folded) == fresh.end()) return false;
  return true;
}

// Loads the hive under a lock, lets change work on it and, when it reports a
// change, writes it back before the lock goes. A change that leaves the hive
// as a new one removes its file; then, as after a write that left no file, its
// lock and the store folders left empty go: nothing stays of a registry whose
// last entry went.
template <class Change>
RegistryResult WithHive(int hive, bool write, Change&& change) {
  const StoreLocation store = FindStore();
  if (store.dir.empty()) return Failure(RegistryStatus::StoreFailure, store.problem);
  const std::string& dir = store.dir;
  std::string path = dir + "/" + HiveName(hive) + ".hive";
  std::string error;
  FileLock lock;
  if (!lock.Acquire(dir, path + ".lock", write, &error)) return Failure(RegistryStatus::StoreFailure, error);
  if (write) RemoveStaleTemporaries(dir, std::string(HiveName(hive)) + ".hive");

  Hive h;
  std::string bytes;
  int readError = 0;
  if (ReadWholeFile(path, &bytes, &readError)) {
    std::string damage = DecodeHive(bytes, &h);
    if (!damage.empty())
      return Failure(RegistryStatus::StoreFailure,
                     "the registry file " + Quoted(path) + " is damaged: " + damage + ".");
  } else if (readError == ENOENT) {
    h = NewHive(hive);
  } else {
    return Failure(RegistryStatus::StoreFailure, "cannot read " + Quoted(path) + ": " + Errno(readError));
  }

  bool changed = false;
  RegistryResult result = change(h, changed);
  if (!write) return result;
  if (result.Ok() && changed) {
    if (!IsNewHive(h, hive)) {
      if (ReplaceFile(path, EncodeHive(h), &error)) return result;
      result = Failure(RegistryStatus::StoreFailure, error);
    } else if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      int e = errno;
      return Failure(RegistryStatus::StoreFailure, "cannot remove " + Quoted(path) + ": " + Errno(e));
    }
  }
  // No hive file (never written, or left as a new hive): its lock and the
  // folders made for it go too. Under the lock: a writer waiting on the lock
  // file sees it gone and locks anew.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    unlink((path + ".lock").c_str());
    RemoveStoreFoldersWhenEmpty(dir);
  }
  return result;
}

// ---- Handles.

struct OpenKey {
  int hive;
  std::u16string folded;  // the key's folded path
};

std::mutex g_handleMutex;
std::map<RegistryKey, OpenKey> g_handles;
RegistryKey g_nextHandle = 1;

bool LookUpHandle(RegistryKey key, OpenKey* out) {
  if (key == kRegistryLocalMachine || key == kRegistryCurrentUser) {
    out->hive = key == kRegistryLocalMachine ? 0 : 1;
    out->folded.clear();
    return true;
  }
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = g_handles.find(key);
  if (it == g_handles.end()) return false;
  *out = it->second;
  return true;
}

RegistryKey NewHandle(const OpenKey& key) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  while (g_nextHandle == 0 || g_nextHandle >= 0x80000000u || g_handles.count(g_nextHandle) != 0)
    g_nextHandle = g_nextHandle >= 0x80000000u ? 1 : g_nextHandle + 1;
  RegistryKey handle = g_nextHandle++;
  g_handles[handle] = key;
  return handle;
}

// The components of a relative key path; false for an empty component.
bool SplitPath(const std::u16string& path, std::vector<std::u16string>* parts) {
  parts->clear();
  if (path.empty()) return true;
  size_t pos = 0;
  for (;;) {
    size_t next = path.find(u'\\', pos);
    std::u16string part = path.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
    if (part.empty()) return false;
    parts->push_back(std::move(part));
    if (next == std::u16string::npos) return true;
    pos = next + 1;
  }
}

std::u16string Join(const std::u16string& base, const std::u16string& name) {
  return base.empty() ? name : base + u"\\" + name;
}

// The parent handle and the relative path, resolved to a hive and the original
// (not folded) full path of the key below the parent's stored path.
struct Target {
  OpenKey parent;
  std::vector<std::u16string> parts;
};

RegistryResult Resolve(RegistryKey parent, const std::u16string& path, Target* target) {
  if (!LookUpHandle(parent, &target->parent)) return Failure(RegistryStatus::InvalidHandle);
  if (!SplitPath(path, &target->parts)) return Failure(RegistryStatus::InvalidName);
  return {};
}

std::u16string FoldedPath(const Target& t) {
  std::u16string out = t.parent.folded;
  for (const std::u16string& part : t.parts) out = Join(out, Fold(part));
  return out;
}

bool HasSubKeys(const Hive& h, const std::u16string& folded) {
  std::u16string prefix = folded + u"\\";
  auto it = h.lower_bound(prefix);
  return it != h.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

Value* FindValue(Key& key, const std::u16string& name) {
  std::u16string folded = Fold(name);
  for (Value& v : key.values)
    if (Fold(v.name) == folded) return &v;
  return nullptr;
}

}  // namespace

std::string RegistryStoreDirectory() { return FindStore().dir; }

std::string RegistryStoreProblem() { return FindStore().problem; }

void RemoveStoreFoldersWhenEmpty(const std::string& dir) { RemoveFoldersWhenEmpty(dir, 2); }

RegistryResult RegistryOpenKey(RegistryKey parent, const std::u16string& path, RegistryKey* key) {
  Target t;
  RegistryResult r = Resolve(parent, path, &t);
  if (!r.Ok()) return r;
  std::u16string folded = FoldedPath(t);
  r = WithHive(t.parent.hive, false, [&](Hive& h, bool&) -> RegistryResult {
    if (h.count(t.parent.folded) == 0 || h.count(folded) == 0) return Failure(RegistryStatus::NotFound);
    return {};
  });
  if (r.Ok()) *key = NewHandle(OpenKey{t.parent.hive, folded});
  return r;
}

RegistryResult RegistryCreateKey(RegistryKey parent, const std::u16string& path, RegistryKey* key) {
  Target t;
  RegistryResult r = Resolve(parent, path, &t);
  if (!r.Ok()) return r;
  std::u16string folded = FoldedPath(t);
  r = WithHive(t.parent.hive, true, [&](Hive& h, bool& changed) -> RegistryResult {
    auto base = h.find(t.parent.folded);
    if (base == h.end()) return Failure(RegistryStatus::NotFound);
    std::u16string original = base->second.path;
    std::u16string walk = t.parent.folded;
    for (const std::u16string& part : t.parts) {
      walk = Join(walk, Fold(part));
      auto it = h.find(walk);
      if (it == h.end()) {
        original = Join(original, part);
        h[walk].path = original;
        changed = true;
      } else {
        original = it->second.path;
      }
    }
    return {};
  });
  if (r.Ok()) *key = NewHandle(OpenKey{t.parent.hive, folded});
  return r;
}

RegistryResult RegistryDeleteKey(RegistryKey parent, const std::u16string& path) {
  Target t;
  RegistryResult r = Resolve(parent, path, &t);
  if (!r.Ok()) return r;
  if (t.parts.empty()) return Failure(RegistryStatus::InvalidName);
  std::u16string folded = FoldedPath(t);
  return WithHive(t.parent.hive, true, [&](Hive& h, bool& changed) -> RegistryResult {
    if (h.count(t.parent.folded) == 0) return Failure(RegistryStatus::NotFound);
    auto it = h.find(folded);
    if (it == h.end()) return Failure(RegistryStatus::NotFound);
    if (HasSubKeys(h, folded)) return Failure(RegistryStatus::HasSubKeys);
    h.erase(it);
    changed = true;
    return {};
  });
}

RegistryResult RegistryQueryValue(RegistryKey key, const std::u16string& name, uint32_t* type,
                                  std::vector<uint8_t>* data) {
  OpenKey k;
  if (!LookUpHandle(key, &k)) return Failure(RegistryStatus::InvalidHandle);
  return WithHive(k.hive, false, [&](Hive& h, bool&) -> RegistryResult {
    auto it = h.find(k.folded);
    if (it == h.end()) return Failure(RegistryStatus::NotFound);
    Value* v = FindValue(it->second, name);
    if (v == nullptr) return Failure(RegistryStatus::NotFound);
    *type = v->type;
    *data = v->data;
    return {};
  });
}

RegistryResult RegistrySetValues(RegistryKey key, const std::vector<RegistryValueData>& values) {
  OpenKey k;
  if (!LookUpHandle(key, &k)) return Failure(RegistryStatus::InvalidHandle);
  for (const RegistryValueData& value : values)
    if (value.data.size() > 0xFFFFFFFFu) return Failure(RegistryStatus::InvalidName);
  return WithHive(k.hive, true, [&](Hive& h, bool& changed) -> RegistryResult {
    auto it = h.find(k.folded);
    if (it == h.end()) return Failure(RegistryStatus::NotFound);
    for (const RegistryValueData& value : values) {
      Value* v = FindValue(it->second, value.name);
      if (v == nullptr) {
        it->second.values.push_back(Value{value.name, 0, {}});
        v = &it->second.values.back();
      }
      v->type = value.type;
      v->data = value.data;
      changed = true;
    }
    return {};
  });
}

RegistryResult RegistrySetValue(RegistryKey key, const std::u16string& name, uint32_t type, const void* data,
                                size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return RegistrySetValues(key, {RegistryValueData{name, type, std::vector<uint8_t>(bytes, bytes + size)}});
}

RegistryResult RegistryDeleteValue(RegistryKey key, const std::u16string& name) {
  OpenKey k;
  if (!LookUpHandle(key, &k)) return Failure(RegistryStatus::InvalidHandle);
  return WithHive(k.hive, true, [&](Hive& h, bool& changed) -> RegistryResult {
    auto it = h.find(k.folded);
    if (it == h.end()) return Failure(RegistryStatus::NotFound);
    Value* v = FindValue(it->second, name);
    if (v == nullptr) return Failure(RegistryStatus::NotFound);
    std::vector<Value>& values = it->second.values;
    values.erase(values.begin() + (v - values.data()));
    changed = true;
    return {};
  });
}

void RegistryCloseKey(RegistryKey key) {
  if (key == kRegistryNoKey || key == kRegistryLocalMachine || key == kRegistryCurrentUser) return;
  std::lock_guard<std::mutex> lock(g_handleMutex);
  g_handles.erase(key);
}

}  // namespace ekos
