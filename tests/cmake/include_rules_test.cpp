// The include-rule check (cmake/EkIncludeRules.cmake) over small trees.
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CheckRun {
  int status = -1;
  std::string output;
};

CheckRun CheckTree(const std::filesystem::path& root, const std::string& layers = "") {
  std::string command = std::string("'") + EK_CMAKE_COMMAND + "' -DEK_ROOT='" + root.string() + "'" +
                        (layers.empty() ? "" : " -DEK_LAYERS='" + layers + "'") + " -P '" + EK_SOURCE_DIR +
                        "/cmake/EkIncludeRules.cmake' 2>&1";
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

// The layers come from the Uses lines of a page shaped as docs/architecture.md:
// a folder includes what its line names and, in turn, what those use.
TEST(IncludeRules, FoldersIncludeOnlyWhatTheirUsesLinesReach) {
  const std::string page =
      "# Layers\n\n"
      "- `os/` (`ek_os`): host services. Uses libc, POSIX.\n"
      "- `vector/` (`ek_vector`): kernels. Uses libc only.\n"
      "- `core/` (`ek_core`): strings (`core/ek_startup.h`). Uses `os/`.\n"
      "- `streams/` (`ek_streams`): streams. Uses `core/`, zlib.\n"
      "- `values/`: values. Uses `streams/` and below.\n"
      "- `installer/`: engine. Uses `streams/` and below.\n"
      "- `platform/`: module. Uses `streams/`, `vector/` and below.\n"
      "- `raster/`: drawer. Uses `platform/` and below.\n"
      "- `window/`: windows. Uses `raster/` and below.\n"
      "- `controls/`: controls. Uses `raster/`, `values/` and below.\n"
      "- `styles/`: styles. Uses `controls/`, `window/` and below.\n"
      "- `widgets/`: widgets. Uses `styles/` and below.\n"
      "- `setup/`: wizard. Uses `widgets/`, `installer/` and below.\n"
      "- `presets/`: presets. Uses `widgets/` and below.\n"
      "- `editors/`: editors. Uses `presets/` and below.\n"
      "- `styleconfig/`: colours. Uses `presets/` and below.\n"
      "- `automation/`: walks. Uses `setup/` and below.\n"
      "- `app/`: the program. Uses everything.\n"
      "- `tools/`: the packer. Uses `installer/` and below.\n"
      "- `examples/`: samples. Uses everything.\n"
      "- `tests/`: one program per library (`core/` and so on).\n";
  struct Case {
    const char* name;
    std::string page;
    std::vector<File> files;
    std::vector<std::string> breaches;  // all reported, none else; empty: the check passes
  };
  std::string withoutTools = page;
  withoutTools.erase(withoutTools.find("- `tools/`"),
                     withoutTools.find("- `examples/`") - withoutTools.find("- `tools/`"));
  std::string unknown = page;
  unknown.replace(unknown.find("Uses `os/`."), 11, "Uses `os/`, `gui/`.");
  const std::vector<Case> cases = {
      {"the floors below, directly and in turn",
       page,
       {{"core/a.cpp", "\"os/ek_os.h\""},
        {"setup/b.h", "\"installer/c.h\""},
        {"setup/d.cpp", "\"core/e.h\""},
        {"widgets/lists/f.h", "\"vector/g.h\""},
        {"app/h.cpp", "\"automation/i.h\""},
        {"tools/j.cpp", "\"tools/k.h\""},
        {"os/l.cpp", "\"os/m.h\""},
        {"core/n.cpp", "\"tests/o.h\""}},
       {}},
      {"upward and sideways, in headers too",
       page,
       {{"core/a.h", "\"streams/b.h\""},
        {"window/c.h", "\"widgets/d.h\""},
        {"installer/e.cpp", "\"platform/f.h\""},
        {"os/g.cpp", "\"core/h.h\""},
        {"vector/fft/i.cpp", "<core/j.h>"},
        {"tools/k.cpp", "\"setup/l.h\""}},
       {"core/a.h: streams/ header not used by core/ \"streams/b.h\"",
        "window/c.h: widgets/ header not used by window/ \"widgets/d.h\"",
        "installer/e.cpp: platform/ header not used by installer/ \"platform/f.h\"",
        "os/g.cpp: core/ header not used by os/ \"core/h.h\"",
        "vector/fft/i.cpp: core/ header not used by vector/ \"core/j.h\"",
        "tools/k.cpp: setup/ header not used by tools/ \"setup/l.h\""}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path root = std::filesystem::path(EK_BINARY_DIR) / "layer_rules" / std::to_string(index++);
    std::filesystem::remove_all(root);
    EkTest::WriteHost(root / "docs/architecture.md", c.page);
    for (const File& file : c.files) {
      EkTest::WriteHost(root / file.path, std::string("// fixture\n#include ") + file.include + "\n");
    }
    CheckRun run = CheckTree(root, (root / "docs/architecture.md").string());
    EXPECT_EQ(run.status == 0, c.breaches.empty()) << run.output;
    for (const std::string& breach : c.breaches)
      EXPECT_NE(run.output.find(breach + "\n"), std::string::npos) << run.output;
    size_t reported = 0;
    for (size_t at = 0; (at = run.output.find(" header ", at)) != std::string::npos; ++at) ++reported;
    EXPECT_EQ(reported, c.breaches.size()) << run.output;
    std::filesystem::remove_all(root);
  }

  // A product folder missing from the page, or a Uses line naming an unknown
  // folder, fails the check: the page and the tree cannot drift apart.
  const std::pair<std::string, std::string> pages[] = {{withoutTools, "no Uses line for tools/"},
                                                       {unknown, "core/ uses an unknown folder gui/"}};
  for (const auto& [text, message] : pages) {
    std::filesystem::path root = std::filesystem::path(EK_BINARY_DIR) / "layer_rules" / "page";
    std::filesystem::remove_all(root);
    EkTest::WriteHost(root / "docs/architecture.md", text);
    EkTest::WriteHost(root / "core/a.cpp", "#include \"os/b.h\"\n");
    CheckRun run = CheckTree(root, (root / "docs/architecture.md").string());
    EXPECT_NE(run.status, 0) << message;
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    std::filesystem::remove_all(root);
  }
}

}  // namespace
