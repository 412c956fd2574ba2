// The update installer window and the product runners in process, on the
// program's own module and skin: the two forms, the list rows and the
// summary, processing against the update server of tests/installer on
// 127.0.0.1 with packages signed by a key made for the test, and the
// runners' failures.
#include "automation/ek_walk_script.h"
#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_signature.h"
#include "setup/ek_product_runners.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_uninstall_window.h"
#include "setup/ek_update_installer_window.h"
#include "setup/ek_update_search_window.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/setup/harness/setup_harness.h"
#include "tests/setup/setup_window_fixture.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_windows_host.h"
#include "tools/packer/ek_packer.h"
#include "tools/packer/ek_signing.h"
#include "streams/ek_file_stream.h"
#include "tests/streams/net_test_server.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_scroll_bar.h"
#include "window/ek_windows.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "raster/ek_window_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using EkTest::BoxAnswers;
using EkTest::DialogResponder;
using EkTest::ReadHost;
using EkTest::WriteHost;

// A package of a.txt and b.txt whose signed information is the index item
// (an "update" element) that offers it.
std::string PackageDefinition(std::string item) {
  // The item must start with "<update": the seven characters replaced here are exactly that tag
  // opening, and the attributes behind it stay as they are. So <update name="Pack A" .../> becomes
  // <updateinformation name="Pack A" .../>.
  item.replace(0, 7, "<updateinformation");
  // An item with text has a closing tag, nine characters long, that must change with the opening
  // one or the XML would not parse. A self-closing item has none: rfind gives npos and nothing
  // more is replaced.
  if (const size_t end = item.rfind("</update>"); end != std::string::npos)
    item.replace(end, 9, "</updateinformation>");
  // The renamed item goes inside the package's own definition, so the information that gets signed
  // has the same attributes and text as the index item. Both files land under one destination,
  // a.txt with the op "update" and b.txt with "create".
  return "<install name=\"Sample Synth\">" + item +
         R"(<files destination="{programfiles}/Sample Synth"><file name="a.txt" op="update"/><file name="b.txt" op="create"/>)"
         R"(</files></install>)";
}

// The index's items: two updates newer than the installation and two packages.
const char kFourItems[] =
    R"(<update name="Update one" filename="u1.exe" time="2026-12-05 08:00:00" size="1000">Fixes
the filter</update>)"
    R"(<update name="Update two" filename="u2.exe" time="2026-12-06 08:00:00" size="2000"/>)"
    R"(<update name="Pack A" filename="pa.zip" time="2026-10-01 00:00:00" package="1" size="500">Sounds</update>)"
    R"(<update name="Pack B" filename="pb.zip" time="2026-10-02 00:00:00" package="1" size="700"/>)";

// The plain text of a label's content as UTF-8. A label without content gives an empty string, so
// a comparison fails cleanly and nothing is dereferenced.
std::string Words(EkControlContent* label) {
  EkContentHandle shown = label->GetContent();
  if (shown.IsEmpty()) return {};
  return shown->text.Utf8();
}

// The fixture for the update window. A test that needs the network calls StartServer first and
// then Publish for each package, because Publish reads the index that StartServer wrote and signs
// with the key it made. A test that needs only the window's lists writes a state and feeds items
// through ReadIndex, with no server at all.
class UpdateWindowTest : public EkTest::SetupWindowTest {
 protected:
  // The public key sits in the process's environment and would reach the tests that follow, so it
  // is cleared here. The server works from a folder of the sandbox and is ended before the base
  // class's own teardown.
  void TearDown() override {
    unsetenv("EK_UPDATE_PUBLIC_KEY");
    server.reset();
    SetupWindowTest::TearDown();
  }

  // The update server with a key whose public half the engine takes from
  // the environment; the state points at it.
  void StartServer(const std::string& items) {
    // emplace ends a server left from an earlier call before it starts the new one, so a loop may
    // call StartServer again. A failed assertion in this helper leaves the helper only; the
    // calling test goes on.
    server.emplace("update_server.py", sandbox->Host("server"));
    ASSERT_NE(server->Port(), 0);
    std::filesystem::create_directories(sandbox->Host("keys"));
    EkSigning::MakeKeyPair(sandbox->Host("keys/key.pub"), sandbox->Host("keys/key.sec"));
    // The secret key stays in the member for Publish. Its public half goes into the environment
    // next, so what Publish signs and what the engine checks belong to the same pair. Each call
    // makes a new pair, so packages signed before it no longer match.
    key = EkSigning::ReadSecretKey(sandbox->Host("keys/key.sec"));
    setenv("EK_UPDATE_PUBLIC_KEY", EkSignature::KeyText(EkSigning::PublicKeyOf(key)).Utf8().c_str(), 1);
    WriteHost(sandbox->Host("server/upd/index.xml"), "<updates>" + items + "</updates>");
    // The port is known only once the server runs, so the state is written last. This replaces the
    // whole state: a test that needs further attributes has to write it again after StartServer.
    WriteState(" updateaddress=\"127.0.0.1:" + std::to_string(server->Port()) + "/upd\"");
  }

  // A signed package on the server as <name>.dat, signed as the served
  // index offers it.
  void Publish(const std::string& name, const std::map<std::string, std::string>& files) {
    // The item is cut out of the served index and not passed in a second time, so the signed
    // information cannot drift from the offer.
    const std::string index = ReadHost(sandbox->Host("server/upd/index.xml"));
    // The dot after the name ends the match: "pa" finds filename="pa.zip" but would not find a
    // file called "pack.zip". An item without a file extension would not be found.
    const size_t at = index.find("filename=\"" + name + ".");
    ASSERT_NE(at, std::string::npos) << index;
    // Searches backwards from the file name to the start of its own element. The space after
    // "<update" keeps the root tag "<updates>" from matching.
    const size_t start = index.rfind("<update ", at);
    const size_t close = index.find('>', at);
    // Finds the end of the element, one past its last character. With "/>" the character before
    // '>' is a slash and the end is close + 1; otherwise the item runs to its closing tag, whose
    // nine characters are added. The first '>' after the file name is taken for the tag's end, so
    // attribute values behind it must not contain one.
    const size_t end = index[close - 1] == '/' ? close + 1 : index.find("</update>", close) + 9;
    const std::string library =
        sandbox->BuildLibrary(PackageDefinition(index.substr(start, end - start)), files, "build/" + name + ".lib");
    const std::string bytes = ReadHost(library);
    // The trailer is computed over the library's bytes and appended behind them. Changing the
    // library after this point would leave a signature that no longer fits.
    WriteHost(sandbox->Host("server/upd/" + name + ".dat"), bytes + EkSigning::Trailer(bytes, key));
  }

  // The index read as the search reads the server's reply.
  static void ReadIndex(EkUpdateInstallerWindow& window, const std::string& items) {
    // Does the work of a search without the network: the items are wrapped in the root element,
    // parsed by the installer, and ListsChanged then brings the window's lists, count and button
    // up to date. A second call replaces the earlier result, as the summary test relies on.
    const std::string xml = "<updates>" + items + "</updates>";
    EkMemoryStream reply;
    reply.Write(xml.data(), static_cast<int32_t>(xml.size()));
    // Writing leaves the position at the end, so without the seek the parser would find nothing to
    // read.
    reply.Seek(0, EkSeekBegin);
    window.installer.ReadIndex(reply);
    window.ListsChanged();
  }

  // Optional, so that tests without a network start no process, and so that a loop can end one
  // server before its next case.
  std::optional<EkTest::ScriptServer> server;
  // Filled by StartServer and used by Publish; all zero until then.
  EkSigning::SecretKey key{};
};

// A search window cannot be made without a readable state that has a main path. The cause is added
// to the sentence only when the file could not be read; a state that parses but lacks the path
// gives the sentence alone.
TEST_F(UpdateWindowTest, ConstructionNeedsAStateWithAMainPath) {
  const std::string sentence = "Software definition file has not been found. Please reinstall the application.";
  const std::string state = EkFileSystem::MessagePath(sandbox->Logical(main + "/setup.state")).Utf8();
  struct Case {
    const char* name;
    bool write;
    bool mainPath;
    std::string message;
  } cases[] = {
      {"no state", false, true, sentence + "\n\nCannot read \"" + state + "\": No such file or directory."},
      {"no mainpath", true, false, sentence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a state, so the one written by the previous case cannot satisfy the
    // constructor.
    std::filesystem::remove(sandbox->Host(main + "/setup.state"));
    if (c.write) WriteState("", c.mainPath);
    try {
      EkUpdateInstallerWindow window(nullptr, MainFolder());
      // Reached only if the constructor returned, which is the failure this test looks for.
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), c.message);
    }
  }
}

// A window given an information item takes the package form: there is nothing to search for, so
// its button says "Install" and is enabled from the start. With null instead, as in the summary
// test, it says "Download and install" and stays off until something is found.
TEST_F(UpdateWindowTest, PackageFormDescribesThePackage) {
  WriteState("");
  struct Case {
    const char* attribute;
    const char* introduction;
  } cases[] = {
      {" package=\"1\"", "You are going to install a package with following information:"},
      {" package=\"0\"", "You are going to install an update with following information:"},
      {"", "You are going to install an update with following information:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    EkXmlItem information;
    const std::string xml =
        std::string("<updateinformation name=\"Bundle\"") + c.attribute + ">More presets</updateinformation>";
    EkMemoryStream in;
    in.Write(xml.data(), static_cast<int32_t>(xml.size()));
    in.Seek(0, EkSeekBegin);
    information.Parse(in);
    EkUpdateInstallerWindow window(&information, MainFolder());
    EXPECT_EQ(Words(window.processButton), "Install");
    EXPECT_TRUE(window.processButton->IsEnabled());
    // The information is the settings panel's first child, and its content has to have been laid
    // out as markup. A change in the order of the panel's children breaks this lookup.
    auto* info = dynamic_cast<EkControlContent*>(window.settingsPanel->children[0]);
    ASSERT_NE(info, nullptr);
    EkContentHandle shown = info->GetContent();
    ASSERT_NE(shown->stml, nullptr);
    window.DestroyWindowTree();
  }
}

// Updates count without being chosen, packages only when ticked. The test follows the count
// through a search result, a tick, a relayout, an untick and a result with nothing new, and checks
// that the button goes with it.
TEST_F(UpdateWindowTest, SummaryCountsUpdatesAndTickedPackages) {
  WriteState("");
  EkUpdateInstallerWindow window(nullptr, MainFolder());
  EXPECT_EQ(Words(window.processButton), "Download and install");
  EXPECT_FALSE(window.processButton->IsEnabled()) << "nothing found yet";
  ReadIndex(window, kFourItems);
  // Four items were read, but both packages are still unticked, so only the two updates count.
  EXPECT_EQ(window.itemsToProcess, 2);
  EXPECT_TRUE(window.processButton->IsEnabled());
  EXPECT_EQ(window.updatesList->GetItemCount(), 2);
  EXPECT_EQ(window.packagesList->GetItemCount(), 2);
  // The static formatter is given the same state in numbers: two updates of 1000 and 2000 bytes
  // make 3000, none of two packages is ticked, so the total to download is 3000 + 0.
  EXPECT_EQ(EkUpdateInstallerWindow::FormatSummary(2, 3000, 0, 2, 0).Utf8(),
            "<tr><td><p>Number of updates: 2<p>Size: 3000 B</td><td><p>Number of packages: 0 of 2<p>Size: 0 B</td>"
            "<td valign=center><p><b>To download: <cred>3000 B</cred></b>");

  // Ticking through the list's own event, then unticking.
  window.ShowWindowTree();
  // The count is checked after the messages have been pumped, once the list's event has reached
  // the window. Two updates and one ticked package make 3, and the same call further down unticks
  // the row and brings it back to 2.
  window.packagesList->ToggleItemCheck(0, true);
  window.PumpMessages();
  EXPECT_EQ(window.itemsToProcess, 3);
  // Masked, because a row's flags may hold other bits than the tick. The untouched second row is
  // compared whole and must have none.
  EXPECT_EQ(window.PackageRowFlags(0) & EkUpdateWindowUi::kRowTicked, EkUpdateWindowUi::kRowTicked);
  EXPECT_EQ(window.PackageRowFlags(1), 0);
  // A relayout keeps the tick.
  window.packagesList->Refresh();
  EXPECT_EQ(window.PackageRowFlags(0) & EkUpdateWindowUi::kRowTicked, EkUpdateWindowUi::kRowTicked);
  window.packagesList->ToggleItemCheck(0, true);
  window.PumpMessages();
  EXPECT_EQ(window.itemsToProcess, 2);

  // Two rows fit: neither list shows a scroll bar.
  EXPECT_FALSE(window.updatesList->scrollBar->IsShowing());
  EXPECT_FALSE(window.packagesList->scrollBar->IsShowing());

  // Nothing to install: "Process" is off.
  ReadIndex(window, R"(<update name="Old" filename="o.exe" time="2026-01-01 00:00:00" size="1"/>)");
  // The single item is older than the installation, so it is not offered and nothing from the
  // previous result may remain in the count.
  EXPECT_EQ(window.itemsToProcess, 0);
  EXPECT_FALSE(window.processButton->IsEnabled());
  window.DestroyWindowTree();
}

// A row is built from the item's size, time, name and text. In the first case 20480 bytes are 20 x
// 1024 and show as "20 kB". The other two each leave out one attribute, and the exception must
// name the one that is missing.
TEST_F(UpdateWindowTest, RowsShowSizeTimeNameAndOneLineOfText) {
  struct Case {
    const char* item;
    const char* row;  // null: the search fails with this attribute's message
    const char* missing;
  } cases[] = {
      {R"(<update name="Pack" time="2026-10-01 08:30:00" size="20480"/>)",
       "<tr><td valign=center width=140><center>20 kB<center><i>1.10.2026 8:30:00</i></td><td><justify><b>Pack</b>"
       "</justify>Two lines, one row</td></tr>",
       nullptr},
      {R"(<update time="2026-10-01 08:30:00" size="1"/>)", nullptr, "name"},
      {R"(<update name="Pack" time="2026-10-01 08:30:00"/>)", nullptr, "size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EkXmlItem item;
    EkMemoryStream in;
    in.Write(c.item, static_cast<int32_t>(std::strlen(c.item)));
    in.Seek(0, EkSeekBegin);
    item.Parse(in);
    // The items above have no text of their own. The line break and the space after it have to
    // come out as a single space, which keeps the row's text on one line.
    item.SetText("Two lines,\n one row");
    if (c.row != nullptr) {
      EXPECT_EQ(EkUpdateInstallerWindow::FormatRow(item).Utf8(), c.row);
    } else {
      try {
        EkUpdateInstallerWindow::FormatRow(item);
        ADD_FAILURE() << "no exception";
      } catch (const EkException& e) {
        EXPECT_EQ(e.Message().Utf8(), "Could not find required attribute (" + std::string(c.missing) + ").");
      }
    }
  }
}

// The whole path at once: the search reads the index, the window shows, the first package is
// ticked, Process is pressed, and the files and the state are then checked. ShowUpdateSearch is
// modal, so the responder and the box answers must be in place before it is called.
TEST_F(UpdateWindowTest, SearchInstallsTheUpdateAndTheTickedPackage) {
  StartServer(R"(<update name="Update one" filename="u1.exe" time="2026-12-05 08:00:00" size="1000"/>)"
              R"(<update name="Pack A" filename="pa.zip" time="2026-10-01 00:00:00" package="1" size="500" )"
              R"(showinfo="Pack A is in"/>)"
              R"(<update name="Pack B" filename="pb.zip" time="2026-10-02 00:00:00" package="1" size="700"/>)");
  Publish("u1", {{"a.txt", "update a"}, {"b.txt", "update b"}});
  Publish("pa", {{"a.txt", "pack a"}, {"b.txt", "pack b"}});
  // The second package is on the server and installable but never ticked. Its absence from the
  // state therefore shows that the tick decides, not a failed download.
  Publish("pb", {{"a.txt", "pack B"}, {"b.txt", "pack B"}});
  DialogResponder responder;
  DialogResponder::Answer process = DialogResponder::Answer::ClickOn("Process");
  // Runs when the window shows and before the button is pressed, so the package is already ticked
  // when processing starts.
  process.first = [](EkControl* window) {
    static_cast<EkUpdateInstallerWindow*>(window)->packagesList->ToggleItemCheck(0, true);
  };
  responder.ExpectId("updateinstaller", process);
  BoxAnswers boxes({{EkModalValue::Ok, {}}, {EkModalValue::Ok, {}}});
  ShowUpdateSearch(MainFolder());
  EXPECT_EQ(boxes.Left(), 0u);
  EXPECT_EQ(boxes.Seen(), (std::vector<std::string>{"Pack A is in", "Updates has been successfuly installed."}));
  // The update writes "update a" into the same file. Finding the package's text shows that the
  // package was installed after the update.
  EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "pack a");
  const std::string state = ReadHost(sandbox->Host(main + "/setup.state"));
  // The installation takes over the time of the update, while a package is recorded by its name.
  EXPECT_NE(state.find("time=\"2026-12-05 08:00:00\""), std::string::npos) << state;
  EXPECT_NE(state.find("name=\"Pack A\""), std::string::npos) << state;
  EXPECT_EQ(state.find("Pack B"), std::string::npos) << state;
}

// A request to stop does not interrupt the item being installed. With both packages ticked, the
// first is finished, the second is never started, and the last box reports 1 of 2.
TEST_F(UpdateWindowTest, AStopLetsTheCurrentItemFinishAndSaysSo) {
  StartServer(R"(<update name="Pack A" filename="pa.zip" time="2026-10-01 00:00:00" package="1" size="500" )"
              R"(showinfo="Pack A is in"/>)"
              R"(<update name="Pack B" filename="pb.zip" time="2026-10-02 00:00:00" package="1" size="700"/>)");
  Publish("pa", {{"a.txt", "pack a"}, {"b.txt", "pack b"}});
  Publish("pb", {{"a.txt", "pack B"}, {"b.txt", "pack B"}});
  DialogResponder responder;
  DialogResponder::Answer process = DialogResponder::Answer::ClickOn("Process");
  EkUpdateInstallerWindow* shown = nullptr;
  process.first = [&](EkControl* window) {
    // The window is created inside ShowUpdateSearch, so this is where the test gets hold of it for
    // the box's action further down.
    shown = static_cast<EkUpdateInstallerWindow*>(window);
    shown->packagesList->ToggleItemCheck(0, true);
    shown->packagesList->ToggleItemCheck(1, true);
  };
  responder.ExpectId("updateinstaller", process);
  // While the first package's box is up the user asks to stop.
  BoxAnswers boxes({{EkModalValue::Ok, [&] { shown->ConfirmExit(); }},
                    {EkModalValue::Yes, {}},
                    {EkModalValue::Ok, {}},
                    {EkModalValue::Ok, {}}});
  // The boxes nest. The first package's notice is up when its action calls ConfirmExit, which
  // brings the question (Yes) and then the notice about terminating (Ok). Then the first notice is
  // answered, and the report that processing has stopped takes the fourth answer.
  ShowUpdateSearch(MainFolder());
  EXPECT_EQ(boxes.Left(), 0u);
  EXPECT_EQ(boxes.Seen(),
            (std::vector<std::string>{"Pack A is in", "Are you sure you want to terminate the installation?",
                                      "Program will terminate as soon as current update is installed.",
                                      "Processing has been stopped. 1 of 2 items have been installed."}));
  // The second package would have left "pack B" here.
  EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "pack a");
}

// Without anything to offer, the search ends with a message and no update window. A failed
// connection reaches the caller as an exception, whereas an empty result and a missing address are
// each told in a box.
TEST_F(UpdateWindowTest, SearchEndsWithoutAWindowWhenThereIsNothingToDo) {
  struct Case {
    const char* name;
    bool server;
    const char* message;
    bool thrown;
  } cases[] = {
      // First: a window that closes itself as the last one shown leaves the
      // program's quit, which would end the next search's modal run.
      {"server down", false, "Could not connect to the update server.", true},
      {"nothing new", true, "No updates or packages are available at the moment.", false},
      {"no address", false, "Sorry. This software does not support automatic updates.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server) {
      StartServer(R"(<update name="Old" filename="o.exe" time="2026-01-01 00:00:00" size="1"/>)");
    } else if (c.thrown) {
      // A port nobody listens on.
      WriteState(" updateaddress=\"127.0.0.1:9/upd\"");
    } else {
      std::string xml = "<install name=\"Sample Synth\" mainpath=\"" + sandbox->Logical(main).Utf8() + "\"/>";
      WriteHost(sandbox->Host(main + "/setup.state"), xml);
    }
    // While the box is up: the update window was never shown, and the box
    // has no owner to be placed over.
    std::vector<std::string> underTheBox;
    // Run while the box is up, since afterwards every window is gone. It gathers findings as text,
    // so that the one comparison below names whatever was wrong.
    const auto look = [&] {
      EkWindows* windows = EkWindows::Instance();
      for (int32_t i = 0; i < windows->WindowCount(); ++i) {
        auto* window = dynamic_cast<EkControl*>(windows->WindowAt(i));
        if (dynamic_cast<EkUpdateInstallerWindow*>(window) != nullptr && window->IsWindowVisible())
          underTheBox.push_back("update window shown");
        if (dynamic_cast<EkMessageDialogWindow*>(window) != nullptr && window->ownerWindow != nullptr)
          underTheBox.push_back("box owned");
      }
    };
    BoxAnswers boxes(c.thrown ? std::vector<BoxAnswers::Step>{}
                              : std::vector<BoxAnswers::Step>{{EkModalValue::Ok, look}});
    std::string thrown;
    try {
      ShowUpdateSearch(MainFolder());
    } catch (const EkException& e) {
      thrown = e.Message().Utf8();
    }
    EXPECT_EQ(boxes.Left(), 0u);
    if (c.thrown) {
      // Compared as a prefix, because the cause may follow the sentence.
      EXPECT_EQ(thrown.rfind(c.message, 0), 0u) << thrown;
    } else {
      EXPECT_EQ(thrown, "");
      EXPECT_EQ(boxes.Seen(), std::vector<std::string>{c.message});
    }
    EXPECT_EQ(underTheBox, std::vector<std::string>{});
    // Holds for the thrown case too: the exception must not leave the update window or the search
    // window behind.
    EXPECT_EQ(EkWindows::Instance()->WindowCount(), 0);
    server.reset();
  }
}

// The window of the top-level matching name, for a trigger's action.
EkControl* WindowOf(ekos::Handle hwnd) {
  EkWindows* windows = EkWindows::Instance();
  for (int32_t i = 0; i < windows->WindowCount(); ++i) {
    // A window that is no EkControl casts to null and is passed over. When no handle matches the
    // result is null, which the caller has to check.
    auto* window = dynamic_cast<EkControl*>(windows->WindowAt(i));
    if (window != nullptr && windows->GetWindowSystem()->GetNativeHandle(window) == hwnd) return window;
  }
  return nullptr;
}

// The server is asked off the GUI thread: the search window is painted while
// the server says nothing, and Cancel, Escape or a close request end the
// search at once, cancelled, with no box and no update window. The socket's
// waits are allowed 30 s and the index a minute: a search that waited them
// out would end in the connection failure instead.
TEST_F(UpdateWindowTest, TheSearchWindowPaintsWhileTheServerWaitsAndEndsTheSearchOnCancel) {
  struct Case {
    const char* name;
    ekos::script::Action leave;
  } cases[] = {{"Cancel", ekos::script::Action::ClickControl},
               {"Escape", ekos::script::Action::Escape},
               {"close request", ekos::script::Action::Close}};
  cases[0].leave.control = "Cancel";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server takes the request and never answers, so the search can end here only through the
    // user's action.
    ektest::RecordingServer silent({ektest::RecordingServer::kSilent});
    WriteState(" updateaddress=\"127.0.0.1:" + std::to_string(silent.Port()) + "/upd\"");
    std::string words;
    EkBitmap image;
    ekos::script::Action look(ekos::script::Action::Run);
    look.run = [&](ekos::Handle hwnd) {
      auto* search = dynamic_cast<EkUpdateSearchWindow*>(WindowOf(hwnd));
      // An assertion in a lambda leaves the lambda only. The test goes on, and the words, still
      // empty, fail the comparison below.
      ASSERT_NE(search, nullptr);
      words = EkShownWords(search->line);
      // The picture is taken while the window exists; by the time it is compared, the search has
      // ended and the window is gone.
      EkWindows::Instance()->GetWindowSystem()->GrabWindowImage(search, image);
    };
    ekos::script::Match match;
    match.name = "updatesearch";
    // The trigger is armed before the modal call. Its actions run in order: the window is looked
    // at first and then left.
    ekos::script::AddTrigger(match, {look, c.leave});
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{});
    // Starts with a different value, so that kCancelled below must have been written by the
    // search.
    EkExitStatus outcome = EkExitStatus::kDone;
    EXPECT_FALSE(ShowUpdateSearch(MainFolder(), &outcome));
    EXPECT_EQ(outcome, EkExitStatus::kCancelled);
    EXPECT_EQ(words, "Searching for updates...");
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{});
    EXPECT_EQ(EkWindows::Instance()->WindowCount(), 0);
    // c refers to an element of the array, so comparing the pointers picks out the first case and
    // the image is checked once.
    if (c.name == cases[0].name && ekos::script::IsHeadless()) {
      EXPECT_TRUE(EkTest::MatchesGolden(image, "setup_update_searching"));
    }
  }
}

// A server that drips its index never lets a wait run out: the search ends
// at the index's deadline (made short here) with the connection failure, the
// search window shown meanwhile.
TEST_F(UpdateWindowTest, ADrippingServerEndsTheSearchAtTheIndexDeadline) {
  // The reply begins a valid index and then goes on with blanks without end. Each wait gets
  // something, so a limit on a single wait would not help; only the deadline for the whole index
  // ends it.
  ektest::RecordingServer drip({ektest::RecordingServer::Endless("HTTP/1.0 200 OK\r\n\r\n<updates>", " ", 20)});
  WriteState(" updateaddress=\"127.0.0.1:" + std::to_string(drip.Port()) + "/upd\"");
  EkUpdateInstallerWindow window(nullptr, MainFolder());
  // The window is made directly and RunSearch called on it, because the deadline must be shortened
  // between the two.
  window.installer.Settings().indexDeadlineMs = 300;
  bool shown = false;
  ekos::script::Action seen(ekos::script::Action::Run);
  seen.run = [&](ekos::Handle) { shown = true; };
  ekos::script::Match match;
  match.name = "updatesearch";
  ekos::script::AddTrigger(match, {seen});
  try {
    window.RunSearch();
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), window.installer.ConnectFailureMessage());
  }
  EXPECT_TRUE(shown);
  // Running into the deadline is a failed connection, not a cancelled search; the caller tells the
  // two apart by this flag.
  EXPECT_FALSE(window.searchCancelled);
  window.DestroyWindowTree();
}

// Leaving the search form by its button or by a close request leads to the same question, and
// after Yes both end the modal run with 1.
TEST_F(UpdateWindowTest, ExitAndCloseRequestsAskFirst) {
  WriteState("");
  const DialogResponder::Answer answers[] = {DialogResponder::Answer::ClickOn("Exit"),
                                             DialogResponder::Answer::Key(DialogResponder::Answer::Close)};
  for (const DialogResponder::Answer& leave : answers) {
    SCOPED_TRACE(leave.control);
    EkUpdateInstallerWindow window(nullptr, MainFolder());
    ReadIndex(window, kFourItems);
    DialogResponder responder;
    responder.ExpectId("updateinstaller", leave);
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Yes, {}}});
    EXPECT_EQ(window.ShowModal(kEkKeepOwner), 1);
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Are you sure you want to close the application?"});
    window.DestroyWindowTree();
  }
}

// The uninstaller's Update: a search that installs nothing brings the
// uninstall window back as it was, and Uninstall still works; one that
// installs something ends the uninstaller.
TEST_F(UpdateWindowTest, UninstallerUpdateThatInstallsNothingComesBack) {
  struct Case {
    const char* name;
    const char* items;  // null: no server listens
    const char* leave;  // the update window's answer, when it shows
    std::vector<std::string> boxes;
    bool installs;
  } cases[] = {
      {"server down", nullptr, nullptr, {"Could not connect to the update server."}, false},
      {"nothing new",
       R"(<update name="Old" filename="o.exe" time="2026-01-01 00:00:00" size="1"/>)",
       nullptr,
       {"No updates or packages are available at the moment."},
       false},
      {"left with Exit", kFourItems, "Exit", {"Are you sure you want to close the application?"}, false},
      {"installed",
       R"(<update name="Update one" filename="u1.exe" time="2026-12-05 08:00:00" size="1000"/>)",
       "Process",
       {"Updates has been successfuly installed."},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string address = "127.0.0.1:9/upd";  // a port nobody listens on
    if (c.items != nullptr) {
      StartServer(c.items);
      address = "127.0.0.1:" + std::to_string(server->Port()) + "/upd";
    }
    if (c.installs) Publish("u1", {{"a.txt", "update a"}, {"b.txt", "update b"}});
    // Written after StartServer, whose state has no "adminrights". The Uninstall that follows a
    // comeback needs that attribute, and without it the removal ends with an error message.
    WriteState(" adminrights=\"0\" updateaddress=\"" + address + "\"");
    WriteHost(sandbox->Host(main + "/files/a.txt"), "installed");
    // The feedback note's server, for the Uninstall that follows a comeback.
    std::optional<ektest::RecordingServer> notes;
    if (!c.installs) {
      notes.emplace(std::vector<std::string>{"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"});
      setenv("EK_NOTE_SERVER", ("127.0.0.1:" + std::to_string(notes->Port())).c_str(), 1);
    }

    EkUninstallWindow window(nullptr, MainFolder());
    DialogResponder responder;
    DialogResponder::Answer update = DialogResponder::Answer::ClickOn("Update");
    // Gives the window something to lose before the update starts: reasons 1 and 4 and a comment,
    // which the second showing must still hold.
    update.first = [&window](EkControl*) {
      window.reasonBoxes[1]->Toggle();
      window.reasonBoxes[4]->Toggle();
      window.commentsEdit->SetText(EkString("kept comment"));
    };
    responder.ExpectId("uninstaller", update);
    if (c.leave != nullptr) responder.ExpectId("updateinstaller", DialogResponder::Answer::ClickOn(c.leave));
    // Back again: what the window shows, then Uninstall.
    std::vector<int32_t> ticked;
    std::string comment;
    DialogResponder::Answer uninstall = DialogResponder::Answer::ClickOn("Uninstall");
    uninstall.first = [&](EkControl*) {
      // Read on the second showing and before the button is pressed, so it records what came back
      // and not what the removal leaves.
      for (int32_t i = 0; i < EkUninstallWindow::kReasonCount; ++i)
        if (window.reasonBoxes[i]->GetState() != 0) ticked.push_back(i);
      comment = window.commentsEdit->GetText().Utf8();
    };
    // Leaving with Exit brings a question, which needs Yes; the first box of the other cases is a
    // notice and takes Ok.
    const int32_t answer = c.leave != nullptr && std::string(c.leave) == "Exit" ? EkModalValue::Yes : EkModalValue::Ok;
    // The second answer for the uninstall window is registered only when the update's box is up.
    // By then the first showing has used its own answer, so "Uninstall" can only go to the
    // window's return.
    std::vector<BoxAnswers::Step> steps{{answer, [&] { responder.ExpectId("uninstaller", uninstall); }}};
    if (!c.installs) steps.push_back({EkModalValue::Ok, {}});
    BoxAnswers boxes(steps);

    EXPECT_EQ(window.ShowModal(nullptr), 1);
    window.DestroyWindowTree();
    EXPECT_EQ(boxes.Left(), 0u);
    const std::vector<std::string> seen = boxes.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].rfind(c.boxes[0], 0), 0u) << seen[0];
    if (c.installs) {
      EXPECT_EQ(seen.size(), 1u) << "the uninstaller ends after the update";
      EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "update a");
    } else {
      EXPECT_EQ(ticked, (std::vector<int32_t>{1, 4}));
      EXPECT_EQ(comment, "kept comment");
      // The first box was checked above by its beginning, so it is repeated here as seen. What
      // this adds is that exactly one more box followed, the one for the completed removal.
      EXPECT_EQ(seen, (std::vector<std::string>{seen[0], "Uninstallation has been completed."}));
      EXPECT_EQ(notes->Requests().size(), 1u) << "the note goes with Uninstall";
      EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/files/a.txt")));
    }
    // The next case may not set this variable, and this class's TearDown clears only the key.
    unsetenv("EK_NOTE_SERVER");
    server.reset();
  }
}

TEST_F(UpdateWindowTest, GoldenForms) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  WriteState("");
  {
    EkUpdateInstallerWindow window(nullptr, MainFolder());
    ReadIndex(window, kFourItems);
    window.packagesList->SetItemCheck(0, 1, false);
    // The tick above is set with false as its last argument and no messages are pumped, so the
    // summary is brought up to date by hand before the image is taken.
    window.UpdateSummary();
    EXPECT_TRUE(EkTest::MatchesGolden(EkTest::ShownImage(window), "setup_update_search"));
    window.DestroyWindowTree();
  }
  EkXmlItem information(nullptr, "updateinformation", "Forty new presets for the filter section.");
  information.SetAttribute("name", "Preset bundle");
  information.SetAttribute("package", "1");
  EkUpdateInstallerWindow window(&information, MainFolder());
  EXPECT_TRUE(EkTest::MatchesGolden(EkTest::ShownImage(window), "setup_update_package"));
  window.DestroyWindowTree();
}

// ---- The update package and the search after the wizard

class ProductRunnersTest : public UpdateWindowTest {
 protected:
  // The program's module holds an update package for "Sample Synth" read
  // from a library file; the program file is a stand-in image.
  void OpenPackage(const std::string& rootAttributes) {
    // The order matters throughout: the sources exist before the library is built from them, and
    // the library is complete before the application opens it. An earlier package must be closed
    // before this is called again.
    WriteHost(sandbox->Host("dist/setup.exe"), "new uninstaller image");
    const std::string definition = "<install " + rootAttributes +
                                   "><updateinformation name=\"Bundle\" time=\"2026-10-01 00:00:00\" "
                                   "package=\"1\">More sounds</updateinformation>"
                                   "<files destination=\"{programfiles}/Sample Synth\"><file name=\"a.txt\" "
                                   "op=\"update\"/><file name=\"b.txt\" op=\"create\"/>"
                                   "</files></install>";
    EkXmlItem root;
    EkMemoryStream in;
    in.Write(definition.data(), static_cast<int32_t>(definition.size()));
    in.Seek(0, EkSeekBegin);
    root.Parse(in);
    WriteHost(sandbox->Host("build/src/a.txt"), "package a");
    WriteHost(sandbox->Host("build/src/b.txt"), "package b");
    EkPacker::BuildLibrary(root, sandbox->Logical("build/src"), sandbox->Logical("build/package.dat"), EkPacker::kZlib);
    packageFile.Open(sandbox->Logical("build/package.dat"), EkFileRead);
    // The application's library goes on reading from this stream after the helper has returned,
    // which is why the stream is a member of the fixture.
    app->librarySource = &packageFile;
    app->library.Open(&packageFile);
    // The program runs from the folder that holds the new image. Set on every call, because a
    // successful run moves the current directory to the installation.
    EkFileSystem::SetCurrentDirectory(sandbox->Logical("dist"));
  }
  void RegisterInstallation(const std::string& entry) {
    WriteState("");
    WriteHost(sandbox->Host(main + "/setup.exe"), "old uninstaller");
    // The entry leads to the installation: its name is what the package looks for, and its
    // uninstall command points into the folder with the state.
    sandbox->AddUninstallEntry(entry, {{"UninstallString", sandbox->Logical(main + "/setup.exe").Utf8()}});
  }

  EkStdFileStream packageFile;
};

// The package finds its installation through the uninstall entry, by "installationname" when the
// definition has one and otherwise by "name". In the second case the name is "Bundle for Sample
// Synth", yet the entry "Sample Synth" is found.
TEST_F(ProductRunnersTest, UpdatePackageInstallsIntoTheInstallationItsEntryNames) {
  struct Case {
    const char* root;
    const char* entry;
  } cases[] = {
      {"name=\"Sample Synth\"", "Sample Synth"},
      {"name=\"Bundle for Sample Synth\" installationname=\"Sample Synth\"", "Sample Synth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    RegisterInstallation(c.entry);
    OpenPackage(c.root);
    DialogResponder responder;
    EkUpdateInstallerWindow* shown = nullptr;
    DialogResponder::Answer install = DialogResponder::Answer::ClickOn("Process");
    install.first = [&](EkControl* window) { shown = static_cast<EkUpdateInstallerWindow*>(window); };
    responder.ExpectId("updateinstaller", install);
    bool exitOff = false;
    bool closeRefused = false;
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, [&] {
                                                      // Checked while the final box is up: the Exit button
                                                      // is off and a close request is refused, so the
                                                      // window cannot go away under the box.
                                                      exitOff = !shown->exitButton->IsEnabled();
                                                      closeRefused = !shown->QueryClose();
                                                    }}});
    FindInstalledProduct(*app);
    EXPECT_EQ(boxes.Left(), 0u);
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Updates has been successfuly installed."});
    EXPECT_TRUE(exitOff);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/b.txt")), "package b");
    // The installation's uninstaller is replaced by the image of the running program, read from
    // the "dist" folder.
    EXPECT_EQ(ReadHost(sandbox->Host(main + "/setup.exe")), "new uninstaller image");
    EXPECT_EQ(EkFileSystem::CurrentDirectory(), sandbox->Logical(main));
    packageFile.Close();
  }
}

TEST_F(ProductRunnersTest, UpdatePackageWithoutAnInstallationWritesNothing) {
  // The registered entry has a name that the package does not ask for, so an installation exists
  // but is not the one sought.
  RegisterInstallation("Another Product");
  OpenPackage("name=\"Sample Synth\"");
  BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
  FindInstalledProduct(*app);
  EXPECT_EQ(boxes.Seen(), std::vector<std::string>{
                              "No installation has been found on this computer. You either didn't install the "
                              "software or a buggy antivirus/registry cleaner removed important components. Please "
                              "reinstall the software."});
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/files/b.txt")));
  EXPECT_EQ(ReadHost(sandbox->Host(main + "/setup.exe")), "old uninstaller");

  // A definition without "name" fails before anything.
  packageFile.Close();
  // "installationname" does not make up for the missing "name".
  OpenPackage("installationname=\"Sample Synth\"");
  try {
    FindInstalledProduct(*app);
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "<install> needs the attribute \"name\".");
  }
}

// The installation's folder is read by its absolute path: when it is gone,
// or its state cannot be read, the update package says so and leaves a
// "setup.state" in its own (the current) folder alone.
TEST_F(ProductRunnersTest, UpdatePackageNeverTakesTheCurrentFoldersState) {
  // The decoy is a complete state for the same product with "dist" as its main path. If the
  // package took it, the files would be installed there, which the checks at the end would show.
  const std::string decoy =
      "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-01-01 00:00:00\" mainpath=\"" +
      sandbox->Logical("dist").Utf8() + "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" +
      sandbox->Logical("dist/files").Utf8() + "\"><file name=\"a.txt\" op=\"create\"/></files></install>";
  const std::string state = EkFileSystem::MessagePath(sandbox->Logical(main + "/setup.state")).Utf8();
  const std::string sentence = "Software definition file has not been found. Please reinstall the application.\n\n";
  struct Case {
    const char* what;
    bool folderGone;  // else "setup.state" is a folder
    std::string message;
  } cases[] = {
      {"installation folder gone", true, sentence + "Cannot read \"" + state + "\": No such file or directory."},
      {"state unreadable", false, sentence + "Cannot read \"" + state + "\": Is a directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegisterInstallation("Sample Synth");
    // The file must go first, since a folder of the same name cannot be created while it exists.
    // Opening that folder as a file then gives the second case's cause.
    std::filesystem::remove(sandbox->Host(main + "/setup.state"));
    if (c.folderGone)
      std::filesystem::remove_all(sandbox->Host(main));
    else
      std::filesystem::create_directories(sandbox->Host(main + "/setup.state"));
    OpenPackage("name=\"Sample Synth\"");
    WriteHost(sandbox->Host("dist/setup.state"), decoy);
    try {
      FindInstalledProduct(*app);
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), c.message);
    }
    EXPECT_EQ(ReadHost(sandbox->Host("dist/setup.state")), decoy);
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host("dist/files")));
    EXPECT_EQ(ReadHost(sandbox->Host("dist/setup.exe")), "new uninstaller image");
    packageFile.Close();
    std::filesystem::remove_all(sandbox->Host(main));
  }
}

// A search follows the wizard only when the definition has an update address, "executeupdate" is
// enabled with "1", and the wizard has given the path of an installed uninstaller. Each of the
// last four cases breaks one of these.
TEST_F(ProductRunnersTest, SearchAfterTheWizardOnlyWhenAskedAndInstalled) {
  StartServer(R"(<update name="Old" filename="o.exe" time="2026-01-01 00:00:00" size="1"/>)");
  const EkString uninstaller = sandbox->Logical(main + "/setup.exe");
  struct Case {
    bool address;
    const char* enabled;  // null: no "executeupdate"
    bool installed;
    bool searched;
  } cases[] = {
      {true, "1", true, true},  {false, "1", true, false}, {true, nullptr, true, false},
      {true, "0", true, false}, {true, "1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.address) + " " + (c.enabled != nullptr ? c.enabled : "-") + " " +
                 std::to_string(c.installed));
    EkXmlItem definition(nullptr, "install");
    definition.SetAttribute("name", "Foo");
    // The address only has to be present here. The search itself goes to the address in the
    // installation's state, which StartServer has pointed at the test's server.
    if (c.address) definition.SetAttribute("updateaddress", "127.0.0.1/x");
    if (c.enabled != nullptr) (new EkXmlItem(&definition, "executeupdate"))->SetAttribute("enabled", c.enabled);
    EkFileSystem::SetCurrentDirectory(sandbox->Logical("dist"));
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
    SearchAfterWizard(EkDefinition::ReadInstallerDefinition(definition), c.installed ? uninstaller : EkString());
    // The one prepared answer is used up by a search and left over without one, so what is left
    // tells whether a search ran.
    EXPECT_EQ(boxes.Left(), c.searched ? 0u : 1u);
    if (c.searched) {
      EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"No updates or packages are available at the moment."});
      EXPECT_EQ(EkFileSystem::CurrentDirectory(), sandbox->Logical(main));
    }
  }
}

// ShowUpdateSearch throws when the server cannot be reached. After the wizard the same failure is
// shown in a box instead, and SearchAfterWizard returns normally.
TEST_F(ProductRunnersTest, AFailedSearchAfterTheWizardSaysWhyAndEnds) {
  WriteState(" updateaddress=\"127.0.0.1:9/upd\"");
  EkXmlItem definition(nullptr, "install");
  definition.SetAttribute("name", "Foo");
  definition.SetAttribute("updateaddress", "127.0.0.1/x");
  (new EkXmlItem(&definition, "executeupdate"))->SetAttribute("enabled", "1");
  BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
  SearchAfterWizard(EkDefinition::ReadInstallerDefinition(definition), sandbox->Logical(main + "/setup.exe"));
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].rfind("Could not connect to the update server.", 0), 0u) << boxes.Seen()[0];
}

}  // namespace
