// "setup.exe update" against the update servers of docs/update-server.md on
// 127.0.0.1: the reference server and nginx with the docs' rule, each asked
// in both forms (the installation's updateaddress, and the maker's server
// "host:port" asked with the product's id); a genuinely signed update of
// another product, and addresses whose port would wrap, refused with the
// cause and nothing changed.
#include "tests/setup/harness/setup_harness.h"

#include "installer/engine/ek_signature.h"
#include "tests/installer/docs_nginx_rule.h"
#include "tests/streams/net_test_process.h"
#include "tests/streams/net_test_server.h"
#include "tools/packer/ek_signing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EkTest::ProgramRun;
using EkTest::ReadHost;
using EkTest::RunProgram;
using EkTest::WriteHost;

// The first folder, "inst", is what Tree lists below, so the keys, the build output and nginx's
// files in the same sandbox stay out of the before and after comparison.
const std::string kMain = "inst/Sample Synth";
// The update's time lies after the installation's 2026-12-01 and equals the one in Publish's
// definition; it is also the time setup.state must carry once the update is in.
const char kIndex[] =
    "<updates><update name=\"Update one\" filename=\"u1.exe\" time=\"2026-12-05 08:00:00\" size=\"1000\"/></updates>";
// The last step names part of the message of the box it answers, so its word has to keep the
// spelling the program shows.
const char kInstallWalk[] = "window updateinstaller\nclick Process\nanswer ok successfuly\n";

class UpdateServersProgramTest : public ::testing::Test {
 protected:
  // Every test gets its own sandbox, program copy and key pair, so no installation or signature
  // carries over from one test to the next.
  void SetUp() override {
    sandbox.emplace();
    fs::create_directories(fs::path(sandbox->Host(kMain)));
    program = sandbox->Host(kMain + "/setup.exe");
    // The program under test runs as a copy inside the installation, next to the setup.state that
    // Install writes, as an installed setup.exe would.
    fs::copy_file(EkTest::EksetupPath(), program, fs::copy_options::overwrite_existing);
    fs::create_directories(sandbox->Host("keys"));
    EkSigning::MakeKeyPair(sandbox->Host("keys/key.pub"), sandbox->Host("keys/key.sec"));
    // Only the secret key is kept: Publish signs with it and Update derives the public half from
    // it, so both ends match.
    key = EkSigning::ReadSecretKey(sandbox->Host("keys/key.sec"));
  }

  // The site's folder for an updateaddress path, or for the product's id:
  // outside the sandbox, where nginx's workers may read.
  std::string Site(const std::string& folder) const { return site.Path() + "/" + folder; }

  // Update one (a.txt), signed with the maker's key, from a definition whose
  // root element opens with root, into both folders of the site.
  void Publish(const std::string& root) {
    // The caller's root must be one opening install tag, since the closing tag is added here. Its
    // name attributes are what the refusal test varies.
    const std::string library =
        sandbox->BuildLibrary(root +
                                  "<updateinformation name=\"Update one\" time=\"2026-12-05 08:00:00\"/>"
                                  "<files destination=\"{programfiles}/Sample Synth\"><file name=\"a.txt\" "
                                  "op=\"update\"/></files></install>",
                              {{"a.txt", "update one"}}, "build/u1.lib");
    // The trailer is computed over the library's bytes alone and appended after them, so the
    // library has to be complete before it is signed.
    const std::string bytes = ReadHost(library);
    // The first folder answers the path in an updateaddress; the second ends in S1, the id that
    // Install gives the product, and answers the maker's server form.
    for (const char* folder : {"samplesynth", "downloadupdate/S1"}) {
      WriteHost(Site(folder) + "/u1.dat", bytes + EkSigning::Trailer(bytes, key));
      WriteHost(Site(folder) + "/index.xml", kIndex);
    }
  }

  // The installation of 2026-12-01 with a.txt, its root with attributes.
  std::string Install(const std::string& attributes) {
    // Puts a.txt and setup.state back to the older installation, so that a loop can call it before
    // each case whatever the last one changed. It returns the state's text for a later comparison.
    WriteHost(sandbox->Host(kMain + "/files/a.txt"), "installed");
    const std::string state =
        "<install name=\"Sample Synth\" id=\"S1\" adminrights=\"0\" time=\"2026-12-01 10:00:00\" " + attributes +
        " mainpath=\"" + sandbox->Logical(kMain).Utf8() + "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" +
        sandbox->Logical(kMain + "/files").Utf8() + "\"><file name=\"a.txt\" op=\"create\"/></files></install>";
    WriteHost(sandbox->Host(kMain + "/setup.state"), state);
    return state;
  }

  // "setup.exe update" in the installation, walked, with the maker's
  // server given.
  EkTest::ProgramResult Update(const std::string& walk, const std::string& makersServer) {
    // The server and the public key reach the program through its environment: the key is the
    // fixture's own, so what Publish signs is accepted as the maker's.
    ProgramRun run = EkTest::ScriptedRun(*sandbox, walk, {"update"});
    run.directory = sandbox->Host(kMain);
    run.environment["EK_UPDATE_PUBLIC_KEY"] = EkSignature::KeyText(EkSigning::PublicKeyOf(key)).Utf8();
    run.environment["EK_UPDATE_SERVER"] = makersServer;
    return RunProgram(program, run);
  }

  // Optional so that SetUp decides when the sandbox is made; the helpers dereference it and need
  // SetUp to have run.
  std::optional<EkTest::SetupSandbox> sandbox;
  ektest::TempDir site;
  std::string program;
  EkSigning::SecretKey key;
};

// Two servers times two forms make four updates, each from a freshly reset installation to the
// same published file.
TEST_F(UpdateServersProgramTest, TheReferenceServerAndTheDocsNginxRuleServeBothForms) {
  if (ektest::NginxPath().empty()) GTEST_SKIP() << "no nginx";
  Publish("<install name=\"Sample Synth\">");
  EkTest::ScriptServer reference(std::string(EK_SOURCE_DIR) + "/scripts/update_server.py", Site(""));
  ASSERT_NE(reference.Port(), 0) << ReadHost(Site("server.log"));
  ASSERT_FALSE(site.Path().empty());
  ektest::ServerProcess nginx;
  // The rule's text contains the port, so the listener picks one before nginx runs and is then
  // handed to StartNginxWith along with the rule.
  ektest::LoopbackListener listener;
  const uint16_t nginxPort = listener.Port();
  const std::string rule = ektest::DocsNginxRule(Site(""), nginxPort);
  ASSERT_FALSE(rule.empty());
  ASSERT_TRUE(ektest::StartNginxWith(nginx, sandbox->Host("nginx"), rule, listener))
      << ReadHost(sandbox->Host("nginx/error.log"));

  for (const auto& [server, port] : {std::pair{"reference", reference.Port()}, std::pair{"nginx", nginxPort}}) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // Each form leaves only one way to succeed: the first gives a maker's server where neither
    // server of this test listens, the second gives no updateaddress.
    struct Case {
      const char* form;
      std::string attributes;
      std::string makersServer;
    } cases[] = {
        {"updateaddress", "updateaddress=\"" + host + "/samplesynth\"", "127.0.0.1:9"},
        {"the maker's server with a port", "", host},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ", " + c.form);
      // Without this reset the second case would start from an installation that already holds
      // "update one" and the new time, and would prove nothing.
      Install(c.attributes);
      const EkTest::ProgramResult r = Update(kInstallWalk, c.makersServer);
      EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
      EXPECT_EQ(ReadHost(sandbox->Host(kMain + "/files/a.txt")), "update one");
      EXPECT_NE(ReadHost(sandbox->Host(kMain + "/setup.state")).find("time=\"2026-12-05 08:00:00\""),
                std::string::npos);
    }
  }
}

// What the installation holds, by path below the sandbox's "inst".
std::map<std::string, std::string> Tree(const EkTest::SetupSandbox& sandbox) {
  // Folders are entries too, so a comparison also shows an empty folder added or removed. The keys
  // are full host paths, which makes two trees comparable only within one sandbox.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(sandbox.Host("inst")))
    out[e.path().string()] = e.is_regular_file() ? ReadHost(e.path().string()) : "<dir>";
  return out;
}

// The server starts on a site without updates and each case publishes its own afterwards; the
// cause quoting the other product's name shows that the new file was fetched and read.
TEST_F(UpdateServersProgramTest, AnotherProductsSignedUpdateIsRefused) {
  EkTest::ScriptServer reference(std::string(EK_SOURCE_DIR) + "/scripts/update_server.py", Site(""));
  ASSERT_NE(reference.Port(), 0);
  const std::string address = "updateaddress=\"127.0.0.1:" + std::to_string(reference.Port()) + "/samplesynth\"";
  // Both files carry a valid signature of the accepted key, so only the root's name can refuse
  // them. In the second case the name matches, but installationname differs and is the one the
  // cause quotes.
  struct Case {
    const char* what;
    std::string root;
    std::string cause;
  } cases[] = {
      {"another product's name", "<install name=\"Some Other Product\">",
       "The signed file is for \"Some Other Product\", not for \"Sample Synth\"."},
      {"another product's installationname", "<install name=\"Sample Synth\" installationname=\"Sample Synth 2\">",
       "The signed file is for \"Sample Synth 2\", not for \"Sample Synth\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish(c.root);
    const std::string state = Install(address);
    // Taken after Install and before the run, so that any file the refused update left in the
    // installation would show.
    const auto before = Tree(*sandbox);
    const EkTest::ProgramResult r = Update("window updateinstaller\nclick Process\nanswer ok \"not for\"\n", "");
    EXPECT_EQ(r.exitCode, 1) << "failed" << r.err << r.out;
    EXPECT_NE(r.out.find("The update has not been downloaded correctly. Please try again."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.cause), std::string::npos) << r.out;
    EXPECT_EQ(Tree(*sandbox), before);
    EXPECT_EQ(ReadHost(sandbox->Host(kMain + "/setup.state")), state);
  }
}

// A port over 65535 would wrap to port - 65536, here a server's that would
// answer: the address is refused with its cause and the server never asked.
TEST_F(UpdateServersProgramTest, APortOver65535IsRefusedNotWrapped) {
  Publish("<install name=\"Sample Synth\">");
  EkTest::ScriptServer reference(std::string(EK_SOURCE_DIR) + "/scripts/update_server.py", Site(""));
  ASSERT_NE(reference.Port(), 0);
  // With the reference server on port 40000 this gives 105536, whose low 16 bits are 40000 again:
  // a wrapped port would reach a server that has the update.
  const std::string wrapped = "127.0.0.1:" + std::to_string(reference.Port() + 65536);
  // The refused text is the address as the message quotes it, with the path for an updateaddress
  // and without one for the maker's server.
  struct Case {
    const char* what;
    std::string attributes;
    std::string makersServer;
    std::string refused;
  } cases[] = {
      {"updateaddress", "updateaddress=\"" + wrapped + "/samplesynth\"", "", wrapped + "/samplesynth"},
      {"the maker's server", "", wrapped, wrapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string state = Install(c.attributes);
    // No window step comes first: the walk only answers the box that reports the refusal.
    const EkTest::ProgramResult r = Update("answer ok \"not a number\"\n", c.makersServer);
    EXPECT_EQ(r.exitCode, 1) << "failed" << r.err << r.out;
    EXPECT_NE(r.out.find("Sorry. This software does not support automatic updates."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The port of \"" + c.refused + "\" is not a number from 1 to 65535."), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadHost(sandbox->Host(kMain + "/setup.state")), state);
  }

  // The uninstaller's note: not sent, stderr says why; the removal goes on.
  Install("");
  // Its real port is the one the note's address would wrap to, so a request sent there would be
  // recorded and fail the check below.
  ektest::RecordingServer notes({"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"});
  sandbox->AddUninstallEntry("Sample Synth", {{"UninstallString", sandbox->Logical(kMain + "/setup.exe").Utf8()}});
  // Run without "update", the same setup.exe opens the uninstaller; the option clicked gives the
  // feedback.
  ProgramRun run =
      EkTest::ScriptedRun(*sandbox, "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n", {});
  run.directory = sandbox->Host(kMain);
  const std::string note = "127.0.0.1:" + std::to_string(notes.Port() + 65536);
  run.environment["EK_NOTE_SERVER"] = note;
  const EkTest::ProgramResult r = RunProgram(program, run);
  // A note that cannot be sent does not fail the uninstallation: the exit code stays 0, a.txt is
  // gone, and only stderr tells of it.
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.err.find("The feedback note is not sent: The port of \"http://" + note +
                       "/submitnoteprog.php\" is not a number from 1 to 65535."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(notes.Requests().empty());
  EXPECT_FALSE(fs::exists(sandbox->Host(kMain + "/files/a.txt")));
}

}  // namespace
