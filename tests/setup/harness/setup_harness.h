// The installer-UI test harness, shared by the in-process suite (tests/setup/)
// and the program suite (tests/app/): a fresh system below EK_SYSROOT per
// test, libraries built by the packer from a definition text and a file map,
// packed programs and "setup.dat" beside them, uninstall entries, and a
// runner for the packed program as a process.
#pragma once

#include "core/ek_file_system.h"
#include "installer/engine/ek_registry.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_install_hosts.h"
#include "tools/packer/ek_packer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace EkTest {

// A scratch machine: its standard folders, an empty uninstall list and a
// distribution folder "dist" for the installer's files. The current
// directory is put back when the sandbox goes.
class SetupSandbox {
 public:
  SetupSandbox() : sysroot_("ek_setup") {
    PrepareSystem();
    std::filesystem::create_directories(Host("dist"));
    savedDirectory_ = EkFileSystem::CurrentDirectory();
  }
  ~SetupSandbox() {
    try {
      EkFileSystem::SetCurrentDirectory(savedDirectory_);
    } catch (const EkException&) {
    }
  }
  SetupSandbox(const SetupSandbox&) = delete;
  SetupSandbox& operator=(const SetupSandbox&) = delete;

  std::string Host(const std::string& relative) const { return sysroot_.Host(relative); }
  EkString Logical(const std::string& relative) const { return EkPacker::LogicalFromHost(Host(relative)); }
  const std::string& Root() const { return sysroot_.Root(); }

  // A large resource library at `relative` from a setup definition and the
  // product files it names (paths relative to the source folder).
  std::string BuildLibrary(const std::string& definition, const std::map<std::string, std::string>& files,
                           const std::string& relative = "build/library.dat", uint32_t flags = EkPacker::kZlib) {
    const std::string source = Host("build/source");
    std::filesystem::create_directories(source);
    for (const auto& [name, bytes] : files) WriteHost(source + "/" + name, bytes);
    WriteHost(Host("build/setup.xml"), definition);
    // Read as the installer reads it, not checked as ekpack checks it: tests
    // also pack definitions the installer must refuse.
    EkXmlItem root;
    root.LoadFile(Logical("build/setup.xml"));
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    EkPacker::BuildLibrary(root, EkPacker::LogicalFromHost(source), Logical(relative), flags);
    return Host(relative);
  }

  // The program with the library as its payload, at `relative`.
  std::string PackProgram(const std::string& programHost, const std::string& libraryHost,
                          const std::string& relative = "dist/setup.exe") {
    EkPacker::AppendPayload(EkPacker::LogicalFromHost(programHost), EkPacker::LogicalFromHost(libraryHost),
                            Logical(relative));
    std::filesystem::permissions(Host(relative), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    return Host(relative);
  }

  // The bundled sample product (examples/sample) packed into the program.
  std::string PackSample(const std::string& programHost, const std::string& relative = "dist/setup.exe") {
    const std::string product = std::string(EK_SOURCE_DIR) + "/examples/sample/product";
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(product))
      if (entry.is_regular_file())
        files[std::filesystem::relative(entry.path(), product).string()] = EkTest::ReadHost(entry.path());
    const std::string definition = EkTest::ReadHost(std::string(EK_SOURCE_DIR) + "/examples/sample/setup.xml");
    return PackProgram(programHost, BuildLibrary(definition, files), relative);
  }

  // "setup.dat" and "setup.dat.md5" in the folder `relative`.
  void WriteSetupDat(const std::string& libraryHost, const std::string& relative = "dist") {
    EkPacker::WriteSetupDat(EkPacker::LogicalFromHost(libraryHost), Logical(relative));
  }

  // An entry of the uninstall list with string values.
  void AddUninstallEntry(const std::string& key, const std::map<std::string, std::string>& values) {
    EkRegistryKey list;
    list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
    list.Create(list.GetHandle(), EkString::FromUtf8(key));
    EkRegistryKey entry;
    entry.Open(EkRegistryKey::LocalMachine, EkString(kEkUninstallKeyPath) + "\\" + EkString::FromUtf8(key));
    for (const auto& [name, value] : values) entry.SetStringValue(EkString::FromUtf8(name), EkString::FromUtf8(value));
  }

 private:
  TempSysroot sysroot_;
  EkString savedDirectory_;
};

// A minimal definition: one file into a folder below "programfiles", and
// extra elements under the root.
inline std::string SmallDefinition(const std::string& extra = {}) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<install name=\"Tiny\" id=\"TINY\" time=\"2026-12-01 10:00:00\">\n"
         "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tiny\"/>\n"
         "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n"
         "<file name=\"readme.txt\" op=\"create\"/>\n"
         "</files>\n" +
         extra + "</install>\n";
}

// An uncompressed true-colour TGA of stripes.
inline std::string Tga(int width, int height) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(width & 0xFF);
  tga[13] = static_cast<char>(width >> 8);
  tga[14] = static_cast<char>(height & 0xFF);
  tga[15] = static_cast<char>(height >> 8);
  tga[16] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      tga += static_cast<char>(x * 255 / width);
      tga += static_cast<char>((x / 8 + y / 8) % 2 != 0 ? 0xC0 : 0x40);
      tga += static_cast<char>(y * 255 / height);
    }
  return tga;
}
// A walk step's limit (EK_UI_SCRIPT_TIMEOUT) where the walk must pass: only a
// guard against a hang, far above what a step takes on a loaded machine (an
// installation under the sanitizers).
inline constexpr const char* kWalkStepGuard = "120";
// The program's X connect deadline (EK_X_CONNECT_TIMEOUT_MS) where the test's
// own X server must answer: kWaitGuard, not the 15 s a user waits, since a
// loaded machine can keep the server from answering that long.
inline constexpr const char* kConnectGuard = "60000";

struct ProgramRun {
  std::vector<std::string> arguments;
  // Added to (or, with an empty value, removed from) the test's environment.
  std::map<std::string, std::string> environment;
  std::string directory;       // the working directory; the test's when empty
  std::string walkScript;      // written beside the program's sandbox and named by EK_UI_SCRIPT
  int timeLimitSeconds = 600;  // a guard against a hang, above the walk's step guard
  // Above 0: the program's limit of open files. It then starts with only
  // 0-2 open and on one processor of the test's set, so the files it can open
  // do not depend on the test process or the machine.
  int fileLimit = 0;
  // At 0 or above (a test run as root): the user and group the program runs
  // as, without supplementary groups; the walk script is readable to all.
  int userId = -1;
  int groupId = -1;
};

// Every entry below root by its path there, but those below the top-level
// names skipped: "dir", "link <text>" or "file <bytes>".
using Tree = std::map<std::string, std::string>;
Tree TreeOf(const std::string& root, const std::vector<std::string>& skipped);
// The paths whose entries differ: "-path" for one gone or changed, "+path"
// for one new, a line each; empty when the trees are the same.
std::string TreeDifferences(const Tree& before, const Tree& after);

// A run of the program from the sandbox's "dist" folder, in the sandbox's
// system, on the suite's host (headless unless the suite runs on X11), with a
// walk script whose steps wait on kWalkStepGuard.
ProgramRun ScriptedRun(const SetupSandbox& sandbox, const std::string& script, std::vector<std::string> arguments = {});

struct ProgramResult {
  int exitCode = -1000;  // the exit status as the shell shows it (0..255), or -1000
  bool timedOut = false;
  std::string out;
  std::string err;
};

// One of the loopback test servers of tests/installer ("mirror_server.py",
// "update_server.py"), or the script at an absolute path, serving root on a
// port of 127.0.0.1 it took itself and wrote to root/port; stopped with the
// object.
class ScriptServer {
 public:
  ScriptServer(const std::string& script, const std::string& root);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;
  // 0 when the server did not come up.
  uint16_t Port() const { return port_; }
  // The request targets it has seen, in order.
  std::vector<std::string> Requests() const;

 private:
  std::string root_;
  uint16_t port_ = 0;
  struct Process;
  std::unique_ptr<Process> process_;
};

// Runs a program as a process and waits for it (killed after the limit).
// On the X11 host the test holds a connection of its own to the program's
// display from before the start to the end (see OpenDisplayOnceAccepted).
ProgramResult RunProgram(const std::string& program, const ProgramRun& run);

// A connection to the X display so named ($DISPLAY when empty), made once the
// server has taken it whole; null when none is within kWaitGuard. A virtual X
// server resets when its last client leaves, dropping every connection whose
// setup it has not read: one made before it read the last client's close too.
// Held by the test, the connection keeps the server from resetting under the
// clients that come after it. Closed with XCloseDisplay.
_XDisplay* OpenDisplayOnceAccepted(const std::string& name = {});

// The packed program's build output.
inline std::string EksetupPath() { return std::string(EK_BINARY_DIR) + "/app/eksetup"; }

}  // namespace EkTest
