// The include-rule check (cmake/EkIncludeRules.cmake) over small trees.
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct CheckRun {
  int status = -1;
  std::string output;
};

CheckRun CheckTree(const std::filesystem::path& root) {
  std::string command = std::string("'") + EK_CMAKE_COMMAND + "' -DEK_ROOT='" + root.string() + "' -P '" +
                        EK_SOURCE_DIR + "/cmake/EkIncludeRules.cmake' 2>&1";
  CheckRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

struct File {
  const char* path;
  const char* include;
};

struct Case {
  const char* name;
  std::vector<File> files;
  std::vector<std::string> breaches;  // all reported, none else; empty: the check passes
};

TEST(IncludeRules, ReportsEveryBreachAndNothingElse) {
  const std::vector<Case> cases = {
      {"host header in a product layer", {{"core/a.cpp", "<unistd.h>"}}, {"core/a.cpp: host header outside os/ <unistd.h>"}},
      {"system header directory", {{"installer/b.h", "<sys/stat.h>"}}, {"installer/b.h: host header outside os/ <sys/stat.h>"}},
      {"X11 in the window layer", {{"window/c.cpp", "<X11/Xlib.h>"}}, {"window/c.cpp: host header outside os/ <X11/Xlib.h>"}},
      {"Linux header in a nested folder", {{"streams/net/d.cpp", "<linux/if.h>"}}, {"streams/net/d.cpp: host header outside os/ <linux/if.h>"}},
      {"controls below the controls",
       {{"platform/e.cpp", "\"controls/ek_control.h\""}, {"raster/f.h", "\"controls/g.h\""}, {"window/h.cpp", "<controls/i.h>"}},
       {"platform/e.cpp: controls/ header below the controls \"controls/ek_control.h\"",
        "raster/f.h: controls/ header below the controls \"controls/g.h\"",
        "window/h.cpp: controls/ header below the controls \"controls/i.h\""}},
      {"allowed includes",
       {{"os/j.cpp", "<unistd.h>"}, {"tests/k.cpp", "<sys/wait.h>"}, {"controls/l.cpp", "\"raster/ek_style.h\""},
        {"styles/m.cpp", "\"controls/n.h\""}, {"core/o.cpp", "<cstdio>"}, {"vector/p.cpp", "<emmintrin.h>"}},
       {}},
      {"presets below the editors",
       {{"presets/q.cpp", "\"editors/ek_envelope.h\""}, {"editors/r.cpp", "\"presets/s.h\""}},
       {"presets/q.cpp: editors/ header in presets/ \"editors/ek_envelope.h\""}},
      {"automation only in the programs",
       {{"setup/t.cpp", "\"automation/ek_walk_script.h\""}, {"app/u.cpp", "\"automation/ek_walk_script.h\""},
        {"automation/v.cpp", "\"setup/w.h\""}},
       {"setup/t.cpp: automation/ header below the programs \"automation/ek_walk_script.h\""}},
      {"tools are product code", {{"tools/packer/other.cpp", "<sys/stat.h>"}}, {"tools/packer/other.cpp: host header outside os/ <sys/stat.h>"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path root = std::filesystem::path(EK_BINARY_DIR) / "include_rules" / std::to_string(index++);
    std::filesystem::remove_all(root);
    for (const File& file : c.files) {
      EkTest::WriteHost(root / file.path, std::string("// fixture\n  #  include ") + file.include + "\nint x;\n");
    }
    CheckRun run = CheckTree(root);
    EXPECT_EQ(run.status == 0, c.breaches.empty()) << run.output;
    for (const std::string& breach : c.breaches) EXPECT_NE(run.output.find(breach + "\n"), std::string::npos) << run.output;
    size_t reported = 0;
    for (size_t at = 0; (at = run.output.find(" header ", at)) != std::string::npos; ++at) ++reported;
    EXPECT_EQ(reported, c.breaches.size()) << run.output;
    std::filesystem::remove_all(root);
  }
}

}  // namespace
