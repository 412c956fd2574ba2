// A shell command run for the build-rule tests: its exit status and what it
// printed, standard error included.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace EkTest {

struct CommandRun {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string output;
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace EkTest
