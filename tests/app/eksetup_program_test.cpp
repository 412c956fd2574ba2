// The installer program as a process in a scratch system: its window-host
// rule, the checksum tool, the copy over the uninstaller, the corrupt
// installer, and the walk script's failures.
#include "tests/setup/harness/setup_harness.h"

#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_program_version.h"
#include "installer/engine/ek_signature.h"
#include "streams/ek_hash_stream.h"
#include "tests/os/window_x11_util.h"
#include "tests/streams/net_test_server.h"
#include "tools/packer/ek_signing.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::ProgramRun;
using EkTest::ReadHost;
using EkTest::RunProgram;
using EkTest::WriteHost;

class EksetupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  // The program copied into the sandbox under a name of its own.
  std::string Place(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(sandbox->Host(relative)).parent_path());
    std::filesystem::copy_file(EkTest::EksetupPath(), sandbox->Host(relative),
                               std::filesystem::copy_options::overwrite_existing);
    return sandbox->Host(relative);
  }

  // On the suite's host (headless unless it runs on X11), in the sandbox's
  // system, with a walk script.
  ProgramRun Scripted(const std::string& script, std::vector<std::string> arguments = {}) {
    return EkTest::ScriptedRun(*sandbox, script, std::move(arguments));
  }

  std::optional<EkTest::SetupSandbox> sandbox;
};

TEST_F(EksetupProgramTest, HostRule) {
  const std::string program = Place("dist/setup.exe");
  ProgramRun headless;
  headless.environment = {{"EK_WINDOW_HOST", "headless"}, {"EK_UI_SCRIPT", ""}, {"EK_SYSROOT", sandbox->Root()}};
  const auto start = std::chrono::steady_clock::now();
  EkTest::ProgramResult r = RunProgram(program, headless);
  // Refused before any window: a program that went on would wait for input
  // that never comes. The bound only tells that from a start, loaded or not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 6) << "no display or a bad environment";
  EXPECT_EQ(r.err, "The headless window host needs EK_UI_SCRIPT.\n");

  // Neither a host nor a display named: the X11 host, which cannot start.
  ProgramRun noDisplay;
  noDisplay.environment = {{"EK_WINDOW_HOST", ""}, {"DISPLAY", ""}, {"EK_SYSROOT", sandbox->Root()}};
  r = RunProgram(program, noDisplay);
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_EQ(r.err, "Cannot open X display: DISPLAY is not set.\n");

  // A display whose server takes the connection and never answers: the
  // connect deadline (short here) ends the program as if there were none.
  int silent = -1;
  int number = 0;
  for (number = 40; number < 100 && silent < 0; ++number) {
    silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(6000 + number));
    if (::bind(silent, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(silent, 4) != 0) {
      ::close(silent);
      silent = -1;
    }
  }
  ASSERT_GE(silent, 0) << "no free X display port";
  ProgramRun silentDisplay;
  silentDisplay.environment = {{"EK_WINDOW_HOST", ""},
                               {"DISPLAY", "127.0.0.1:" + std::to_string(number - 1)},
                               {"EK_X_CONNECT_TIMEOUT_MS", "300"},
                               {"EK_SYSROOT", sandbox->Root()}};
  const std::string name = "127.0.0.1:" + std::to_string(number - 1);
  r = RunProgram(program, silentDisplay);
  ::close(silent);
  EXPECT_EQ(r.exitCode, 6) << "no display";
  EXPECT_EQ(r.err, "Cannot open X display \"" + name + "\": no answer within 300 ms.\n");

  // Nothing listens there any more: the connection is refused.
  r = RunProgram(program, silentDisplay);
  EXPECT_EQ(r.exitCode, 6) << "no display";
  EXPECT_EQ(r.err, "Cannot open X display \"" + name +
                       "\": refused (no X server there, or it does not let this program in).\n");
}

TEST_F(EksetupProgramTest, HelpAndVersionNeedNoDisplayNoSystemAndNoPayload) {
  const std::string plain = Place("dist/plain.exe");
  const std::string packed = sandbox->PackSample(EkTest::EksetupPath(), "dist/packed.exe");
  std::string damagedBytes = ReadHost(packed);
  damagedBytes[damagedBytes.size() - 40] ^= static_cast<char>(0xFF);  // the definition's MD5 in the library trailer
  WriteHost(sandbox->Host("dist/damaged.exe"), damagedBytes);
  std::filesystem::permissions(sandbox->Host("dist/damaged.exe"), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const std::string demo = sandbox->PackProgram(std::string(EK_BINARY_DIR) + "/examples/ek_install_demo",
                                                sandbox->Host("build/library.dat"), "dist/demo.exe");
  const std::string version = std::string(EkFrameworkVersion());
  ProgramRun bare;
  bare.environment = {{"EK_SYSROOT", ""}, {"DISPLAY", ""}, {"EK_WINDOW_HOST", ""}, {"EK_UI_SCRIPT", ""}};
  bare.directory = sandbox->Host("dist");

  std::string help;
  for (const EkExitStatusRow& row : kExitStatuses)
    help += "  " + std::to_string(static_cast<int>(row.status)) + "  " + row.name + ": " + row.meaning + "\n";
  struct Case {
    std::string program, word;
    std::vector<std::string> shown;  // each in stdout; a line ending in "\n" ends it
    int code = 0;
  };
  const Case cases[] = {
      {plain,
       "--help",
       {"Usage:\n", " uninstall ", " update ", "EK_SYSROOT ", "EK_WINDOW_HOST ", "EK_UI_SCRIPT ", "EK_UI_SHOTS ",
        "EK_UI_SCRIPT_TIMEOUT ", "EK_UPDATE_SERVER ", "EK_UPDATE_WEB_ADDRESS ", "Exit status:\n" + help}},
      {sandbox->Host("dist/damaged.exe"), "--help", {"Exit status:\n" + help}},
      {plain, "--version", {"eksetup " + version + "\n"}},
      {packed, "--version", {"eksetup " + version + "\nSample Synth, release 2026-12-01 10:00:00\n"}},
      {sandbox->Host("dist/damaged.exe"), "--version", {"eksetup " + version + "\nThe payload cannot be read: "}, 4},
      {demo, "--help", {"Usage:\n", "--prepare-system", "EK_SYSROOT ", "Exit status:\n"}},
      {demo, "--version", {"ek_install_demo " + version + "\nSample Synth, release 2026-12-01 10:00:00\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.word);
    ProgramRun run = bare;
    run.arguments = {c.word};
    const EkTest::ProgramResult r = RunProgram(c.program, run);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& text : c.shown) {
      const size_t at = r.out.find(text);
      EXPECT_NE(at, std::string::npos) << text << "\nin\n" << r.out;
      if (c.word == "--version" && at != std::string::npos && text.back() == '\n') {
        EXPECT_EQ(r.out.size(), at + text.size()) << r.out;
      }
    }
  }
  // Nothing was installed, nothing written beside the programs.
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Example Audio")));
  EXPECT_FALSE(std::filesystem::exists("/opt/Example Audio"));
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("dist/setup.state")));
}

// Command lines the program answers without running: an unknown word or
// option prints the usage to stderr (7), a mode that needs an installation
// where there is none says that the product is not installed (1). Neither
// opens a display (there is none here: a run would end with 6).
TEST_F(EksetupProgramTest, UnknownWordsAndModesWithoutAnInstallationEndAtOnce) {
  const std::string plain = Place("dist/plain.exe");
  const std::string packed = sandbox->PackSample(EkTest::EksetupPath(), "dist/packed.exe");
  const std::string installed = Place("inst/setup.exe");
  WriteHost(sandbox->Host("inst/setup.state"), "<install name=\"Sample Synth\"/>");
  ProgramRun bare;
  bare.environment = {{"EK_SYSROOT", sandbox->Root()}, {"DISPLAY", ""}, {"EK_WINDOW_HOST", ""}, {"EK_UI_SCRIPT", ""}};
  bare.directory = sandbox->Host("dist");
  const std::string usage = "\n\neksetup: the installer of one product";
  struct Case {
    std::string program;
    std::vector<std::string> words;
    int code;
    std::string err;  // stderr begins with it
  } cases[] = {
      {packed, {"--bogus"}, 7, "eksetup: unknown word or option: --bogus" + usage},
      {packed, {"-h"}, 7, "eksetup: unknown word or option: -h" + usage},
      {plain, {"unistall"}, 7, "eksetup: unknown word or option: unistall" + usage},
      {installed, {"uninstall", "now"}, 7, "eksetup: unknown word or option: uninstall now" + usage},
      {plain, {"--help", "me"}, 7, "eksetup: unknown word or option: --help me" + usage},
      {plain, {"md5", "a", "b"}, 7, "eksetup: unknown word or option: md5 a b" + usage},
      {packed,
       {"uninstall"},
       1,
       "Sample Synth is not installed: \"uninstall\" runs beside an installation's \"setup.state\".\n"},
      {packed,
       {"update"},
       1,
       "Sample Synth is not installed: \"update\" runs beside an installation's \"setup.state\".\n"},
      {packed,
       {"UpdateSetup"},
       1,
       "Sample Synth is not installed: \"UpdateSetup\" runs beside an installation's \"setup.state\".\n"},
      {plain,
       {"uninstall"},
       1,
       "The product is not installed: \"uninstall\" runs beside an installation's \"setup.state\".\n"},
      // Known words that run: they reach the display, which is missing.
      {installed, {"uninstall"}, 6, "Cannot open X display: DISPLAY is not set.\n"},
      {installed, {"update"}, 6, "Cannot open X display: DISPLAY is not set.\n"},
      {packed, {}, 6, "Cannot open X display: DISPLAY is not set.\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    SCOPED_TRACE(c.program + line);
    ProgramRun run = bare;
    run.arguments = c.words;
    const EkTest::ProgramResult r = RunProgram(c.program, run);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    if (c.code == 7) {
      EXPECT_NE(r.err.find("\nExit status:\n"), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Example Audio")));
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("dist/setup.state")));
}

TEST_F(EksetupProgramTest, ChecksumToolWritesTheHashAndShowsIt) {
  const std::string program = Place("dist/setup.exe");
  WriteHost(sandbox->Host("dist/empty.bin"), "");
  WriteHost(sandbox->Host("dist/empty.bin.md5"), "an older, longer checksum file\n");
  const EkTest::ProgramResult r = RunProgram(program, Scripted("answer ok\n", {"md5", "empty.bin"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadHost(sandbox->Host("dist/empty.bin.md5")), "D41D8CD98F00B204E9800998ECF8427E\n");
  EXPECT_NE(r.out.find("Generate MD5\nempty.bin\nProcessing...\nResulting hash: D41D8CD98F00B204E9800998ECF8427E\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("walk: answer ok: Resulting MD5 hash is"), std::string::npos) << r.out;
}

TEST_F(EksetupProgramTest, ChecksumToolOffersTheHashToOtherXClients) {
  if (std::getenv("EK_WINDOW_HOST") == nullptr || std::string(std::getenv("EK_WINDOW_HOST")) != "x11")
    GTEST_SKIP() << "x11 host only";
  const std::string program = Place("dist/setup.exe");
  WriteHost(sandbox->Host("dist/empty.bin"), "");
  // The third step never happens, so the text prompt stays open until the
  // hash has been read and the walk has seen the prompt (its shot is taken);
  // then Escape (real input) closes it.
  ProgramRun run = Scripted("window EditDialog\nshot prompt\nwindow held-open\n", {"md5", "empty.bin"});
  std::filesystem::create_directories(sandbox->Host("shots"));
  run.environment["EK_UI_SHOTS"] = sandbox->Host("shots");
  const std::string shot = sandbox->Host("shots/prompt.png");
  // Held from before the program starts to its end: the selection reads below
  // each connect and leave, and a server left with no client resets, failing
  // the program's connection if it comes in the middle.
  Display* display = EkTest::OpenDisplayOnceAccepted();
  ASSERT_NE(display, nullptr);
  auto finished = std::async(std::launch::async, [&] { return RunProgram(program, run); });
  std::string bytes, type;
  bool read = false;
  while (!(read && std::filesystem::exists(shot)) &&
         finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (!read) read = EkTest::ReadSelection("CLIPBOARD", "UTF8_STRING", &bytes, &type) && !bytes.empty();
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    XTestFakeKeyEvent(display, escape, True, 0);
    XTestFakeKeyEvent(display, escape, False, 0);
    XSync(display, False);
  }
  XCloseDisplay(display);
  const EkTest::ProgramResult r = finished.get();
  ASSERT_TRUE(read) << r.out << r.err;
  EXPECT_EQ(bytes, "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(type, "UTF8_STRING");
  EXPECT_NE(r.out.find("walk: window EditDialog\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 3);
}

TEST_F(EksetupProgramTest, MirrorListPayloadDownloadsTheInstaller) {
  // One mirror on 127.0.0.1 publishing a signed index and a signed installer
  // in two parts; the program carries the mirror list as its payload.
  const std::string secretPath = sandbox->Host("keys/key.sec");
  std::filesystem::create_directories(sandbox->Host("keys"));
  EkSigning::MakeKeyPair(sandbox->Host("keys/key.pub"), secretPath);
  const EkSigning::SecretKey key = EkSigning::ReadSecretKey(secretPath);
  EkTest::ScriptServer mirror("mirror_server.py", sandbox->Host("mirror"));
  ASSERT_NE(mirror.Port(), 0);

  const std::string installer = "the downloaded installer's bytes";
  const std::string signedInstaller = installer + EkSigning::Trailer(installer, key);
  const std::string parts[] = {signedInstaller.substr(0, 40), signedInstaller.substr(40)};
  auto md5 = [](const std::string& bytes) {
    return MD5OfData(bytes.data(), static_cast<int32_t>(bytes.size())).Utf8();
  };
  const std::string index = "<index Size=\"" + std::to_string(signedInstaller.size()) + "\"><File ID=\"inst\" md5=\"" +
                            md5(signedInstaller) + "\">tinysetup.exe<Part md5=\"" + md5(parts[0]) +
                            "\">0</Part><Part md5=\"" + md5(parts[1]) + "\">1</Part></File></index>";
  WriteHost(sandbox->Host("mirror/files/prod/INDEX.ZIP"), index + EkSigning::Trailer(index, key));
  WriteHost(sandbox->Host("mirror/files/prod/inst.0.zip"), parts[0]);
  WriteHost(sandbox->Host("mirror/files/prod/inst.1.zip"), parts[1]);
  WriteHost(sandbox->Host("build/mirrors.xml"),
            "<mirrors ID=\"prod\"><Mirror>http://127.0.0.1:" + std::to_string(mirror.Port()) + "</Mirror></mirrors>");
  const std::string program = sandbox->PackProgram(EkTest::EksetupPath(), sandbox->Host("build/mirrors.xml"));

  ProgramRun run = Scripted("answer no \"run the installer\"\n");
  run.environment["EK_UPDATE_PUBLIC_KEY"] = EkSignature::KeyText(EkSigning::PublicKeyOf(key)).Utf8();
  const EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer no \"run the installer\": The software has successfuly been downloaded. Do you "
                       "want to run the installer now?"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadHost(sandbox->Host("dist/setup/tinysetup.exe")), installer);
  const std::vector<std::string> requests = mirror.Requests();
  EXPECT_EQ(requests, (std::vector<std::string>{"/prod/INDEX.ZIP", "/prod/inst.0.zip", "/prod/inst.1.zip"}));
}

TEST_F(EksetupProgramTest, UninstallerSendsTheNoteAndRemovesTheInstallation) {
  const std::string main = "inst/Sample Synth";
  const std::string program = Place(main + "/setup.exe");
  WriteHost(sandbox->Host(main + "/files/a.txt"), "installed");
  WriteHost(sandbox->Host(main + "/setup.state"),
            "<install name=\"Sample Synth\" id=\"S1\" adminrights=\"0\" mainpath=\"" + sandbox->Logical(main).Utf8() +
                "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" + sandbox->Logical(main + "/files").Utf8() +
                "\"><file name=\"a.txt\" op=\"create\"/></files></install>");
  sandbox->AddUninstallEntry("Sample Synth", {{"UninstallString", sandbox->Logical(main + "/setup.exe").Utf8()}});
  ektest::RecordingServer notes({"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"});

  // A click ticks a box; Space on the focused box unticks it again.
  ProgramRun run = Scripted(
      "window uninstaller\nclick option1\nclick option4\nkey Space\ntype details \"too many knobs\"\n"
      "click Uninstall\nanswer ok completed\n");
  run.directory = sandbox->Host(main);
  run.environment["EK_NOTE_SERVER"] = "127.0.0.1:" + std::to_string(notes.Port());
  const EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer ok completed: Uninstallation has been completed."), std::string::npos) << r.out;
  const std::vector<std::string> requests = notes.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("text=It%20is%20too%20complicated%20for%20me.%0A%0A%0Atoo%20many%20knobs&"),
            std::string::npos)
      << requests[0];
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/files/a.txt")));
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/setup.state")));
  // The program removed its own file; the folder it was in is not recorded as
  // made by the installation, so it stays.
  EXPECT_FALSE(std::filesystem::exists(program));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox->Host(main)));
}

TEST_F(EksetupProgramTest, MaintenanceUpdateInstallsTheUpdateAndATickedPackage) {
  const std::string main = "inst/Sample Synth";
  const std::string program = Place(main + "/setup.exe");
  std::filesystem::create_directories(sandbox->Host("keys"));
  EkSigning::MakeKeyPair(sandbox->Host("keys/key.pub"), sandbox->Host("keys/key.sec"));
  const EkSigning::SecretKey key = EkSigning::ReadSecretKey(sandbox->Host("keys/key.sec"));
  EkTest::ScriptServer server("update_server.py", sandbox->Host("server"));
  ASSERT_NE(server.Port(), 0);
  // Signed with the information its index item gives.
  auto publish = [&](const std::string& name, const std::string& information, const std::string& content) {
    const std::string library =
        sandbox->BuildLibrary("<install name=\"Sample Synth\">" + information +
                                  "<files destination=\"{programfiles}/Sample Synth\"><file name=\"a.txt\" "
                                  "op=\"update\"/></files></install>",
                              {{"a.txt", content}}, "build/" + name + ".lib");
    const std::string bytes = ReadHost(library);
    WriteHost(sandbox->Host("server/upd/" + name + ".dat"), bytes + EkSigning::Trailer(bytes, key));
  };
  publish("u1", "<updateinformation name=\"Update one\" time=\"2026-12-05 08:00:00\"/>", "update a");
  publish("pa",
          "<updateinformation name=\"Pack A\" time=\"2026-10-01 00:00:00\" package=\"1\" showinfo=\"Pack A is in\"/>",
          "pack a");
  WriteHost(sandbox->Host("server/upd/index.xml"),
            "<updates><update name=\"Update one\" filename=\"u1.exe\" time=\"2026-12-05 08:00:00\" size=\"1000\"/>"
            "<update name=\"Pack A\" filename=\"pa.zip\" time=\"2026-10-01 00:00:00\" package=\"1\" size=\"500\" "
            "showinfo=\"Pack A is in\"/></updates>");
  WriteHost(sandbox->Host(main + "/files/a.txt"), "installed");
  WriteHost(sandbox->Host(main + "/setup.state"),
            "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\" updateaddress=\"127.0.0.1:" +
                std::to_string(server.Port()) + "/upd\" mainpath=\"" + sandbox->Logical(main).Utf8() +
                "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" + sandbox->Logical(main + "/files").Utf8() +
                "\"><file name=\"a.txt\" op=\"create\"/></files></install>");

  // The list takes the focus with a click on its only row; Space ticks it.
  ProgramRun run = Scripted(
      "window updateinstaller\nclick PackagesListBox\nkey Space\nclick Process\n"
      "answer ok \"Pack A\"\nanswer ok successfuly\n",
      {"update"});
  run.directory = sandbox->Host(main);
  run.environment["EK_UPDATE_PUBLIC_KEY"] = EkSignature::KeyText(EkSigning::PublicKeyOf(key)).Utf8();
  const EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer ok successfuly: Updates has been successfuly installed."), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "pack a");
  const std::string state = ReadHost(sandbox->Host(main + "/setup.state"));
  EXPECT_NE(state.find("time=\"2026-12-05 08:00:00\""), std::string::npos) << state;
  EXPECT_NE(state.find("name=\"Pack A\""), std::string::npos) << state;
}

// A download the server drips and never finishes: Exit or a close request
// (answered "yes") ends it at once; nothing is installed and the program
// ends as cancelled. Only the cancel can end this download before the walk's
// step guard.
TEST_F(EksetupProgramTest, ClosingDuringADrippingDownloadCancelsIt) {
  const std::string main = "inst/Sample Synth";
  const std::string program = Place(main + "/setup.exe");
  EkTest::ScriptServer server("update_server.py", sandbox->Host("server"));
  ASSERT_NE(server.Port(), 0);
  std::filesystem::create_directories(sandbox->Host("shots"));
  WriteHost(sandbox->Host("server/upd/u1.dat"), "never sent whole");
  WriteHost(sandbox->Host("server/upd/u1.dat.drip"), sandbox->Host("shots/downloading"));
  WriteHost(sandbox->Host("server/upd/index.xml"),
            "<updates><update name=\"Update one\" filename=\"u1.exe\" time=\"2026-12-05 08:00:00\" "
            "size=\"1000\"/></updates>");
  const std::string state =
      "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\" updateaddress=\"127.0.0.1:" +
      std::to_string(server.Port()) + "/upd\" mainpath=\"" + sandbox->Logical(main).Utf8() +
      "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" + sandbox->Logical(main + "/files").Utf8() +
      "\"><file name=\"a.txt\" op=\"create\"/></files></install>";
  struct Case {
    const char* name;
    const char* close;
  } cases[] = {{"Exit", "click Exit\n"}, {"close request", "key Alt+F4\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(sandbox->Host("shots/downloading"));
    WriteHost(sandbox->Host(main + "/files/a.txt"), "installed");
    WriteHost(sandbox->Host(main + "/setup.state"), state);
    // The stop is told once the notice is closed, not stacked over it.
    // The notice says the download stops: nothing of it is installed.
    ProgramRun run = Scripted(std::string("window updateinstaller\nclick Process\nawait downloading\n") + c.close +
                                  "answer yes terminate\nanswer ok download\nanswer ok stopped\n",
                              {"update"});
    run.directory = sandbox->Host(main);
    run.environment["EK_UI_SHOTS"] = sandbox->Host("shots");
    const EkTest::ProgramResult r = RunProgram(program, run);
    EXPECT_EQ(r.exitCode, 2) << "cancelled" << r.err << r.out;
    EXPECT_NE(r.out.find("The download stops now: nothing of it will be installed."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("as soon as current update is installed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Processing has been stopped. 0 of 1 items have been installed."), std::string::npos) << r.out;
    EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "installed");
    EXPECT_EQ(ReadHost(sandbox->Host(main + "/setup.state")), state);
  }
}

// The first window under top, itself included, whose WM_NAME is title; 0 when
// none. The whole tree is searched: a reparenting window manager puts the
// program's window inside its frame.
::Window FindTitled(Display* d, ::Window top, const std::string& title) {
  std::vector<::Window> pending{top};
  while (!pending.empty()) {
    const ::Window w = pending.back();
    pending.pop_back();
    char* name = nullptr;
    const bool titled = XFetchName(d, w, &name) != 0 && name != nullptr && title == name;
    if (name != nullptr) XFree(name);
    if (titled) return w;
    ::Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) continue;
    pending.insert(pending.end(), children, children + n);
    if (children != nullptr) XFree(children);
  }
  return 0;
}

// Another X client asks the window titled so to close (WM_DELETE_WINDOW),
// waiting up to the guard for it to map; false when it never does.
bool AskToClose(const std::string& title) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  // A window gone while the tree is walked is passed over.
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  ::Window found = 0;
  const auto guard = std::chrono::steady_clock::now() + EkTest::kWaitGuard;
  while (found == 0 && std::chrono::steady_clock::now() < guard) {
    found = FindTitled(d, DefaultRootWindow(d), title);
    if (found == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (found != 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = found;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, found, False, NoEventMask, &e);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return found != 0;
}

TEST_F(EksetupProgramTest, UpdateWindowAsksBeforeAnXCloseRequest) {
  if (std::getenv("EK_WINDOW_HOST") == nullptr || std::string(std::getenv("EK_WINDOW_HOST")) != "x11")
    GTEST_SKIP() << "x11 host only";
  const std::string main = "inst/Sample Synth";
  const std::string program = Place(main + "/setup.exe");
  EkTest::ScriptServer server("update_server.py", sandbox->Host("server"));
  ASSERT_NE(server.Port(), 0);
  WriteHost(sandbox->Host("server/upd/index.xml"),
            "<updates><update name=\"Pack A\" filename=\"pa.zip\" time=\"2026-10-01 00:00:00\" package=\"1\" "
            "size=\"500\"/></updates>");
  WriteHost(sandbox->Host(main + "/setup.state"),
            "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\" updateaddress=\"127.0.0.1:" +
                std::to_string(server.Port()) + "/upd\" mainpath=\"" + sandbox->Logical(main).Utf8() + "\"/>");
  // The shot tells this test that the walk has the window; only then is it asked to close.
  ProgramRun run = Scripted("window updateinstaller\nshot shown\nanswer yes \"close the application\"\n", {"update"});
  run.directory = sandbox->Host(main);
  run.environment["EK_UI_SHOTS"] = sandbox->Host("shots");
  std::filesystem::create_directories(sandbox->Host("shots"));
  auto finished = std::async(std::launch::async, [&] { return RunProgram(program, run); });
  const auto guard = std::chrono::steady_clock::now() + EkTest::kWaitGuard;
  while (!std::filesystem::exists(sandbox->Host("shots/shown.png")) && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(AskToClose("Sample Synth update manager"));
  const EkTest::ProgramResult r = finished.get();
  EXPECT_EQ(r.exitCode, 2) << "cancelled" << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer yes \"close the application\": Are you sure you want to close the application?"),
            std::string::npos)
      << r.out;
}

// An update server that takes the connection and never answers: the walk
// finds the search window while the search waits, and Cancel, Escape or a
// close request end the search at once, the program as cancelled; from the
// uninstaller's Update, the uninstaller comes back and is cancelled in turn.
TEST_F(EksetupProgramTest, AnUpdateSearchWaitingForTheServerEndsOnCancel) {
  const std::string main = "inst/Sample Synth";
  const std::string program = Place(main + "/setup.exe");
  struct Case {
    const char* name;
    const char* walk;
    std::vector<std::string> arguments;
  } cases[] = {
      {"Cancel", "window updatesearch\nclick Cancel\n", {"update"}},
      {"Escape", "window updatesearch\nkey Escape\n", {"update"}},
      {"close request", "window updatesearch\nkey Alt+F4\n", {"update"}},
      {"the uninstaller's Update",
       "window uninstaller\nclick Update\nwindow updatesearch\nclick Cancel\nwindow uninstaller\nclick Cancel\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ektest::RecordingServer silent({ektest::RecordingServer::kSilent});
    WriteHost(sandbox->Host(main + "/setup.state"),
              "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\" adminrights=\"0\" "
              "updateaddress=\"127.0.0.1:" +
                  std::to_string(silent.Port()) + "/upd\" mainpath=\"" + sandbox->Logical(main).Utf8() + "\"/>");
    ProgramRun run = Scripted(c.walk, c.arguments);
    run.directory = sandbox->Host(main);
    const EkTest::ProgramResult r = RunProgram(program, run);
    EXPECT_EQ(r.exitCode, 2) << "cancelled" << r.err << r.out;
    EXPECT_NE(r.out.find("walk: window updatesearch"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(sandbox->Host(main + "/setup.state")));
  }
}

// Neither a payload nor "setup.dat" nor "setup.state": an uninstaller whose
// installation never wrote its state, or a program without its library.
TEST_F(EksetupProgramTest, NothingBesideTheProgramSaysTheDefinitionIsMissing) {
  const std::string program = Place("dist/setup.exe");
  const EkTest::ProgramResult r = RunProgram(program, Scripted("answer ok \"not been found\"\n"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("walk: answer ok \"not been found\": Sorry. The software definition file has not been found."
                       "\n\nNeither \"setup.state\" (an installation) nor \"setup.dat\" (an installer's library) is "
                       "beside the program."),
            std::string::npos)
      << r.out;
}

TEST_F(EksetupProgramTest, UpdateSetupCopiesItselfOverTheUninstaller) {
  const std::string program = Place("dist/UpdateSetup.exe");
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  WriteHost(sandbox->Host("dist/setup.exe"), "old uninstaller");
  // A file named so copies itself when given a first word but "update"
  // ("uninstall", one the command line knows).
  const EkTest::ProgramResult r = RunProgram(program, Scripted("# no steps\n", {"uninstall"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadHost(sandbox->Host("dist/setup.exe")) == ReadHost(program))
      << std::filesystem::file_size(sandbox->Host("dist/setup.exe")) << " bytes; out: " << r.out;
  const auto perms = std::filesystem::status(sandbox->Host("dist/setup.exe")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST_F(EksetupProgramTest, WalkFailuresEndTheProgramWithThree) {
  const std::string program = Place("dist/UpdateSetup.exe");
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  // The copy loop waits a second after each of its attempts on a folder.
  WriteHost(sandbox->Host("dist/setup.exe/keep"), "old");

  ProgramRun run = Scripted("# nothing shows\nwindow nosuch\n", {"uninstall"});
  run.environment["EK_UI_SCRIPT_TIMEOUT"] = "2";
  const auto start = std::chrono::steady_clock::now();
  EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(r.exitCode, 3);
  // The step can never happen: the short limit ends the walk. The GUI thread
  // is in the copy loop by then, unless a loaded machine has not got it there
  // yet: then it answers that no window shows.
  const std::string failed = "walk: step 2 (window nosuch) did not happen within 2 s";
  EXPECT_TRUE(r.err == failed + "\n" || r.err == failed + "; no window shows\n") << r.err;

  // A bad shot name is refused before anything runs.
  r = RunProgram(program, Scripted("shot ../outside\n", {"uninstall"}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("line 1: a shot name"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  // A step left when the program ends.
  std::filesystem::remove_all(sandbox->Host("dist/setup.exe"));
  r = RunProgram(program, Scripted("answer yes\n", {"uninstall"}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "walk: step 1 (answer yes) did not happen: the program ended\n");
}

// A walk that cannot work is refused before anything runs, naming the cause:
// a script that is no regular file or too large (never read on, never waited
// for), an unknown page, a bad setting, a shot with nowhere to go.
TEST_F(EksetupProgramTest, BadWalksAndSettingsAreRefusedAtOnce) {
  const std::string program = Place("dist/setup.exe");
  const std::string fifo = sandbox->Host("walk.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(sandbox->Host("walk.folder"));
  WriteHost(sandbox->Host("walk.large"), std::string((1 << 20) + 1, '#'));
  WriteHost(sandbox->Host("opt/Tool/setup.state"), "<state/>");
  std::filesystem::create_directories(sandbox->Host("opt/Tool/bin"));
  struct Case {
    const char* what;
    std::string script;                              // written when not empty
    std::map<std::string, std::string> environment;  // an empty value removes one
    std::string error;                               // in the error output
    std::string directory = {};                      // the working folder, when not the test's
    int status = 3;                                  // walk failed
  };
  const Case cases[] = {
      {"a device", "", {{"EK_UI_SCRIPT", "/dev/zero"}}, "walk: /dev/zero is not a regular file"},
      {"a FIFO without a writer", "", {{"EK_UI_SCRIPT", fifo}}, "walk: " + fifo + " is not a regular file"},
      {"a folder", "", {{"EK_UI_SCRIPT", sandbox->Host("walk.folder")}}, "is not a regular file"},
      {"a file over 1 MiB", "", {{"EK_UI_SCRIPT", sandbox->Host("walk.large")}}, "is larger than 1 MiB"},
      {"an unknown page",
       "page onstart\npage lisence\n",
       {},
       "walk: line 2: unknown page \"lisence\" (pages: onstart,"},
      {"a bad step limit",
       "page onstart\n",
       {{"EK_UI_SCRIPT_TIMEOUT", "30s"}},
       "walk: EK_UI_SCRIPT_TIMEOUT takes whole seconds, under a day, not \"30s\""},
      // No window can show: a display problem (6), with a walk or without.
      {"a bad window host",
       "page onstart\n",
       {{"EK_WINDOW_HOST", "headles"}},
       "unknown window host \"headles\": EK_WINDOW_HOST takes headless or x11",
       {},
       6},
      {"a bad window host, no walk",
       "",
       {{"EK_WINDOW_HOST", "bogus"}, {"EK_UI_SCRIPT", ""}},
       "unknown window host \"bogus\": EK_WINDOW_HOST takes headless or x11",
       {},
       6},
      {"a shot without a folder inside an installation",
       "page onstart\nshot start\n",
       {{"EK_UI_SHOTS", ""}},
       "walk: line 2: shot without EK_UI_SHOTS would write into the installation " + sandbox->Host("opt/Tool") +
           "; set EK_UI_SHOTS",
       sandbox->Host("opt/Tool/bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run = Scripted(c.script);
    for (const auto& [name, value] : c.environment) run.environment[name] = value;
    if (!c.directory.empty()) run.directory = c.directory;
    const EkTest::ProgramResult r = RunProgram(program, run);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The shots folder is made when it is missing.
TEST_F(EksetupProgramTest, TheShotsFolderIsMade) {
  const std::string program = Place("dist/setup.exe");
  WriteHost(sandbox->Host("dist/empty.bin"), "");
  ProgramRun run = Scripted("shot hash box\nanswer ok\n", {"md5", "empty.bin"});
  run.environment["EK_UI_SHOTS"] = sandbox->Host("new/shots");
  const EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host("new/shots/hash.png")));
}

}  // namespace
