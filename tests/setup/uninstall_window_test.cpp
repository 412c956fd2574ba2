// The uninstall window in process, on the program's own module and skin:
// its construction, the reasons and comment it requires, the feedback note
// as a recording server on 127.0.0.1 receives it, the removal by the
// engine's uninstall thread and how its end is reported.
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "installer/engine/ek_maker.h"
#include "installer/update/ek_web_note.h"
#include "setup/ek_uninstall_window.h"

#include "core/ek_file_system.h"
#include "tests/common/ek_golden.h"
#include "tests/setup/setup_window_fixture.h"
#include "tests/streams/net_test_server.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_windows_host.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using EkTest::BoxAnswers;
using EkTest::DialogResponder;
using EkTest::ReadHost;
using EkTest::WriteHost;

const char kOk[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";

ekos::Handle NativeOf(EkControl& window) { return EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(&window); }

// The decoded fields of a form body by name.
std::map<std::string, std::string> FormFields(const std::string& request) {
  std::map<std::string, std::string> fields;
  for (const auto& [name, value] : ektest::BodyFields(request)) fields[name] = value;
  return fields;
}

class UninstallWindowTest : public EkTest::SetupWindowTest {
 protected:
  void TearDown() override {
    unsetenv("EK_NOTE_SERVER");
    SetupWindowTest::TearDown();
  }

  // An installation the uninstall thread can remove: its file, its state and
  // its uninstall entry.
  void Install(bool withEntry = true) {
    WriteState(" adminrights=\"0\"");
    WriteHost(sandbox->Host(main + "/files/a.txt"), "installed");
    if (withEntry)
      sandbox->AddUninstallEntry("Sample Synth", {{"UninstallString", sandbox->Logical(main + "/setup.exe").Utf8()}});
  }

  void NoteServer(uint16_t port) { setenv("EK_NOTE_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1); }

  // The window shown modally; on its first showing the reasons are ticked,
  // the comment set and "Uninstall" pressed.
  int32_t Walk(EkUninstallWindow& window, std::vector<int32_t> ticks, const std::string& comment) {
    DialogResponder responder;
    DialogResponder::Answer press = DialogResponder::Answer::ClickOn("Uninstall");
    press.first = [&window, ticks, comment](EkControl*) {
      for (int32_t i : ticks) window.reasonBoxes[i]->Toggle();
      window.commentsEdit->SetText(EkString::FromUtf8(comment));
    };
    responder.ExpectId("uninstaller", press);
    return window.ShowModal(nullptr);
  }
};

// The note's page: EK_NOTE_SERVER's, the maker's when it is unset, none when
// it is set and empty (the uninstaller then sends nothing).
TEST_F(UninstallWindowTest, TheNoteGoesWhereTheEnvironmentSays) {
  const std::string maker = EkMaker::kNoteServer;
  unsetenv("EK_NOTE_SERVER");
  EXPECT_EQ(EkNoteAddress().Utf8(), maker.empty() ? "" : "http://" + maker + "/submitnoteprog.php");
  setenv("EK_NOTE_SERVER", "127.0.0.1:9", 1);
  EXPECT_EQ(EkNoteAddress().Utf8(), "http://127.0.0.1:9/submitnoteprog.php");
  setenv("EK_NOTE_SERVER", "", 1);
  EXPECT_EQ(EkNoteAddress().Utf8(), "");
}

TEST_F(UninstallWindowTest, WithoutAStateTheUninstallerEndsAtOnce) {
  BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
  RunUninstaller(MainFolder());
  EXPECT_EQ(boxes.Seen(),
            std::vector<std::string>{"Sorry. The software definition file has not been found.\n\nCannot read \"" +
                                     EkFileSystem::MessagePath(MainFolder() + "/setup.state").Utf8() +
                                     "\": No such file or directory."});
  EXPECT_EQ(EkWindows::Instance()->WindowCount(), 0);

  // A state without "name" or "mainpath" is no state of ours.
  const char* const states[] = {"<install mainpath=\"C:/x\"/>", "<install name=\"S\"/>"};
  for (const char* state : states) {
    WriteHost(sandbox->Host(main + "/setup.state"), state);
    try {
      EkUninstallWindow window(nullptr, MainFolder());
      ADD_FAILURE() << state;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8().rfind("Could not find required attribute (", 0), 0u) << e.Message().Utf8();
    }
  }
}

// The state is read from the installation folder by its absolute path: a
// "setup.state" in the current directory is never taken for it, and one that
// cannot be read is named with its cause.
TEST_F(UninstallWindowTest, TheStateIsReadFromTheInstallationFolderOnly) {
  const std::string decoy = "<install name=\"Decoy\" mainpath=\"" + sandbox->Logical("caller").Utf8() + "\"/>";
  const std::string state = EkFileSystem::MessagePath(MainFolder() + "/setup.state").Utf8();
  const std::string sentence = "Sorry. The software definition file has not been found.\n\nCannot read \"";
  struct Case {
    const char* what;
    const char* folder;  // null: the installation folder
    int arrange;         // 0 state written, 1 folder gone, 2 "setup.state" a folder
    std::string box;     // empty: the window is made for the product
  } cases[] = {
      {"installation folder", nullptr, 0, ""},
      {"installation folder gone", nullptr, 1, sentence + state + "\": No such file or directory."},
      {"state unreadable", nullptr, 2, sentence + state + "\": Is a directory."},
      {"relative folder", ".", 0, sentence + "./setup.state\": the installation folder is not an absolute path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(sandbox->Host(main));
    if (c.arrange == 0) WriteState(" adminrights=\"0\"");
    if (c.arrange == 2) std::filesystem::create_directories(sandbox->Host(main + "/setup.state"));
    WriteHost(sandbox->Host("caller/setup.state"), decoy);
    EkFileSystem::SetCurrentDirectory(sandbox->Logical("caller"));
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
    {
      EkUninstallWindow window(nullptr, c.folder != nullptr ? EkString(c.folder) : MainFolder());
      EXPECT_EQ(window.ended, !c.box.empty());
      if (c.box.empty()) {
        EXPECT_EQ(window.productName.Utf8(), "Sample Synth");
        EXPECT_EQ(window.mainPath, MainFolder());
        EXPECT_TRUE(boxes.Seen().empty());
      } else {
        EXPECT_EQ(boxes.Seen(), std::vector<std::string>{c.box});
      }
      window.DestroyWindowTree();
    }
    EXPECT_EQ(ReadHost(sandbox->Host("caller/setup.state")), decoy);
  }
}

TEST_F(UninstallWindowTest, ReasonsOrACommentAreRequiredAndSentUntranslated) {
  struct Case {
    std::vector<int32_t> ticks;
    const char* comment;
    const char* text;  // null: only the request box
  } cases[] = {
      {{}, " \t ", nullptr},
      {{}, "  x  ", "\n\nx"},
      {{4, 1}, "x", "It is too complicated for me.\nIt does not work... <i>(please specify what it does)</i>\n\n\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    Install();
    ektest::RecordingServer server({kOk});
    NoteServer(server.Port());
    EkUninstallWindow window(nullptr, MainFolder());
    std::vector<BoxAnswers::Step> steps;
    if (c.text == nullptr)
      steps.push_back({EkModalValue::Ok, [&window] { ekos::PostMessage(NativeOf(window), ekos::WM_CLOSE, 0, 0); }});
    else
      steps.push_back({EkModalValue::Ok, {}});
    BoxAnswers boxes(steps);
    const int32_t result = Walk(window, c.ticks, c.comment);
    window.DestroyWindowTree();
    if (c.text == nullptr) {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Please specify why are you uninstalling the software."});
      EXPECT_TRUE(server.Requests().empty());
      EXPECT_TRUE(std::filesystem::exists(sandbox->Host(main + "/setup.state")));
      continue;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Uninstallation has been completed."});
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /submitnoteprog.php HTTP/1.0\n", 0), 0u) << requests[0];
    std::map<std::string, std::string> fields = FormFields(requests[0]);
    EXPECT_EQ(fields["text"], c.text);
    EXPECT_EQ(fields["subject"], "UNINSTALLATION - Sample Synth");
    EXPECT_EQ(fields["email"], "");
    EXPECT_EQ(fields["hash"], WebNoteHash(YearCheckText(), "UNINSTALLATION - Sample Synth", "").Utf8());
    EXPECT_EQ(fields.size(), 4u) << "no attachment fields";
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/files/a.txt")));
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/setup.state")));
  }
}

TEST_F(UninstallWindowTest, ANoteThatFailsStillLetsTheRemovalRun) {
  const std::string replies[] = {"HTTP/1.0 200 OK\r\n\r\nrefused", ektest::RecordingServer::kSilent};
  for (const std::string& reply : replies) {
    Install();
    ektest::RecordingServer server({reply});
    NoteServer(server.Port());
    EkUninstallWindow window(nullptr, MainFolder());
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Walk(window, {0}, ""), 1);
    // Guards the note's limit: a server that never answers holds the window for
    // those 10 s only, not for ever. The margin is for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(EkUninstallWindow::kNoteTimeoutMs) + std::chrono::seconds(20));
    window.DestroyWindowTree();
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Uninstallation has been completed."});
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/setup.state")));
  }
}

TEST_F(UninstallWindowTest, CancelAndCloseRequestsEndWithTwoAndRemoveNothing) {
  Install();
  ektest::RecordingServer server({kOk});
  NoteServer(server.Port());
  const DialogResponder::Answer answers[] = {DialogResponder::Answer::ClickOn("Cancel"),
                                             DialogResponder::Answer::Key(DialogResponder::Answer::Close),
                                             DialogResponder::Answer::Key(DialogResponder::Answer::Escape)};
  for (const DialogResponder::Answer& leave : answers) {
    EkUninstallWindow window(nullptr, MainFolder());
    DialogResponder responder;
    responder.ExpectId("uninstaller", leave);
    EXPECT_EQ(window.ShowModal(nullptr), 2) << leave.kind;
    window.DestroyWindowTree();
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "installed");
}

// Escape or a close request with a comment written or a reason ticked asks
// first: No keeps the window with what was given, Yes ends it with 2. With
// nothing given it ends at once, as before.
TEST_F(UninstallWindowTest, LeavingWithWhatTheUserGaveAsksFirst) {
  Install();
  struct Case {
    const char* name;
    bool escape;  // else a close request
    std::vector<int32_t> ticks;
    const char* comment;
    bool asks;
  } cases[] = {{"escape, comment", true, {}, "too loud", true},
               {"close, reason", false, {3}, "", true},
               {"escape, nothing given", true, {}, "  ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkUninstallWindow window(nullptr, MainFolder());
    window.Show(nullptr);
    for (int32_t i : c.ticks) window.reasonBoxes[i]->Toggle();
    window.commentsEdit->SetText(c.comment);
    auto leave = [&] {
      if (c.escape)
        window.DispatchEvent(EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, 27));
      else
        window.QueryClose();
      EkTest::DrainMessages(EkWindows::Instance()->GetWindowSystem());
    };
    if (c.asks) {
      BoxAnswers no(std::vector<BoxAnswers::Step>{{EkModalValue::No, {}}});
      leave();
      EXPECT_EQ(no.Seen(), std::vector<std::string>{"Are you sure you want to exit the uninstallation."});
      EXPECT_TRUE(window.IsWindowVisible());
      EXPECT_EQ(window.commentsEdit->GetText().Utf8(), c.comment);
      EXPECT_EQ(window.ReasonsText().IsEmpty(), c.ticks.empty());
    }
    BoxAnswers yes(std::vector<BoxAnswers::Step>{{EkModalValue::Yes, {}}});
    leave();
    EXPECT_EQ(yes.Left(), c.asks ? 0u : 1u);
    EXPECT_FALSE(window.IsWindowVisible());
    EXPECT_EQ(window.GetModalResult(), 2);
    window.DestroyWindowTree();
  }
  EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "installed");
}

// The user gives up while the request box is up: a close request reaches the
// window under the box, then the box is answered. The window's end outlives
// the box's. A key meant for the box that reaches the window under it (a
// held Escape) is dropped: only the close request that follows ends it.
TEST_F(UninstallWindowTest, LeavingWhileTheRequestBoxIsUpEndsWithTwo) {
  struct Post {
    uint32_t message;
    ekos::WPARAM wparam;
  };
  struct Case {
    const char* name;
    std::vector<Post> posts;
  } cases[] = {{"close request", {{ekos::WM_CLOSE, 0}}},
               {"escape, then a close request", {{ekos::WM_KEYDOWN, ekos::VK_ESCAPE}, {ekos::WM_CLOSE, 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    ektest::RecordingServer server({kOk});
    NoteServer(server.Port());
    EkUninstallWindow window(nullptr, MainFolder());
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, [&] {
                                                      for (const Post& p : c.posts)
                                                        ekos::PostMessage(NativeOf(window), p.message, p.wparam, 0);
                                                    }}});
    EXPECT_EQ(Walk(window, {}, ""), 2);
    EXPECT_FALSE(window.uninstallThread.HasSystemThread());
    window.DestroyWindowTree();
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Please specify why are you uninstalling the software."});
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(ReadHost(sandbox->Host(main + "/files/a.txt")), "installed");
  }
}

TEST_F(UninstallWindowTest, TheButtonsStayOffOnceRemovalStarts) {
  Install();
  ektest::RecordingServer server({kOk});
  NoteServer(server.Port());
  EkUninstallWindow window(nullptr, MainFolder());
  bool buttonsOff = false;
  BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, [&] {
                                                    buttonsOff = !window.uninstallButton->IsEnabled() &&
                                                                 !window.updateButton->IsEnabled() &&
                                                                 !window.cancelButton->IsEnabled();
                                                  }}});
  EXPECT_EQ(Walk(window, {2}, ""), 1);
  window.DestroyWindowTree();
  EXPECT_TRUE(buttonsOff);
}

TEST_F(UninstallWindowTest, HowTheRemovalEndedIsWhatTheBoxSays) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      // An entry removed beforehand counts as removed.
      {"no uninstall entry", "Uninstallation has been completed."},
      {"no adminrights", "Could not find required attribute (adminrights)."},
      // What stays is named: the file, and the folder it keeps.
      {"a file that stays",
       "Uninstallation has been completed.\nSome of the files could not be deleted. You may delete them manually, "
       "but they are completely harmless.\n/inst/Sample Synth/files/a.txt\n/inst/Sample Synth/files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install(std::string(c.name) != "no uninstall entry");
    if (std::string(c.name) == "no adminrights") {
      WriteState("");
    } else if (std::string(c.name) == "a file that stays") {
      // A folder where the file should be cannot be deleted as a file.
      std::filesystem::remove(sandbox->Host(main + "/files/a.txt"));
      WriteHost(sandbox->Host(main + "/files/a.txt/inner"), "kept");
    }
    ektest::RecordingServer server({kOk});
    NoteServer(server.Port());
    EkUninstallWindow window(nullptr, MainFolder());
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
    EXPECT_EQ(Walk(window, {0}, ""), 1);
    window.DestroyWindowTree();
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{c.expected});
    EXPECT_EQ(std::filesystem::exists(sandbox->Host(main + "/setup.state")), std::string(c.name) == "no adminrights");
  }
}

// A state written with drive forms (as this version writes it) and one an
// edit left in POSIX form both lead the uninstaller to the same files.
TEST_F(UninstallWindowTest, StatesWithDriveOrPosixPathsUninstallAlike) {
  for (const bool posix : {false, true}) {
    SCOPED_TRACE(posix ? "POSIX paths" : "drive forms");
    Install();
    if (posix) {
      const std::string mainPath = EkFileSystem::DisplayPath(sandbox->Logical(main)).Utf8();
      ASSERT_EQ(mainPath.find(':'), std::string::npos);
      WriteHost(sandbox->Host(main + "/setup.state"),
                "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\" adminrights=\"0\" mainpath=\"" +
                    mainPath + "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" + mainPath +
                    "/files\"><file name=\"a.txt\" op=\"create\"/></files></install>");
    }
    ektest::RecordingServer server({kOk});
    NoteServer(server.Port());
    EkUninstallWindow window(nullptr, MainFolder());
    BoxAnswers boxes(std::vector<BoxAnswers::Step>{{EkModalValue::Ok, {}}});
    EXPECT_EQ(Walk(window, {0}, ""), 1);
    window.DestroyWindowTree();
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"Uninstallation has been completed."});
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/files/a.txt")));
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host(main + "/setup.state")));
  }
}

TEST_F(UninstallWindowTest, GoldenWithTwoReasonsAndAComment) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  Install();
  EkUninstallWindow window(nullptr, MainFolder());
  window.reasonBoxes[1]->Toggle();
  window.reasonBoxes[4]->Toggle();
  window.commentsEdit->SetText("The filter clicks at high resonance.");
  window.focusedControl = nullptr;
  EXPECT_TRUE(EkTest::MatchesGolden(EkTest::ShownImage(window), "setup_uninstall"));
  window.DestroyWindowTree();
}

}  // namespace
