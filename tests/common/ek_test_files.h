// Helpers for tests that look at the host files the code under test wrote, and
// at the messages of the failures it throws.
#pragma once

#include "core/ek_exception.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace EkTest {

// The whole content of a host file ("" when it cannot be read).
inline std::string ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

}  // namespace EkTest
