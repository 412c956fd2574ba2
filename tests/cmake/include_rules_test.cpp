// The include-rule check (cmake/EkIncludeRules.cmake) over small trees with a
// page of their own, and over a copy of this tree with probes laid over it.
#include "tests/cmake/ek_command_run.h"
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The count stays 0 when the closing line is absent, both for a tree that passes and for a check
// that stopped early. RunCase therefore looks at the exit status as well and never at the count
// alone.
struct CheckRun : EkTest::CommandRun {
  int breaches = 0;  // the count the check closes with
};

// Runs the check over root with the page at root/docs/architecture.md.
CheckRun CheckTree(const fs::path& root) {
  // The braces fill the CommandRun base with the command's result and leave the count at its
  // default. The single quotes keep a path with spaces one argument of the shell command, and
  // EK_ROOT is what points the script at the small tree instead of the source tree.
  CheckRun run{EkTest::RunCommand(std::string("'") + EK_CMAKE_COMMAND + "' -DEK_ROOT='" + root.string() + "' -P '" +
                                  EK_SOURCE_DIR + "/cmake/EkIncludeRules.cmake'")};
  const std::string closing = "Include rules broken: ";
  // The number is read from just after the closing text and ends at the first character that is no
  // digit: "Include rules broken: 3" gives 3. If something other than a number followed, stoi
  // would throw and the test would fail.
  if (const size_t at = run.output.find(closing); at != std::string::npos)
    run.breaches = std::stoi(run.output.substr(at + closing.size()));
  return run;
}

// A file is no more than its path and one include, because the check judges where a file lies and
// what it names. The quotes or angle brackets are part of the include text, as both forms are
// tried and the reports repeat them.
struct File {
  const char* path;
  const char* include;  // written as "#include <include>"
};

// The replacement hits the first place where the text occurs, so a text that stands in several
// lines must be made longer until its first match is the right one. The sideways case does this:
// its text runs on into the controls/ line to pick the window/ line before it.
struct Edit {
  const char* from;  // replaced once in the page
  const char* to;
};

// A case is a page with edits, the files laid in the tree and the reports expected. The header an
// include names need not exist: "os/ek_os.h" is judged by its folder although no case writes it. A
// case without files tests the page's own floors and Uses lines.
struct Case {
  const char* name;
  std::vector<Edit> edits;
  std::vector<File> files;
  // The length of this list is also the expected count, so each breach needs an entry of its own,
  // even when a shorter text would match two reports at once.
  std::vector<std::string> breaches;  // each reported (as part of a line), none else; empty: the check passes
};

// Writes the case's files and its page (the page given, edited) under root,
// runs the check and compares what it reports.
void RunCase(const Case& c, const fs::path& root, std::string page) {
  // The page comes by value, so that a case edits its own copy and the next case starts from the
  // unedited text. The ASSERT below leaves only this function; the caller still removes the tree
  // and goes on with the next case.
  SCOPED_TRACE(c.name);
  // Edits apply in order, each to the result of the one before, so a later edit may look for text
  // that an earlier one put in. A text that is not found fails the case, as the check would
  // otherwise run on a page without the intended change.
  for (const Edit& edit : c.edits) {
    const size_t at = page.find(edit.from);
    ASSERT_NE(at, std::string::npos) << edit.from;
    page.replace(at, std::string(edit.from).size(), edit.to);
  }
  // The page is written here for every case, over small trees and copies alike, since the copied
  // folders do not include docs/.
  EkTest::WriteHost(root / "docs/architecture.md", page);
  // The include is written indented, with blanks around the "#", and on the second line after a
  // comment, so each expected breach also proves that the check finds directives that are not in
  // the plainest form.
  for (const File& file : c.files)
    EkTest::WriteHost(root / file.path, std::string("// fixture\n  #  include ") + file.include + "\nint x;\n");
  const CheckRun run = CheckTree(root);
  // The check must exit with 0 exactly when no breach is expected; the whole output is printed on
  // a mismatch, since the status alone would not say which rule was hit.
  EXPECT_EQ(run.status == 0, c.breaches.empty()) << run.output;
  for (const std::string& breach : c.breaches) EXPECT_NE(run.output.find(breach), std::string::npos) << run.output;
  // The searches above prove that the expected reports are there; the count proves that nothing
  // else was reported. With two expected and both found, a count of 3 still fails the case.
  EXPECT_EQ(run.breaches, static_cast<int>(c.breaches.size())) << run.output;
}

// A page shaped as docs/architecture.md, smaller.
const char* const kPage =
    "# Layers\n\n"
    "## Floors\n\n"
    "```\n"
    "  app/  tools/               programs\n"
    "  automation/                walk scripts\n"
    "  widgets/                   widgets; dialogs\n"
    "  controls/  window/         controls; windows\n"
    "  raster/  installer/        drawer; engine\n"
    "  streams/                   streams\n"
    "  core/                      strings\n"
    "  os/  vector/               host services; vector kernels\n"
    "```\n\n"
    "## Folders\n\n"
    "- `os/` (`ek_os`): host services. Uses libc, POSIX, Xlib and its extensions, fontconfig.\n"
    "- `vector/` (`ek_vector`): kernels. Uses libc only.\n"
    "- `core/` (`ek_core`): strings (`core/ek_startup.h`). Uses `os/`.\n"
    "- `streams/`: streams; codecs. Uses `core/`, zlib, libbz2.\n"
    "- `installer/`: engine. Uses `streams/` and below, libsodium.\n"
    "- `raster/`: drawer. Uses `streams/`, `vector/` and below, libpng, FreeType.\n"
    "- `window/`: windows. Uses `raster/` and below.\n"
    "- `controls/`: controls. Uses `raster/` and below.\n"
    "- `widgets/`: widgets. Uses `controls/`, `window/` and below.\n"
    "- `automation/`: walks. Uses `widgets/`, `installer/` and below.\n"
    "- `app/`: the program. Uses everything.\n"
    "- `tools/`: the packer. Uses `installer/` and below.\n"
    "- `tests/`: one program per library (`core/` and so on).\n"
    "- `bench/`: benchmarks.\n"
    "- `fuzz/`: fuzz harnesses.\n"
    "- `docs/`: pages.\n";

// The edits of kPage that split installer/ into three wings, one product
// folder each, lowest first: the definition, the engine, updates.
const std::vector<Edit> kWings = {
    {"  raster/  installer/        drawer; engine\n",
     "  raster/  installer/update/  drawer; updates\n"
     "  installer/engine/          engine\n"
     "  installer/definition/      definition\n"},
    {"- `installer/`: engine. Uses `streams/` and below, libsodium.\n",
     "- `installer/`: the wings below.\n"
     "- `installer/definition/`: definition. Uses `streams/` and below.\n"
     "- `installer/engine/`: engine. Uses `installer/definition/` and below, libsodium.\n"
     "- `installer/update/`: updates. Uses `installer/engine/` and below.\n"},
    {"Uses `widgets/`, `installer/` and below.", "Uses `widgets/`, `installer/update/` and below."},
    {"the packer. Uses `installer/` and below.", "the packer. Uses `installer/engine/` and below."},
};

// Each case runs in a tree that holds nothing but its own files and page, so a report can come
// only from what the case lists. Cases with an empty last list show what must stay allowed and
// guard against a check that refuses too much.
TEST(IncludeRules, SmallTreesReportEveryBreachAndNothingElse) {
  // On kPage's floors, controls/ and window/ share one, so controls/e.h including window/f.h is a
  // sideways breach, while widgets/ above may use both. An include is resolved before it is
  // judged: core/../widgets/w.h counts as widgets/. A file with an unusual ending is read when a
  // source includes it, and ek_k.txt includes itself, so the check must also come to an end. In
  // the case of the unnamed folder only net2/ is reported, not the hidden folder, the two build
  // trees or the folder with just a text file.
  const std::vector<Case> cases = {
      {"the floors below, directly and in turn",
       {},
       {{"core/a.cpp", "\"os/ek_os.h\""},
        {"automation/b.h", "\"installer/c.h\""},
        {"automation/d.cpp", "\"core/e.h\""},
        {"widgets/lists/f.h", "\"vector/g.h\""},
        {"app/h.cpp", "\"automation/i.h\""},
        {"app/j.cpp", "<widgets/k.h>"},
        {"tools/l.cpp", "\"tools/m.h\""},
        {"os/n.cpp", "\"os/o.h\""},
        {"core/sub/r.cpp", "\"s.h\""},
        {"core/sub/s.h", "<cstdint>"}},
       {}},
      {"upward and sideways, in headers too",
       {},
       {{"core/a.h", "\"streams/b.h\""},
        {"window/c.h", "\"widgets/d.h\""},
        {"controls/e.h", "\"window/f.h\""},
        {"installer/g.cpp", "\"raster/h.h\""},
        {"os/i.cpp", "\"core/j.h\""},
        {"vector/fft/k.cpp", "<core/l.h>"},
        {"tools/m.cpp", "\"widgets/n.h\""},
        {"app/o.cpp", "\"tools/p.h\""}},
       {"core/a.h: streams/ header not used by core/ \"streams/b.h\"",
        "window/c.h: widgets/ header not used by window/ \"widgets/d.h\"",
        "controls/e.h: window/ header not used by controls/ \"window/f.h\"",
        "installer/g.cpp: raster/ header not used by installer/ \"raster/h.h\"",
        "os/i.cpp: core/ header not used by os/ \"core/j.h\"",
        "vector/fft/k.cpp: core/ header not used by vector/ <core/l.h>",
        "tools/m.cpp: widgets/ header not used by tools/ \"widgets/n.h\"",
        "app/o.cpp: tools/ header not used by app/ \"tools/p.h\""}},
      {"relative includes are judged by the file they reach",
       {},
       {{"controls/ek_control.h", "<cstdint>"},
        {"widgets/w.h", "<cstdint>"},
        {"core/a.cpp", "\"../controls/ek_control.h\""},
        {"widgets/x/b.cpp", "\"../../controls/ek_control.h\""},
        {"core/c.cpp", "\"./d.h\""},
        {"core/d.h", "<cstddef>"},
        {"core/e.cpp", "<core/../widgets/w.h>"},
        {"core/f.cpp", "\"../../outside.h\""},
        {"raster/g.cpp", "\"/usr/include/png.h\""},
        {"raster/h.cpp", "<../raster/i.h>"}},
       {"core/a.cpp: controls/ header not used by core/ \"../controls/ek_control.h\"",
        "core/e.cpp: widgets/ header not used by core/ <core/../widgets/w.h>",
        "core/f.cpp: include leaves the tree \"../../outside.h\"",
        "raster/g.cpp: include leaves the tree \"/usr/include/png.h\"",
        "raster/h.cpp: include leaves the tree <../raster/i.h>"}},
      {"host headers and unused libraries outside os/",
       {},
       {{"core/a.cpp", "<unistd.h>"},
        {"installer/b.h", "<sys/stat.h>"},
        {"window/c.cpp", "<X11/Xlib.h>"},
        {"streams/net/d.cpp", "<linux/if.h>"},
        {"core/e.cpp", "<elf.h>"},
        {"raster/f.cpp", "<fontconfig/fontconfig.h>"},
        {"tools/g.cpp", "<png.h>"},
        {"core/h.cpp", "\"zlib.h\""},
        {"vector/i.cpp", "<tbb/tbb.h>"}},
       {"core/a.cpp: header of no library core/ uses <unistd.h>",
        "installer/b.h: header of no library installer/ uses <sys/stat.h>",
        "window/c.cpp: header of no library window/ uses <X11/Xlib.h>",
        "streams/net/d.cpp: header of no library streams/ uses <linux/if.h>",
        "core/e.cpp: header of no library core/ uses <elf.h>",
        "raster/f.cpp: header of no library raster/ uses <fontconfig/fontconfig.h>",
        "tools/g.cpp: header of no library tools/ uses <png.h>",
        "core/h.cpp: header of no library core/ uses \"zlib.h\"",
        "vector/i.cpp: header of no library vector/ uses <tbb/tbb.h>"}},
      {"product code includes no file of the tree outside the product folders",
       {},
       {{"tests/q.h", "<cstdint>"},
        {"core/a.cpp", "\"tests/q.h\""},
        {"bench/ek_bench_util.h", "\"tests/q.h\""},
        {"widgets/b.h", "<bench/ek_bench_util.h>"},
        {"fuzz/d.h", "\"tests/q.h\""},
        {"os/c.cpp", "\"../fuzz/d.h\""},
        {"raster/e.cpp", "\"fuzz/missing.h\""},
        {"streams/f.cpp", "\"docs/g.h\""},
        {"notes/h.txt", "<cstdio>"},
        {"core/i.cpp", "\"notes/h.txt\""},
        {"config.h", "<cstdint>"},
        {"os/j.cpp", "<config.h>"},
        {"tests/k.cpp", "\"core/l.h\""},
        {"fuzz/m.cpp", "\"../tests/q.h\""},
        {"bench/n.cpp", "<widgets/o.h>"}},
       {"core/a.cpp: tests/ header in product code \"tests/q.h\"",
        "widgets/b.h: bench/ header in product code <bench/ek_bench_util.h>",
        "os/c.cpp: fuzz/ header in product code \"../fuzz/d.h\"",
        "raster/e.cpp: fuzz/ header in product code \"fuzz/missing.h\"",
        "streams/f.cpp: docs/ header in product code \"docs/g.h\"",
        "core/i.cpp: notes/ header in product code \"notes/h.txt\"",
        "os/j.cpp: header of the tree outside the product folders <config.h>"}},
      {"every file the compiler includes is read, and judged by its own folder",
       {},
       {{"core/a.ipp", "\"widgets/b.h\""},
        {"core/c.inc", "<unistd.h>"},
        {"raster/d.hxx", "\"tests/e.h\""},
        {"vector/f.tcc", "<png.h>"},
        {"core/g.cpp", "\"ek_table.def\""},
        {"core/ek_table.def", "\"controls/h.h\""},
        {"streams/i.cpp", "\"../core/ek_list.data\""},
        {"core/ek_list.data", "<zlib.h>"},
        {"window/j.cpp", "\"ek_k.txt\""},
        {"window/ek_k.txt", "\"ek_k.txt\""}},
       {"core/a.ipp: widgets/ header not used by core/ \"widgets/b.h\"",
        "core/c.inc: header of no library core/ uses <unistd.h>",
        "raster/d.hxx: tests/ header in product code \"tests/e.h\"",
        "vector/f.tcc: header of no library vector/ uses <png.h>",
        "core/ek_table.def: controls/ header not used by core/ \"controls/h.h\"",
        "core/ek_list.data: header of no library core/ uses <zlib.h>"}},
      {"standard, compiler and used libraries' headers; the host's in os/",
       {},
       {{"os/a.cpp", "<unistd.h>"},
        {"os/b.cpp", "<fontconfig/fontconfig.h>"},
        {"core/c.cpp", "<cstdio>"},
        {"core/d.cpp", "<string.h>"},
        {"vector/e.cpp", "<emmintrin.h>"},
        {"vector/f.cpp", "<cpuid.h>"},
        {"streams/g.cpp", "<zlib.h>"},
        {"tools/h.cpp", "<bzlib.h>"},
        {"tools/i.cpp", "<sodium.h>"},
        {"raster/j.cpp", "<ft2build.h>"},
        {"raster/k.cpp", "<freetype/freetype.h>"},
        {"widgets/l.cpp", "<png.h>"},
        {"app/m.cpp", "<sodium/crypto_sign.h>"},
        {"tests/n.cpp", "<sys/wait.h>"}},
       {}},
      {"automation only in the programs",
       {{"Uses `installer/` and below.\n", "Uses `automation/` and below.\n"}},
       {{"tools/a.cpp", "\"automation/ek_walk_script.h\""}, {"app/b.cpp", "\"automation/ek_walk_script.h\""}},
       {"tools/a.cpp: automation/ header below the programs \"automation/ek_walk_script.h\""}},
      {"a folder the page does not name",
       {},
       {{"net2/a.h", "\"widgets/b.h\""},
        {"notes/c.txt", "<cstdio>"},
        {".hidden/d.cpp", "<unistd.h>"},
        {"build-x/CMakeCache.txt", "<cstdio>"},
        {"build-x/e.cpp", "<unistd.h>"},
        {"build-y/CMakeFiles/3.25/CompilerIdC/CMakeCCompilerId.c", "<unistd.h>"}},
       {"net2/: a folder of sources that "}},
      {"a folder on no floor", {{"app/  tools/ ", "app/         "}}, {}, {"tools/ has a Uses line but is on no floor"}},
      {"a product folder without a Uses line",
       {{"the packer. Uses `installer/` and below.", "the packer."}},
       {},
       {"no Uses line for tools/"}},
      {"a folder on two floors",
       {{"  streams/      ", "  streams/  core/"}},
       {},
       {"core/ is on two floors", "streams/ uses core/, which is not on a floor below it"}},
      {"a Uses line names a folder on no floor",
       {{"Uses `os/`.", "Uses `os/`, `gui/`."}},
       {},
       {"core/ uses gui/, a folder on no floor"}},
      {"an upward Uses line, with the include it would allow",
       {{"Uses `os/`.", "Uses `os/`, `controls/`."}},
       {{"core/a.cpp", "\"controls/b.h\""}},
       {"core/ uses controls/, which is not on a floor below it",
        "core/a.cpp: controls/ header not used by core/ \"controls/b.h\""}},
      {"a sideways Uses line",
       {{"Uses `raster/` and below.\n- `controls/", "Uses `controls/`.\n- `controls/"}},
       {},
       {"window/ uses controls/, which is not on a floor below it"}},
      {"a cycle",
       {{"Uses libc, POSIX", "Uses `core/`, libc, POSIX"}},
       {},
       {"os/ uses core/, which is not on a floor below it"}},
      {"wings inside a top-level folder, each a product folder of its own",
       kWings,
       {{"installer/engine/a.cpp", "\"installer/definition/b.h\""},
        {"installer/engine/c.h", "\"installer/update/d.h\""},
        {"installer/definition/e.cpp", "\"../engine/f.h\""},
        {"installer/engine/f.h", "<cstdint>"},
        {"installer/definition/g.cpp", "\"ek_g.h\""},
        {"installer/definition/ek_g.h", "<cstdint>"},
        {"installer/engine/h.cpp", "<sodium.h>"},
        {"installer/update/i.cpp", "\"installer/engine/j.h\""},
        {"tools/k.cpp", "\"installer/definition/l.h\""},
        {"tools/m.cpp", "\"installer/update/n.h\""},
        {"core/o.cpp", "<installer/engine/p.h>"},
        {"installer/q.cpp", "<cstdint>"},
        {"installer/extra/r.h", "<cstdint>"},
        {"tools/s.cpp", "\"installer/t.h\""}},
       {"installer/engine/c.h: installer/update/ header not used by installer/engine/ \"installer/update/d.h\"",
        "installer/definition/e.cpp: installer/engine/ header not used by installer/definition/ \"../engine/f.h\"",
        "tools/m.cpp: installer/update/ header not used by tools/ \"installer/update/n.h\"",
        "core/o.cpp: installer/engine/ header not used by core/ <installer/engine/p.h>",
        "installer/q.cpp: a source in installer/ outside its product folders",
        "installer/extra/r.h: a source in installer/ outside its product folders",
        "tools/s.cpp: header in installer/ outside its product folders \"installer/t.h\""}},
      {"a wing that uses a wing beside it, and a product folder inside another",
       [] {
         // Starts from a copy of the wings' edits, so the texts below are looked for in the page
         // as those edits leave it.
         std::vector<Edit> edits = kWings;
         // The first match is the line of installer/update/, which stands before the one of
         // tools/. The definition is on a lower floor and is allowed, but raster/ shares the floor
         // of installer/update/, which gives the sideways report.
         edits.push_back({"Uses `installer/engine/` and below.", "Uses `installer/definition/`, `raster/`."});
         // Puts installer/ itself on a floor; with the Uses line of the next edit it becomes a
         // product folder around the three wings. Each wing is then reported as lying inside
         // another, which with the raster/ report makes four.
         edits.push_back({"  raster/  installer/update/", "  raster/  installer/update/  installer/"});
         edits.push_back({"- `installer/`: the wings below.", "- `installer/`: the wings. Uses `core/`."});
         return edits;
       }(),
       {},
       {"installer/update/ uses raster/, which is not on a floor below it",
        "installer/update/ lies inside installer/, another product folder",
        "installer/engine/ lies inside installer/, another product folder",
        "installer/definition/ lies inside installer/, another product folder"}},
      {"a library the check does not know",
       {{"zlib, libbz2", "zlib, libbz2, libcurl"}},
       {{"streams/a.cpp", "<curl/curl.h>"}},
       {"streams/ uses libcurl, a library whose headers this check does not know",
        "streams/a.cpp: header of no library streams/ uses <curl/curl.h>"}},
  };
  // The number names the case's folder, so the cases share no files.
  int index = 0;
  for (const Case& c : cases) {
    const fs::path root = fs::path(EK_BINARY_DIR) / "include_rules" / std::to_string(index++);
    // A tree left by a run that was stopped would still hold the old case's files, and the check
    // would count their breaches too. It is therefore removed before the case as well as after it.
    fs::remove_all(root);
    RunCase(c, root, kPage);
    fs::remove_all(root);
  }
}

// The probes that once passed the check, each laid over a copy of this tree's
// product folders and page: the copy as it is passes, every probe fails.
TEST(IncludeRules, TheLandedTreePassesAndEachProbeFails) {
  // The source tree is only read. Probes and edited pages go into copies below the build folder,
  // so a failed or stopped run leaves the sources as they were.
  const fs::path source = EK_SOURCE_DIR;
  const std::string page = EkTest::ReadHost(source / "docs/architecture.md");
  ASSERT_FALSE(page.empty());
  // The first case changes nothing and must pass. It is the ground for the others: their count is
  // exact, so a breach in the tree itself would fail every probe too, and this case shows where it
  // comes from. The probe files have names of their own, and the edits need their texts to stand
  // in the real page, so rewording a Uses line there can mean a change here. The net2/ probe
  // expects two reports, one for the unnamed folder and one for the core/ file that includes its
  // header.
  const std::vector<Case> cases = {
      {"the landed tree", {}, {}, {}},
      {"a relative include upward",
       {},
       {{"core/ek_probe.cpp", "\"../controls/ek_control.h\""}},
       {"core/ek_probe.cpp: controls/ header not used by core/ \"../controls/ek_control.h\""}},
      {"a new folder between the floors",
       {},
       {{"net2/ek_net2.h", "\"widgets/ek_button.h\""}, {"core/ek_probe.cpp", "\"net2/ek_net2.h\""}},
       {"net2/: a folder of sources that ", "core/ek_probe.cpp: net2/ header in product code \"net2/ek_net2.h\""}},
      {"a Uses line widened upward with its include",
       {{"Uses `os/`.", "Uses `os/`, `controls/`."}},
       {{"core/ek_probe.cpp", "\"controls/ek_control.h\""}},
       {"core/ uses controls/, which is not on a floor below it",
        "core/ek_probe.cpp: controls/ header not used by core/ \"controls/ek_control.h\""}},
      {"a cycle through os/",
       {{"Uses libc, POSIX", "Uses `core/`, libc, POSIX"}},
       {},
       {"os/ uses core/, which is not on a floor below it"}},
      {"a host header the old deny-list missed",
       {},
       {{"core/ek_probe.cpp", "<elf.h>"}},
       {"core/ek_probe.cpp: header of no library core/ uses <elf.h>"}},
      {"os/'s library outside os/",
       {},
       {{"platform/ek_probe.cpp", "<fontconfig/fontconfig.h>"}},
       {"platform/ek_probe.cpp: header of no library platform/ uses <fontconfig/fontconfig.h>"}},
      {"an upward include",
       {},
       {{"raster/ek_probe.h", "\"widgets/ek_button.h\""}},
       {"raster/ek_probe.h: widgets/ header not used by raster/ \"widgets/ek_button.h\""}},
      {"a test helper in product code",
       {},
       {{"core/ek_probe.cpp", "\"tests/common/ek_test_files.h\""}},
       {"core/ek_probe.cpp: tests/ header in product code \"tests/common/ek_test_files.h\""}},
      {"a fuzz harness's helper in product code",
       {},
       {{"installer/engine/ek_probe.cpp", "<fuzz/fuzz_sysroot.h>"}},
       {"installer/engine/ek_probe.cpp: fuzz/ header in product code <fuzz/fuzz_sysroot.h>"}},
      {"an upward include in an .ipp file",
       {},
       {{"raster/ek_probe.ipp", "\"widgets/ek_button.h\""}},
       {"raster/ek_probe.ipp: widgets/ header not used by raster/ \"widgets/ek_button.h\""}},
  };
  // Everything the check reads: the page and the folders it names but the
  // ones the check leaves alone (a build tree beside them may be changing).
  std::set<std::string> folders;
  // Finds each list item of the page that opens with a name in backquotes; the search goes on from
  // the last position, so it moves through the page once.
  for (size_t at = 0; (at = page.find("\n- `", at)) != std::string::npos;) {
    // Skips the four characters of the match: line break, dash, blank and backquote.
    at += 4;
    // A folder inside a top-level one ("installer/engine/") comes with it.
    std::string name = page.substr(at, page.find("/`", at) - at);
    // Cuts at the first slash: "installer/engine" becomes "installer", while "core" has none and
    // stays whole. The set then keeps installer once however many wings the page lists. Copying it
    // a second time would fail, since fs::copy without an overwrite option reports an error for a
    // file that already exists.
    name = name.substr(0, name.find('/'));
    if (name != "tests" && name != "bench" && name != "fuzz" && name != "docs") folders.insert(name);
  }
  // With no folder found, for instance after a change in how the page writes its list, the copies
  // would be empty and the first case would test nothing.
  ASSERT_FALSE(folders.empty());
  const fs::path copies = fs::path(EK_BINARY_DIR) / "include_rules_tree";
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets a fresh copy, so that a probe laid over one tree cannot be reported again in
    // the next.
    const fs::path root = copies / std::to_string(index++);
    fs::remove_all(root);
    // Needed before copying: fs::copy makes the target folder itself, but not the folders above
    // it.
    fs::create_directories(root);
    // A name from the page that is no folder of the source tree is passed over here, so the list
    // above may pick up other items that open with a backquote.
    for (const std::string& folder : folders)
      if (fs::is_directory(source / folder)) fs::copy(source / folder, root / folder, fs::copy_options::recursive);
    // Runs only after the copying, so that the page and the probe lie over the finished tree and
    // the check sees both together.
    RunCase(c, root, page);
    fs::remove_all(root);
  }
}

}  // namespace
