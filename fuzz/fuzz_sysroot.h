// A scratch EK_SYSROOT for the harnesses that let the code under test write
// files: made once per process below /tmp, emptied between inputs on request.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ekfuzz {

// The path is never destroyed: the handler that removes the folder at exit
// was registered before the path was made, so it runs after the statics'
// destructors, and a destroyed path names whatever its freed memory then
// holds.
inline const std::filesystem::path& Sysroot() {
  static const std::filesystem::path* const root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ek_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("EK_SYSROOT", pattern.c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Sysroot(), ec);
    });
    return new std::filesystem::path(pattern);
  }();
  return *root;
}

// Removes everything below the sysroot except the names kept.
template <class... Keep>
void EmptySysroot(const Keep&... keep) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Sysroot(), ec)) {
    std::string name = entry.path().filename().string();
    if (((name == keep) || ...)) continue;
    std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace ekfuzz
