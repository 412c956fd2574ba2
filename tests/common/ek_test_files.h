// Helpers for tests that look at the host files the code under test wrote, and
// at the messages of the failures it throws.
#pragma once

#include "core/ek_exception.h"
#include "os/ek_os_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace EkTest {

// The content of a host file, at most limit bytes from its start ("" when it
// cannot be read).
inline std::string ReadHost(const std::filesystem::path& path, size_t limit = static_cast<size_t>(-1)) {
  std::ifstream in(path, std::ios::binary);
  std::string out;
  char buffer[65536];
  while (out.size() < limit) {
    in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - out.size())));
    if (in.gcount() <= 0) break;
    out.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return out;
}

// A message as the user reads it: each quoted logical path ("C:/opt/x",
// "T:/y") in the POSIX form the messages show (ekos::DisplayPath), the rest
// of the text as it is.
inline std::string Shown(const std::string& text) {
  std::string out;
  size_t at = 0;
  for (size_t open; (open = text.find('"', at)) != std::string::npos;) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    std::string inner = text.substr(open + 1, close - open - 1);
    if (inner.size() >= 2 && inner[1] == ':' && std::isalpha(static_cast<unsigned char>(inner[0])))
      inner = ekos::DisplayPath(inner);
    out += text.substr(at, open - at) + '"' + inner + '"';
    at = close + 1;
  }
  return out + text.substr(at);
}

// Writes a host file, creating its directory first; an existing file is replaced.
inline void WriteHost(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The message of the EkException that f throws, or "(no exception)".
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return "(no exception)";
}

// A fresh directory below /tmp as EK_SYSROOT (drive C:) while the object lives;
// afterwards the previous setting is back and the directory is gone, also when
// a test left read-only files in it.
class TempSysroot {
 public:
  explicit TempSysroot(const std::string& tag = "ek_sysroot") {
    std::string pattern = (std::filesystem::temp_directory_path() / (tag + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    root_ = pattern;
    if (const char* old = std::getenv("EK_SYSROOT")) saved_ = old, hadSaved_ = true;
    setenv("EK_SYSROOT", root_.c_str(), 1);
    ekos::ResetDriveMap();
  }
  TempSysroot(const TempSysroot&) = delete;
  TempSysroot& operator=(const TempSysroot&) = delete;
  ~TempSysroot() {
    if (hadSaved_)
      setenv("EK_SYSROOT", saved_.c_str(), 1);
    else
      unsetenv("EK_SYSROOT");
    ekos::ResetDriveMap();
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(root_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  // The host directory, and a host path below it.
  const std::string& Root() const { return root_; }
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_, saved_;
  bool hadSaved_ = false;
};

// Every entry below root (but the one named skip) with its kind, permission
// bits and content.
using TreeContents = std::map<std::string, std::string>;
inline TreeContents ContentsOf(const std::filesystem::path& root, const std::string& skip) {
  TreeContents out;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0)) continue;
    std::string mode = std::to_string(static_cast<unsigned>(e.symlink_status().permissions()));
    out[rel] = e.is_directory() ? "dir " + mode : "file " + mode + " " + ReadHost(e.path());
  }
  return out;
}

// "-gone", "+new", "~changed", one a line; "" when equal.
inline std::string Differences(const TreeContents& before, const TreeContents& after) {
  std::string out;
  for (const auto& [path, value] : before) {
    auto it = after.find(path);
    if (it == after.end())
      out += "-" + path + "\n";
    else if (it->second != value)
      out += "~" + path + "\n";
  }
  for (const auto& [path, value] : after)
    if (before.count(path) == 0) out += "+" + path + "\n";
  return out;
}

}  // namespace EkTest
