// Checks a desktop entry file with desktop-file-validate (desktop-file-utils),
// the oracle of the shortcut tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace ektest {

// "" when the validator accepts the file or is not installed; else its report.
inline std::string DesktopFileProblems(const std::string& hostPath) {
  if (!std::filesystem::exists("/usr/bin/desktop-file-validate")) return "";
  std::string command = "/usr/bin/desktop-file-validate '" + hostPath + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run desktop-file-validate";
  std::string all;
  for (int ch = fgetc(pipe); ch != EOF; ch = fgetc(pipe)) all.push_back(static_cast<char>(ch));
  const int status = pclose(pipe);
  return status == 0 && all.empty() ? std::string() : all + " (status " + std::to_string(status) + ")";
}

}  // namespace ektest
