/*
 * Gives the program drive-letter paths over a POSIX file system. A caller's path is made absolute
 * and folded by ResolveLogical, turned into a host path by HostPath through the drive map, and
 * then handed to the system calls; the host-file helpers take host paths and skip both steps. Fail
 * records an error code per thread, while the drive overrides and the current directory are shared
 * between threads under g_mutex. Open files and directory listings are heap objects that the
 * caller gives back with FileClose or CloseDirectory.
 */
#include "os/ek_os_files.h"

#include "os/ek_os.h"
#include "os/ek_os_fault.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace ekos {

namespace {

thread_local int t_lastError = 0;

// Returns false so that a failing function can record its code and leave in one statement. Where a
// close or unlink comes between the failure and this call, errno is saved first, since those calls
// may change it.
bool Fail(int code) {
  t_lastError = code;
  return false;
}

// Guards g_driveOverrides and g_currentDirectory. It is not recursive, so it must not be held
// while calling Drives, ResolveLogical or CurrentDirectory, which may take it themselves.
std::mutex g_mutex;
std::map<char, std::string> g_driveOverrides;  // letter -> host root; "" removes the drive
std::string g_currentDirectory;                // "" until set: derived from the process

// Folds "." and ".." of a "/"-separated text into "/"-led components; ".."
// never climbs above the first component's level.
std::string Folded(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  size_t i = 0;
  // Empty components and "." add nothing, and ".." cuts the output back to its last "/".
  // "/a/./b/../c" grows to "/a", then "/a/b", shrinks to "/a" and ends as "/a/c"; "/.." gives "".
  while (i <= text.size()) {
    size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    const size_t n = j - i;
    if (n == 2 && text[i] == '.' && text[i + 1] == '.') {
      const size_t slash = out.rfind('/');
      if (slash != std::string::npos) out.resize(slash);
    } else if (n > 0 && !(n == 1 && text[i] == '.')) {
      out += '/';
      out.append(text, i, n);
    }
    i = j + 1;
  }
  return out;
}

std::string ProcessWorkingDirectory() {
  std::string buffer(4096, '\0');
  // getcwd reports ERANGE when the buffer is too small, so the buffer doubles until the path fits.
  // Any other failure yields "/". Returning c_str() drops the unused NUL padding.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

// A host directory in the form the map keeps: absolute, folded, no trailing
// "/", and "" for the host root.
std::string CleanHostRoot(const std::string& dir) {
  std::string abs = (!dir.empty() && dir[0] == '/') ? dir : ProcessWorkingDirectory() + "/" + dir;
  return Folded(abs);
}

std::atomic<uint64_t> g_overridesGeneration{0};  // bumped on each change of g_driveOverrides

// Letter -> host root ("" for the host root itself).
std::map<char, std::string> MakeDrives(const std::string& root, const char* extra) {
  std::map<char, std::string> drives;
  drives['C'] = CleanHostRoot(root.empty() ? "/" : root);
  if (extra != nullptr) {
    std::string spec(extra);
    size_t i = 0;
    while (i < spec.size()) {
      size_t j = spec.find(';', i);
      if (j == std::string::npos) j = spec.size();
      std::string item = spec.substr(i, j - i);
      size_t eq = item.find('=');
      // An item is a letter, an optional ":", then "=" and an absolute host path: "D=/mnt/d" has
      // eq 1 and "E:=/srv" has eq 2. Items of another form are skipped, and a later item for the
      // same letter replaces the earlier one.
      if (eq != std::string::npos && eq >= 1 && std::isalpha(static_cast<unsigned char>(item[0])) &&
          (eq == 1 || (eq == 2 && item[1] == ':')) && eq + 1 < item.size() && item[eq + 1] == '/')
        drives[static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])))] =
            CleanHostRoot(item.substr(eq + 1));
      i = j + 1;
    }
  }
  // Overrides are laid on last, so they win over the environment and can replace or remove C: as
  // well. A stored "/" becomes "" again, the form the finished map uses for the host root.
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& [letter, dir] : g_driveOverrides) {
    if (dir.empty())
      drives.erase(letter);
    else
      drives[letter] = dir == "/" ? std::string() : dir;
  }
  return drives;
}

// The drive map, made again on a thread only when what it derives from
// changed: the environment's roots or the overrides. A relative root depends
// on the working directory and is not kept.
const std::map<char, std::string>& Drives() {
  struct Kept {
    bool valid = false;
    std::string root, extra;
    uint64_t generation = 0;
    std::map<char, std::string> drives;
  };
  // One map per thread, so it is read without a lock. The returned reference stays bound to this
  // object, and a later call on the same thread may replace its contents; don't hold an iterator
  // across another call that reaches Drives.
  thread_local Kept kept;
  std::string root = Sysroot();
  const char* extra = std::getenv("EK_DRIVES");
  // Read before the map is built: if an override changes meanwhile, the kept number is already old
  // and the next call builds the map again.
  const uint64_t generation = g_overridesGeneration.load(std::memory_order_acquire);
  if (kept.valid && kept.generation == generation && kept.root == root && kept.extra == (extra != nullptr ? extra : ""))
    return kept.drives;
  kept.drives = MakeDrives(root, extra);
  // With a relative root the map is marked invalid, so each call rebuilds it against the working
  // directory of that moment.
  kept.valid = root.empty() || root[0] == '/';
  kept.root = std::move(root);
  kept.extra = extra != nullptr ? extra : "";
  kept.generation = generation;
  return kept.drives;
}

bool IsDriveSpec(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// Follows symbolic links, so the result describes a link's target. hostOut is written on success
// only.
bool Stat(const std::string& logical, struct stat* st, std::string* hostOut = nullptr) {
  std::string host;
  if (!HostPath(logical, &host)) return false;
  if (stat(host.c_str(), st) != 0) return Fail(errno);
  if (hostOut != nullptr) *hostOut = host;
  return true;
}

bool CopyRegularFile(const std::string& from, const std::string& to, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(errno);
  // O_EXCL makes an existing target fail with EEXIST instead of being overwritten. It also means
  // that the unlink further down removes a file this call created, not one that was there before.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    int e = errno;
    close(in);
    return Fail(e);
  }
  char buffer[65536];
  bool ok = true;
  int e = 0;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      e = errno;
      break;
    }
    // write may take fewer bytes than asked, so the rest of the block is offered again from done
    // until n bytes are out.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        e = errno;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  // Some file systems report a failed write as late as close, so an error here counts as a failed
  // copy. An earlier error is kept in preference to this one.
  if (close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    unlink(to.c_str());
    return Fail(e);
  }
  return true;
}

// Reads one "XDG_<NAME>_DIR" entry of the user-dirs file below the C: drive.
std::string UserDirectory(const std::string& home, const std::string& configHome, const char* key,
                          const char* fallback) {
  std::string host;
  std::string result = home + "/" + fallback;
  if (!HostPath("C:" + configHome + "/user-dirs.dirs", &host)) return result;
  // A file that can't be opened gives no lines, so the fallback below home is returned.
  std::ifstream in(host);
  std::string line;
  std::string prefix = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    size_t s = line.find_first_not_of(" \t");
    // The key must be followed directly by =" for the line to count. The loop does not stop at the
    // first match, so with several usable entries the last one decides.
    if (s == std::string::npos || line.compare(s, prefix.size(), prefix) != 0) continue;
    std::string value;
    bool closed = false;
    for (size_t i = s + prefix.size(); i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    // A value without its closing quote is ignored rather than taken as far as it goes.
    if (!closed) continue;
    // The character after "$HOME" must be "/" or the end, so "$HOMEX/a" is not expanded. With home
    // "/home/u", "$HOME/Docs" gives "/home/u/Docs". A value that is neither this nor absolute
    // leaves the result as it was.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      result = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      result = value;
  }
  return result;
}

std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && v[0] == '/') ? std::string(v) : std::string();
}

// HOME is used when it is an absolute path; otherwise the password database entry of the real user
// id is asked, with the same condition. False sets no last error, so callers set their own.
bool HomeDirectory(std::string* home) {
  *home = AbsoluteEnv("HOME");
  if (!home->empty()) return true;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    *home = found->pw_dir;
    return true;
  }
  return false;
}

}  // namespace

// ---- Last error.

int LastError() { return t_lastError; }
void SetLastError(int code) { t_lastError = code; }

std::string ErrorText(int code) {
  if (code == 0) return {};
  char buffer[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

// ---- Drives and paths.

void MapDrive(char letter, const std::string& hostDir) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string root = hostDir.empty() ? std::string() : CleanHostRoot(hostDir);
  // The host root itself is kept as "" in the map; mark it with "/" here so
  // that "" still means removal.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_driveOverrides[upper] = (!hostDir.empty() && root.empty()) ? std::string("/") : root;
  // Raised after the change and under the same lock, so a thread that sees the new number with
  // acquire builds its map from the new overrides.
  g_overridesGeneration.fetch_add(1, std::memory_order_release);
}

void ResetDriveMap() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_driveOverrides.clear();
  g_currentDirectory.clear();
  // Needed here too: without it, threads would go on using maps that still contain the cleared
  // overrides.
  g_overridesGeneration.fetch_add(1, std::memory_order_release);
}

std::vector<std::string> LogicalDrives() {
  std::vector<std::string> out;
  for (const auto& [letter, dir] : Drives()) out.push_back(std::string(1, letter) + ":");
  return out;
}

// The drive must be in the map and its host directory must exist and be a directory; the last
// error tells these cases apart as ENOENT, the code from stat, or ENOTDIR.
bool DriveAccessible(char letter) {
  const auto& drives = Drives();
  auto it = drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (it == drives.end()) return Fail(ENOENT);
  struct stat st;
  std::string host = it->second.empty() ? "/" : it->second;
  if (stat(host.c_str(), &st) != 0) return Fail(errno);
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  return true;
}

// Works on the text alone and touches no file, so the path need not exist and links are not
// followed. The result is an upper-case letter, ":" and a folded rest without a trailing "/"; a
// drive's root is therefore "C:", not "C:/".
bool ResolveLogical(const std::string& path, std::string* absolute) {
  if (path.empty()) return Fail(ENOENT);
  // The host reads a path up to its first NUL: "a\0.part" would name "a".
  if (path.find('\0') != std::string::npos) return Fail(EINVAL);
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  char drive;
  std::string rest;
  if (IsDriveSpec(p)) {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    // What follows the colon is taken from the root of the drive, with or without a slash:
    // "d:docs\x" becomes "D:/docs/x". There is no current directory per drive.
    rest = p.substr(2);
  } else if (p[0] == '/') {
    // A POSIX absolute path: the place on C:, whatever the current drive.
    drive = 'C';
    rest = p;
  } else {
    // CurrentDirectory returns at least a letter and ":", which makes the index and substr(2)
    // valid. With "C:/home/u" current, "a/../b" becomes "C:/home/u/b".
    std::string cur = CurrentDirectory();
    drive = cur[0];
    rest = cur.substr(2) + "/" + p;
  }
  *absolute = std::string(1, drive) + ":" + Folded(rest);
  return true;
}

// Joins the drive's host root and the folded rest. Roots have no trailing "/" and the rest is
// empty or starts with one, so "D:/x" with D on "/mnt/d" gives "/mnt/d/x". The file itself is not
// looked at.
bool HostPath(const std::string& logical, std::string* host) {
  std::string abs;
  if (!ResolveLogical(logical, &abs)) return false;
  const auto& drives = Drives();
  auto it = drives.find(abs[0]);
  if (it == drives.end()) return Fail(ENOENT);
  std::string rest = abs.substr(2);
  *host = it->second + rest;
  if (host->empty()) *host = "/";
  return true;
}

// Compares real paths, so the target has to exist; a dangling link fails with the code from
// realpath. When the target merely lies outside the drive, the result is false and the last error
// is left alone.
bool LinkStaysInDrive(const std::string& logical) {
  std::string abs, host;
  if (!ResolveLogical(logical, &abs) || !HostPath(logical, &host)) return false;
  const auto& drives = Drives();
  auto it = drives.find(abs[0]);
  if (it == drives.end()) return Fail(ENOENT);
  // Both sides resolved: the drive's own directory may lie behind a link too.
  char* target = realpath(host.c_str(), nullptr);
  if (target == nullptr) return Fail(errno);
  std::string resolved(target);
  std::free(target);
  const std::string rootHost = it->second.empty() ? std::string("/") : it->second;
  char* rootTarget = realpath(rootHost.c_str(), nullptr);
  if (rootTarget == nullptr) return Fail(errno);
  std::string root(rootTarget);
  std::free(rootTarget);
  // Every absolute path lies below "/". Without this case the test below would look for a "/" at
  // index 1 of the resolved path and refuse "/etc".
  if (root == "/") return true;
  // The character after the root must be "/", otherwise "/mnt/data" would count as inside
  // "/mnt/d".
  return resolved == root || (resolved.compare(0, root.size(), root) == 0 && resolved[root.size()] == '/');
}

bool StaysInFolder(const std::string& logical, const std::string& folder) {
  int32_t steps = 0;
  return StepsBelow(logical, folder, &steps);
}

// Resolves links on both sides and counts the levels between them: 0 for the folder itself, 2 for
// "/a/b/c" below "/a". Both paths must exist. A path outside the folder gives false without
// setting the last error or writing steps.
bool StepsBelow(const std::string& logical, const std::string& folder, int32_t* steps) {
  std::string host, folderHost;
  if (!HostPath(logical, &host) || !HostPath(folder, &folderHost)) return false;
  char* target = realpath(host.c_str(), nullptr);
  if (target == nullptr) return Fail(errno);
  const std::string resolved(target);
  std::free(target);
  char* folderTarget = realpath(folderHost.c_str(), nullptr);
  if (folderTarget == nullptr) return Fail(errno);
  const std::string root(folderTarget);
  std::free(folderTarget);
  // For the root "/", nothing is skipped, so the "/" expected at index skip is the leading one of
  // the resolved path. "/x" then counts as one step below it.
  const size_t skip = root == "/" ? 0 : root.size();
  if (resolved != root && (resolved.compare(0, skip, root, 0, skip) != 0 || resolved[skip] != '/')) return false;
  *steps = resolved == root ? 0 : static_cast<int32_t>(std::count(resolved.begin() + skip, resolved.end(), '/'));
  return true;
}

bool ReadLinkText(const std::string& logical, std::string* text) {
  std::string host;
  if (!HostPath(logical, &host)) return false;
  std::vector<char> buffer(4096);
  const ssize_t n = readlink(host.c_str(), buffer.data(), buffer.size());
  if (n < 0) return Fail(errno);
  // readlink writes no terminating NUL, so the length has to come from its return value. The text
  // is the link's content as stored, neither resolved nor checked.
  text->assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

// The inverse of HostPath: among the drives whose root covers the path, the longest root wins.
// With C on the host root and D on "/mnt/d", "/mnt/d/x" gives "D:/x", while "/mnt/dx" gives
// "C:/mnt/dx".
bool LogicalFromHost(const std::string& host, std::string* logical) {
  if (host.empty()) return Fail(ENOENT);
  std::string abs = host[0] == '/' ? host : ProcessWorkingDirectory() + "/" + host;
  abs = Folded(abs);
  const auto& drives = Drives();
  char best = 0;
  size_t bestLength = 0;
  for (const auto& [letter, root] : drives) {
    bool covers = root.empty() || abs == root || (abs.compare(0, root.size(), root) == 0 && abs[root.size()] == '/');
    // The test for best == 0 lets a drive with an empty root be chosen at first, as its length of
    // 0 is not greater than bestLength. On equal lengths the earlier letter stays.
    if (covers && (best == 0 || root.size() > bestLength)) {
      best = letter;
      bestLength = root.size();
    }
  }
  if (best == 0) return Fail(ENOENT);
  *logical = std::string(1, best) + ":" + abs.substr(bestLength);
  return true;
}

std::string DisplayPath(const std::string& logical) {
  if (logical.empty()) return logical;
  int saved = t_lastError;
  std::string abs;
  if (!ResolveLogical(logical, &abs)) return logical;
  t_lastError = saved;
  std::string rest = abs.substr(2);
  // A C: path is shown without its drive's host root, while other drives are shown by their host
  // path. With D on "/mnt/d", "D:/x" is shown as "/mnt/d/x"; LogicalFromTyped turns that back.
  if (abs[0] != 'C') {
    const auto& drives = Drives();
    auto it = drives.find(abs[0]);
    if (it == drives.end()) return abs;  // no such drive: nothing to show it by
    rest = it->second + rest;
  }
  return rest.empty() ? std::string("/") : rest;
}

bool LogicalFromTyped(const std::string& typed, std::string* logical) {
  size_t start = typed.find_first_not_of(" \t");
  if (start == std::string::npos) return Fail(ENOENT);
  // Blanks around the typed text are cut off; those inside it are kept, since file names may
  // contain them.
  std::string p = typed.substr(start, typed.find_last_not_of(" \t") + 1 - start);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p[0] != '/') return ResolveLogical(p, logical);
  const std::string folded = Folded(p);
  char best = 'C';
  size_t bestLength = 0;
  for (const auto& [letter, root] : Drives()) {
    // C: is the starting choice and is never matched by its root, because C: paths are typed
    // without it. Another drive takes over if its root covers the path and is longer than the best
    // one so far.
    if (letter == 'C' || root.empty() || root.size() <= bestLength) continue;
    if (folded == root || (folded.compare(0, root.size(), root) == 0 && folded[root.size()] == '/')) {
      best = letter;
      bestLength = root.size();
    }
  }
  *logical = std::string(1, best) + ":" + folded.substr(bestLength);
  return true;
}

std::string CurrentDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_currentDirectory.empty()) return g_currentDirectory;
  }
  // Deriving the directory can set the last error even though this function still has an answer,
  // so the caller's code is put back.
  int saved = t_lastError;
  std::string logical;
  if (!LogicalFromHost(ProcessWorkingDirectory(), &logical)) logical = "C:";
  t_lastError = saved;
  return logical;
}

bool SetCurrentDirectory(const std::string& path) {
  std::string abs;
  if (!ResolveLogical(path, &abs)) return false;
  struct stat st;
  if (!Stat(abs, &st)) return false;
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  // Taken this late because ResolveLogical above may take the mutex through CurrentDirectory. The
  // process's own working directory is not changed; the stored value is what relative paths start
  // from.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_currentDirectory = abs;
  return true;
}

// ---- Standard folders.

bool StandardFolder(int kind, std::string* logical) {
  if (kind < 0 || kind > 14) return Fail(EINVAL);
  std::string path;
  switch (kind) {
    case 0: path = "/usr/local/share"; break;      // data
    case 2: path = "/usr/local/share/doc"; break;  // documents
    case 4: {  // programfiles; ~/.local/opt when the process may not write the system's
      std::string home;
      // The home directory is looked up only if "/opt" can't be written; if there is none either,
      // "/opt" is still the answer.
      path = !MayWriteFolder(UnderSysroot("/opt")) && HomeDirectory(&home) ? home + "/.local/opt" : "/opt";
      break;
    }
    case 5: path = "/usr/local/lib"; break;  // components
    case 6:                                  // startmenu
    case 8:  // startmenuprograms; the user's when the process may not write the system's
      path = "/usr/local/share/applications";
      if (MayWriteFolder(UnderSysroot(path))) break;
      // Each of these kinds is followed by its per-user counterpart, so 6 becomes 7 and 8 becomes
      // 9. Those are handled in the default branch, which ends the recursion.
      return StandardFolder(kind + 1, logical);
    case 12: path = "/usr"; break;                    // system
    case 13: path = "/usr/local/share/fonts"; break;  // fonts
    case 14:                                          // temp
      path = AbsoluteEnv("TMPDIR");
      if (path.empty()) path = "/tmp";
      break;
    default: {
      std::string home;
      // The remaining kinds (1, 3, 7, 9, 10 and 11) lie below the home directory, so without one
      // they fail with ENOENT.
      if (!HomeDirectory(&home)) return Fail(ENOENT);
      std::string dataHome = AbsoluteEnv("XDG_DATA_HOME");
      if (dataHome.empty()) dataHome = home + "/.local/share";
      std::string configHome = AbsoluteEnv("XDG_CONFIG_HOME");
      if (configHome.empty()) configHome = home + "/.config";
      switch (kind) {
        case 1: path = dataHome; break;                                                           // userdata
        case 3: path = UserDirectory(home, configHome, "XDG_DOCUMENTS_DIR", "Documents"); break;  // userdocuments
        case 7:                                                                                   // userstartmenu
        case 9:
          path = dataHome + "/applications";
          break;  // userstartmenuprograms
        // There is no all-users desktop; both desktop kinds are the user's.
        default: path = UserDirectory(home, configHome, "XDG_DESKTOP_DIR", "Desktop"); break;
      }
    }
  }
  // The folder is named, not created, and need not exist. Being a C: path, it lands below the host
  // root of C: once HostPath translates it.
  return ResolveLogical("C:" + path, logical);
}

bool HomeFolder(std::string* logical) {
  std::string home;
  if (!HomeDirectory(&home)) return Fail(ENOENT);
  return ResolveLogical("C:" + home, logical);
}

// ---- Files and directories.

bool GetAttributes(const std::string& path, uint32_t* attributes) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  // Read-only means that the owner's write bit is missing, whoever is asking. kAttrNormal is
  // reported when no other attribute applies and is never combined with one.
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  *attributes = a == 0 ? kAttrNormal : a;
  return true;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  std::string host;
  if (!HostPath(path, &host)) return false;
  if (lstat(host.c_str(), &st) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode)) return true;  // a link has no bits of its own; its target is left alone
  mode_t mode = st.st_mode & 07777;
  // Changes the owner's write bit and nothing else: read-only turns 0644 into 0444, and clearing
  // it turns 0444 back into 0644.
  mode = (attributes & kAttrReadOnly) != 0 ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (chmod(host.c_str(), mode) != 0) return Fail(errno);
  return true;
}

// EIO belongs here because FileClose reports an earlier failed write by that code, the original
// errno being gone by then.
bool IsDiskFullError(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

bool GetPermissions(const std::string& path, uint32_t* mode) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  *mode = static_cast<uint32_t>(st.st_mode & 07777);
  return true;
}

bool SetPermissions(const std::string& path, uint32_t mode) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  // The mask drops the set-user-id, set-group-id and sticky bits, although GetPermissions reports
  // them. chmod follows a link to its target.
  if (chmod(host.c_str(), static_cast<mode_t>(mode & 0777)) != 0) return Fail(errno);
  return true;
}

// False means either no link or a failed look-up; the last error is set in the second case and
// left alone in the first.
bool IsSymbolicLink(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Fail(errno);
  return S_ISLNK(st.st_mode);
}

bool CreateDirectory(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  // A step chosen to fail sets errno itself and skips mkdir, so one Fail(errno) serves both
  // causes. The umask still cuts 0777 down here, unlike in the overload with a mode.
  if (WriteStepFails() || mkdir(host.c_str(), 0777) != 0) return Fail(errno);
  return true;
}

namespace {

// Makes a host folder with the permission bits mode exactly: private while it
// is made, so no other user finds it open to them meanwhile (under a umask
// of 000, 0777 would be), then given its mode (in a folder no other user may
// write, so it is still the one made; no descriptor is taken). 0, or the errno.
int MakeFolderWithMode(const std::string& host, unsigned mode) {
  if (mkdir(host.c_str(), 0700) != 0) return errno;
  if (chmod(host.c_str(), static_cast<mode_t>(mode & 0777)) == 0) return 0;
  const int e = errno;
  rmdir(host.c_str());  // not left without its mode
  return e;
}

}  // namespace

bool CreateDirectory(const std::string& path, unsigned mode) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  if (WriteStepFails()) return Fail(errno);
  if (const int e = MakeFolderWithMode(host, mode)) return Fail(e);
  return true;
}

// Returns the reason for refusing, or an empty text when the folder is acceptable. The link case
// can arise only for a stat filled by lstat. A folder of the effective user with mode 0755 passes;
// with 0775 it is refused for its group write bit.
std::string RefusedFolder(const struct stat& st, bool rootTrusted) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != geteuid() && !(rootTrusted && st.st_uid == 0)) return "it belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write it";
  return {};
}

// Walks from the path itself up to the drive's root and stops at the first level that breaks the
// rule. True means that a level was refused and both outputs are set; false means that none was,
// or that the path did not resolve. Levels that don't exist are passed over.
bool RefusedLevel(const std::string& path, std::string* level, std::string* reason) {
  std::string logical;
  if (!ResolveLogical(path, &logical)) return false;
  bool below = false;  // the level below this one on the way exists
  for (;;) {
    std::string host;
    struct stat st;
    const bool exists = HostPath(logical, &host) && lstat(host.c_str(), &st) == 0;
    if (exists) {
      // A link is the user's or root's to change, and leads to a folder the
      // rule holds for.
      std::string why;
      // The owner is checked on the link's own data first. The stat in the next branch then
      // overwrites st with the target's, so the checks below judge the folder the link leads to.
      if (S_ISLNK(st.st_mode) && st.st_uid != geteuid() && st.st_uid != 0)
        why = "it is a symbolic link of another user";
      else if (S_ISLNK(st.st_mode) && stat(host.c_str(), &st) != 0)
        why = "it is a symbolic link that leads nowhere";
      // Root's shared folder with the sticky bit (/tmp) is passed through:
      // no other user may take away or replace the level below it, which is
      // there already and checked. Nothing is made or written in it.
      const bool sticky = S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
      // The level below has to exist for a sticky folder to be passed: "/tmp/a/b" passes "/tmp" if
      // "/tmp/a" is there, whereas for a missing "/tmp/a" the shared "/tmp" is itself refused.
      if (why.empty() && !(sticky && below)) why = RefusedFolder(st, true);
      if (!why.empty()) {
        *level = logical;
        *reason = why;
        return true;
      }
    }
    below = exists;
    const size_t slash = logical.rfind('/');
    if (slash == std::string::npos || logical.size() <= 3) return false;  // "C:/" done
    // Keeps the slash of the drive's root, so "C:/a/b" goes to "C:/a" and then to "C:/", whose
    // length of 3 ends the walk.
    logical.resize(slash == 2 ? 3 : slash);
  }
}

// Makes nothing: it climbs to the nearest level that exists and asks whether a folder could be
// made there. For "/a/b/c" with only "/a" present, "/a" decides. If the path itself exists, it
// must be a writable directory.
bool MayMakeDirectory(const std::string& path) {
  std::string folder;
  if (!HostPath(path, &folder)) return false;
  for (;;) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
      // AT_EACCESS tests with the effective ids, which are the ones mkdir would be judged by.
      // Making an entry takes both write and search permission on the folder.
      if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Fail(errno);
      return true;
    }
    if (errno != ENOENT) return Fail(errno);
    if (lstat(folder.c_str(), &st) == 0) return Fail(EEXIST);  // a dangling link: mkdir would fail
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return Fail(ENOENT);
    folder.resize(slash == 0 ? 1 : slash);
  }
}

bool RemoveDirectory(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  // rmdir takes away empty directories only, so a folder with entries fails and keeps them.
  if (RemovalStepFails() || rmdir(host.c_str()) != 0) return Fail(errno);
  return true;
}

bool DeleteFile(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  struct stat st;
  // lstat, so that a link is judged and removed as itself and its target stays, even when that
  // target is a directory.
  if (lstat(host.c_str(), &st) != 0) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  // unlink asks for permission on the folder, not on the file, so without this check a read-only
  // file would be deleted.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return Fail(EACCES);
  if (RemovalStepFails() || unlink(host.c_str()) != 0) return Fail(errno);
  return true;
}

bool FileSystemDevice(const std::string& path, uint64_t* device) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  struct stat st;
  // For a link this is the file system that holds the link, not the one its target lies on.
  if (lstat(host.c_str(), &st) != 0) return Fail(errno);
  *device = static_cast<uint64_t>(st.st_dev);
  return true;
}

bool MoveFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!HostPath(from, &hostFrom) || !HostPath(to, &hostTo)) return false;
  struct stat st;
  // Checked ahead of the step count, so a missing source reports its own error and uses up no
  // step. The file type read here also decides whether the copy further down is possible.
  if (lstat(hostFrom.c_str(), &st) != 0) return Fail(errno);
  if (WriteStepFails()) return Fail(errno);
  // The kernel refuses an existing target within the rename itself, so an EEXIST from here goes
  // straight to the last line.
  if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) return true;
  int e = errno;
  struct stat target;
  if (e == EINVAL || e == ENOSYS || e == EXDEV) {
    // No atomic no-replace on this file system, or another file system.
    if (lstat(hostTo.c_str(), &target) == 0) return Fail(EEXIST);
    if (e != EXDEV) {
      if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) return Fail(errno);
      return true;
    }
    // Across file systems the move becomes a copy and a delete, which is done for regular files
    // only; directories, links and the rest fail with EXDEV.
    if (!S_ISREG(st.st_mode)) return Fail(EXDEV);
    if (!CopyRegularFile(hostFrom, hostTo, st.st_mode)) return false;
    // If the source can't be removed, the copy is taken away again, so the failed move doesn't
    // leave the file in both places.
    if (unlink(hostFrom.c_str()) != 0) {
      int u = errno;
      unlink(hostTo.c_str());
      return Fail(u);
    }
    return true;
  }
  return Fail(e);
}

// ---- Directory enumeration.

struct DirectoryListing {
  DIR* dir = nullptr;
  std::string host;
};

DirectoryListing* OpenDirectory(const std::string& path) {
  std::string host;
  if (!HostPath(path, &host)) return nullptr;
  DIR* dir = opendir(host.c_str());
  if (dir == nullptr) {
    Fail(errno);
    return nullptr;
  }
  auto* listing = new DirectoryListing;
  listing->dir = dir;
  // "/" is kept as "", so that joining with "/" and an entry's name gives "/etc" and not "//etc".
  listing->host = host == "/" ? std::string() : host;
  return listing;
}

bool NextEntry(DirectoryListing* listing, DirectoryEntry* entry) {
  if (listing == nullptr || listing->dir == nullptr) return false;
  for (;;) {
    // readdir returns null both at the end and on an error, and errno tells them apart only if it
    // was cleared first. At the end the result is false and the last error is unchanged.
    errno = 0;
    struct dirent* d = readdir(listing->dir);
    if (d == nullptr) {
      if (errno != 0) Fail(errno);
      return false;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    entry->name = d->d_name;
    entry->link = d->d_type == DT_LNK;
    if (d->d_type == DT_DIR) {
      entry->directory = true;
    } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      const std::string full = listing->host + "/" + entry->name;
      struct stat st;
      if (d->d_type == DT_UNKNOWN && lstat(full.c_str(), &st) == 0) entry->link = S_ISLNK(st.st_mode);
      entry->directory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      entry->directory = false;
    }
    return true;
  }
}

void CloseDirectory(DirectoryListing* listing) {
  if (listing == nullptr) return;
  if (listing->dir != nullptr) closedir(listing->dir);
  delete listing;
}

// ---- Buffered file handles.

struct FileObject {
  FILE* file = nullptr;
  bool owned = true;
  // C streams need a positioning call between reading and writing in either direction. FileRead
  // and FileWrite compare this with their own kind and seek by 0 when it changes.
  int lastOp = 0;  // 0 none or positioned, 1 read, 2 write
  bool writes = false;
};

FileObject* FileOpen(const std::string& path, const char* mode) {
  std::string host;
  if (mode == nullptr || mode[0] == 0) {
    Fail(EINVAL);
    return nullptr;
  }
  if (!HostPath(path, &host)) return nullptr;
  // "w", "a" and "+" each allow writing, so "r+b" counts as writing and "rb" does not. This
  // decides about the read-only check and about counting steps here, on a flush and on close.
  bool writes = std::strpbrk(mode, "wa+") != nullptr;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      Fail(EISDIR);
      return nullptr;
    }
    // fopen would let a privileged process write a file that lacks the owner's write bit; this
    // check holds for it as well. A path that can't be examined is left for fopen to create or to
    // fail on.
    if (writes && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
      Fail(EACCES);
      return nullptr;
    }
  }
  std::string m = std::string(mode) + "e";  // not inherited by started programs
  FILE* f = writes && WriteStepFails() ? nullptr : std::fopen(host.c_str(), m.c_str());
  if (f == nullptr) {
    Fail(errno);
    return nullptr;
  }
  auto* obj = new FileObject;
  obj->file = f;
  obj->writes = writes;
  return obj;
}

namespace {

// A handle over an open descriptor, which it then owns; on failure the
// descriptor is closed and the last error set.
FileObject* Wrapped(int fd, const char* mode) {
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) {
    const int e = errno;
    close(fd);
    Fail(e);
    return nullptr;
  }
  auto* obj = new FileObject;
  obj->file = f;
  // "rb" gives a reading handle, while "ab" and "w+b" give writing ones. fdopen does not truncate,
  // so "w" is harmless to what the descriptor already holds.
  obj->writes = mode[0] != 'r' || std::strchr(mode, '+') != nullptr;
  return obj;
}

}  // namespace

FileObject* FileOpenForAppend(const std::string& path, unsigned mode) {
  std::string host;
  if (!HostPath(path, &host)) return nullptr;
  if (WriteStepFails()) {
    Fail(errno);
    return nullptr;
  }
  // Created private and then given its mode: never open to others meanwhile.
  const int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Fail(errno);
    return nullptr;
  }
  struct stat st;
  // Checked on the open descriptor, so it is the opened file that is judged. Anything but a
  // regular file is refused with EINVAL.
  int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  // An existing file of the effective user is brought to the wanted mode too; a file of another
  // owner keeps its mode and is still appended to.
  if (e == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != (mode & 0777) &&
      fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0)
    e = errno;
  if (e != 0) {
    close(fd);
    Fail(e);
    return nullptr;
  }
  return Wrapped(fd, "ab");
}

FileObject* FileFromDescriptor(int descriptor) { return Wrapped(descriptor, "rb"); }

// Removes whatever non-directory stands at the path, a link itself included, then insists with
// O_EXCL on making a new file. ENOENT from unlink is fine, as the file is then gone anyway. A
// directory stays and makes open fail. The caller owns the descriptor; -1 means failure with the
// last error set.
int CreateFreshHostFile(const std::string& host, unsigned mode) {
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && unlink(host.c_str()) != 0 && errno != ENOENT) {
    Fail(errno);
    return -1;
  }
  int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) Fail(errno);
  return fd;
}

bool WriteFreshHostFile(const std::string& host, const std::string& bytes, unsigned mode) {
  int fd = CreateFreshHostFile(host, mode);
  if (fd < 0) return false;
  int e = WriteAllToDescriptor(fd, bytes);
  // close runs whatever happened before, and its error counts only if the writing went well. On
  // any error the incomplete file is removed.
  if (close(fd) != 0 && e == 0) e = errno;
  if (e == 0) return true;
  unlink(host.c_str());
  return Fail(e);
}

int ReadRegularHostFile(const std::string& host, int64_t limit, std::string* bytes) {
  bytes->clear();
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the type
  // check then refuses. This function returns the errno, with 0 for success, and doesn't touch the
  // last error.
  const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int e = 0;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // A file of exactly limit bytes is accepted. The size is checked before the buffer is made, so
    // a larger file costs no memory.
    e = EINVAL;
  } else if (st.st_size > limit) {
    e = EFBIG;
  } else {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) e = errno;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // If the file became shorter since fstat, read returns 0 early and the text is cut to what
    // arrived. After a read error it holds the part read so far.
    bytes->resize(done);
  }
  close(fd);
  return e;
}

bool SameHostFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  // When both exist, device and inode decide, so hard links and paths through links count as the
  // same file.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  const auto folder = [](const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
  };
  const auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  // Used when at least one file can't be found, such as a target yet to be written: the last names
  // must match and the folders must be the same directory. With "/l" linking to "/a", "/l/x" and
  // "/a/x" are then equal.
  return name(a) == name(b) && stat(folder(a).c_str(), &sa) == 0 && stat(folder(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int WriteAllToDescriptor(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // Each attempt counts as one step, so a test can fail the second block of a write. Short
    // writes go on from done. The descriptor stays open for the caller, who gets 0 or the errno.
    ssize_t n = WriteStepFails() ? -1 : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int MakeHostDirectories(const std::string& host) {
  // Starts at 1 to skip the leading "/", and treats the end like a separator: "/a/b" makes "/a" at
  // i = 2 and "/a/b" at i = 4.
  for (size_t i = 1; i <= host.size(); ++i) {
    if (i != host.size() && host[i] != '/') continue;
    const std::string folder = host.substr(0, i);
    // An existing folder keeps its mode and is not noted as made. On another error the folders
    // made so far stay.
    if (const int e = MakeFolderWithMode(folder, kMadeFolderMode); e == 0)
      NoteMadeFolder(folder);
    else if (e != EEXIST)
      return e;
  }
  return 0;
}

FileObject* FileCreateTemporary(const std::string& path, unsigned mode) {
  std::string host;
  if (!HostPath(path, &host)) return nullptr;
  if (WriteStepFails()) {
    Fail(errno);
    return nullptr;
  }
  // The file is opened for reading and writing, as the "w+b" handle needs. An existing file at the
  // path is replaced.
  int fd = CreateFreshHostFile(host, mode);
  if (fd < 0) return nullptr;
  return Wrapped(fd, "w+b");
}

FileObject* StandardInput() {
  // One shared object that is not owned, so FileClose leaves it and the stream open. The same goes
  // for StandardOutput; writes stays false in both, so a flush on them counts no step.
  static FileObject in{stdin, false, 0};
  return &in;
}

FileObject* StandardOutput() {
  static FileObject out{stdout, false, 0};
  return &out;
}

bool FileClose(FileObject* file) {
  if (file == nullptr || !file->owned) return true;
  // A write that failed earlier, or the flush of the buffer now, makes the
  // whole file unwritten.
  int e = 0;
  if (file->writes && std::ferror(file->file) != 0)
    e = EIO;
  else if (file->writes && WriteStepFails())
    e = ENOSPC;
  bool ok = e == 0;
  // fclose runs even after an earlier error, and the object is deleted in either case: the handle
  // is gone after this call, whatever it returns.
  if (std::fclose(file->file) != 0 && ok) {
    ok = false;
    e = errno;
  }
  delete file;
  return ok || Fail(e);
}

size_t FileRead(FileObject* file, void* buffer, size_t count) {
  // Seeking by 0 from the current place moves nothing but meets the rule for switching from
  // writing to reading.
  if (file->lastOp == 2) fseeko(file->file, 0, SEEK_CUR);
  file->lastOp = 1;
  size_t n = std::fread(buffer, 1, count, file->file);
  if (n < count && std::ferror(file->file)) Fail(errno);
  return n;
}

size_t FileWrite(FileObject* file, const void* data, size_t count) {
  if (file->lastOp == 1) fseeko(file->file, 0, SEEK_CUR);
  file->lastOp = 2;
  if (WriteStepFails()) {
    Fail(errno);
    return 0;
  }
  // The bytes may still sit in the stream's buffer after a full count, so a full disk can show up
  // as late as FileFlush or FileClose.
  size_t n = std::fwrite(data, 1, count, file->file);
  if (n < count) Fail(errno);
  return n;
}

bool FileEof(FileObject* file) { return std::feof(file->file) != 0; }
bool FileError(FileObject* file) { return std::ferror(file->file) != 0; }

bool FileSeek(FileObject* file, int64_t offset, int origin) {
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return Fail(EINVAL);
  }
  // A seek allows either direction next, so the following read or write needs no extra one.
  file->lastOp = 0;
  if (fseeko(file->file, static_cast<off_t>(offset), whence) != 0) return Fail(errno);
  return true;
}

int64_t FileTell(FileObject* file) {
  off_t pos = ftello(file->file);
  if (pos < 0) Fail(errno);
  return static_cast<int64_t>(pos);
}

bool FileFlush(FileObject* file) {
  if ((file->writes && WriteStepFails()) || std::fflush(file->file) != 0) return Fail(errno);
  return true;
}

bool FileTruncateHere(FileObject* file) {
  // ftruncate works on the descriptor and knows nothing of the stream's buffer. Without the flush,
  // bytes still waiting there could be written after the cut.
  if (WriteStepFails() || std::fflush(file->file) != 0) return Fail(errno);
  off_t pos = ftello(file->file);
  if (pos < 0) return Fail(errno);
  if (ftruncate(fileno(file->file), pos) != 0) return Fail(errno);
  file->lastOp = 0;
  return true;
}

// EOF stands for the end of the file as well as for an error; FileEof and FileError tell which.
int FileGetChar(FileObject* file) { return std::fgetc(file->file); }

bool FilePutChar(FileObject* file, int ch) {
  if (std::fputc(ch, file->file) == EOF) return Fail(errno);
  return true;
}

bool FileGetLine(FileObject* file, char* buffer, int capacity) {
  // fgets needs room for one character and the NUL. A longer line comes in pieces of capacity - 1
  // characters, and the newline is kept when it fits.
  if (capacity < 2) return false;
  return std::fgets(buffer, capacity, file->file) != nullptr;
}

bool FilePutString(FileObject* file, const char* text) {
  // Adds no newline and, like FilePutChar, counts no write step of its own.
  if (std::fputs(text, file->file) == EOF) return Fail(errno);
  return true;
}

}  // namespace ekos
