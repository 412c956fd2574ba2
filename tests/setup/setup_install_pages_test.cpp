// The wizard's directory and processing pages on the headless host with the
// program's skin: the proposed directories, the rows in use, Browse, and the
// installation itself through the install thread, with its failures undone.
#include "core/ek_file_system.h"
#include "installer/engine/ek_install_journal.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "setup/pages/ek_directory_setup_page.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "tests/common/ek_golden.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "widgets/files/ek_directory_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace EkTest;

std::string Directory(const std::string& id, const std::string& defaultPath, const std::string& inner = "",
                      const std::string& attributes = "") {
  return "<directory id=\"" + id + "\" name=\"" + id + " folder\" default=\"" + defaultPath + "\"" + attributes + ">" +
         inner + "</directory>";
}

// Without inner, the group installs one empty folder.
std::string Group(const std::string& name, const std::string& destination, const std::string& attributes = "",
                  const std::string& inner = "") {
  return "<files name=\"" + name + "\" destination=\"" + destination + "\" required=\"1\"" + attributes + ">" +
         (inner.empty() ? std::string("<dir name=\"data\" op=\"create\"/>") : inner) + "</files>";
}

// A group for the "vst" folder the wizard leaves out.
const std::string kLeftOutPlugIn =
    "<files name=\"Plug\" destination=\"{vst}\" windows=\"0\"><dir name=\"data\" op=\"create\"/></files>";

// One configuration that shows no component page, so that the wizard goes
// straight on to the directories.
std::string Def(const std::string& inner, const std::string& rootAttributes = "") {
  return Definition("<configuration id=\"std\" name=\"Standard\" setup=\"0\"/>" + inner, rootAttributes);
}

class SetupInstallPagesTest : public SetupWizardFixture {
 public:
  void TearDown() override {
    EkInstallHold::Release();
    ekos::FailWriteStep(0);
    SetupWizardFixture::TearDown();
  }

  EkDirectorySetupPage* DirectoryPage() { return dynamic_cast<EkDirectorySetupPage*>(Page("directories")); }
  EkProcessingSetupPage* ProcessingPage() { return dynamic_cast<EkProcessingSetupPage*>(Page("processing")); }

  std::vector<std::string> EditTexts() {
    std::vector<std::string> texts;
    for (EkEdit* edit : DirectoryPage()->edits) texts.push_back(edit->GetText().Utf8());
    return texts;
  }

  // A folder of the scratch system as a definition names it: a POSIX path, on C:.
  std::string C(const std::string& relative) { return "/" + relative; }
  // The same folder as the program names it once expanded, with its drive.
  std::string L(const std::string& relative) { return sandbox->Logical(relative).Utf8(); }

  // Every file and folder of the scratch system with the files' bytes, but
  // the packed library and the run locks' folder.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> all;
    const std::filesystem::path root = sandbox->Root();
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
      const std::string relative = std::filesystem::relative(it->path(), root).string();
      if (relative.rfind("build", 0) == 0 || relative.find("lock") != std::string::npos) continue;
      all[relative] = it->is_regular_file() ? ReadHost(it->path()) : std::string("(folder)");
    }
    return all;
  }
};

// ---- Directory page

TEST_F(SetupInstallPagesTest, DefaultsAndRowsInUse) {
  std::filesystem::create_directories(sandbox->Host("opt/y"));
  struct Case {
    const char* name;
    std::string directory;
    std::string expected;
  } cases[] = {
      {"a default sub-element that exists",
       Directory("maindir", C("nope/Prod"), "<default>" + C("opt/y") + "</default>"), "/opt/y"},
      {"the primary's parent exists", Directory("maindir", C("opt/Prod"), "<default>" + C("q/r") + "</default>"),
       "/opt/Prod"},
      {"a sub-element's parent exists", Directory("maindir", C("a/b/c"), "<default>" + C("opt/z") + "</default>"),
       "/opt/z"},
      {"nothing exists", Directory("maindir", C("a/b/c"), "<default>" + C("q/r") + "</default>"), "/a/b/c"},
      {"macros expand", Directory("maindir", "{data}/Prod"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(Def(c.directory + Group("Core", "{maindir}") + kSuccess));
    ASSERT_EQ(Current(), "directories");
    const std::string expected = c.expected.empty()
                                     ? EkFileSystem::DisplayPath(wizard->ExpandPathMacros("{data}")).Utf8() + "/Prod"
                                     : c.expected;
    EXPECT_EQ(EditTexts(), std::vector<std::string>{expected});
  }

  // A row only a left-out component uses is greyed; none used: passed over, its default committed.
  Build(Def(Directory("maindir", C("opt/Main")) + Directory("vst", C("opt/Vst")) + Group("Core", "{maindir}") +
            kLeftOutPlugIn + kSuccess));
  EkDirectorySetupPage* page = DirectoryPage();
  EXPECT_TRUE(page->edits[0]->GetFlag(EkControlFlag::enabled));
  EXPECT_FALSE(page->edits[1]->GetFlag(EkControlFlag::enabled));
  EXPECT_FALSE(page->browseButtons[1]->GetFlag(EkControlFlag::enabled));
  EkInstallHold::Hold();
  Build(Def(Directory("maindir", C("opt/Main")) + Directory("vst", C("opt/Vst")) + kLeftOutPlugIn + kSuccess));
  EXPECT_EQ(Current(), "processing");
  EXPECT_EQ(wizard->Definition()->FindSubItem("directory")->GetAttribute("path").Utf8(), L("opt/Main"));
  EkInstallHold::Release();
  FinishInstall();
}

TEST_F(SetupInstallPagesTest, EnteringAgainResetsAndEmptyRelativeOrRootPathsAreRefused) {
  Build(Def("<onstart>" + Info("Hi") + "</onstart>" + Directory("maindir", C("opt/Main")) + Group("Core", "{maindir}") +
            kSuccess));
  wizard->currentPage->GoNext();
  EkDirectorySetupPage* page = DirectoryPage();
  page->edits[0]->SetText("C:/typed");
  page->GoBack();
  wizard->currentPage->GoNext();
  EXPECT_EQ(EditTexts(), std::vector<std::string>{"/opt/Main"});

  page->edits[0]->SetText("   ");
  responder->ExpectTitle(u"Information", kOk);
  page->GoNext();
  EXPECT_EQ(responder->Infos().back(), "Please specify a directory for \"maindir folder\".");
  EXPECT_EQ(Current(), "directories");
  // A relative folder would lie in the installer's current directory: asked
  // again, and the focus goes back to the field.
  for (const char* relative : {"My Synth", "./opt/Main", "../Main"}) {
    page->edits[0]->SetText(relative);
    wizard->nextButton->SetFocus();
    responder->ExpectTitle(u"Information", kOk);
    page->GoNext();
    EXPECT_EQ(responder->Infos().back(),
              "Please specify the directory for \"maindir folder\" from the root, starting with \"/\".");
    EXPECT_EQ(Current(), "directories");
    EXPECT_EQ(page->window->focusedControl, page->edits[0]);
  }
  // The root itself: the whole installation would fail there.
  for (const char* root : {"/", "//", " / ", "C:/", "C:"}) {
    SCOPED_TRACE(root);
    page->edits[0]->SetText(root);
    responder->ExpectTitle(u"Information", kOk);
    page->GoNext();
    EXPECT_EQ(responder->Infos().back(),
              "Please specify a directory for \"maindir folder\" below the root \"/\", not the root itself.");
    EXPECT_EQ(Current(), "directories");
  }

  // A typed POSIX path names a place on C:; the state keeps the drive form.
  page->edits[0]->SetText("/opt/My Synth");
  EkInstallHold::Hold();
  page->GoNext();
  EXPECT_EQ(wizard->Definition()->FindSubItem("directory")->GetAttribute("path").Utf8(), "C:/opt/My Synth");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox->Host("opt/My Synth")));
  EkInstallHold::Release();
  FinishInstall();
  const std::string state = ReadHost(sandbox->Host("opt/My Synth/setup.state"));
  EXPECT_NE(state.find("\"C:/opt/My Synth\""), std::string::npos) << state;
}

TEST_F(SetupInstallPagesTest, BrowseKeepsTheProductFolderName) {
  for (const char* dir : {"opt/x", "srv/apps", "srv/PROD"}) std::filesystem::create_directories(sandbox->Host(dir));
  struct Case {
    const char* select;  // null: Cancel
    std::string expected;
  } cases[] = {{"srv/apps", "/srv/apps/Prod"}, {"srv/PROD", "/srv/PROD"}, {nullptr, C("opt/x/Prod")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select != nullptr ? c.select : "cancel");
    Build(Def(Directory("maindir", C("opt/x/Prod")) + Group("Core", "{maindir}") + kSuccess));
    DirectoryPage()->edits[0]->SetText(EkString::FromUtf8(C("opt/x/Prod")));
    DialogResponder::Answer answer =
        DialogResponder::Answer::ClickOn(c.select != nullptr ? "okbutton" : "cancelbutton");
    const std::string selected = c.select != nullptr ? L(c.select) : std::string();
    answer.first = [selected](EkControl* window) {
      if (!selected.empty())
        static_cast<EkDirectoryDialog*>(window)->tree->SelectRelativePath(EkString::FromUtf8(selected), false);
    };
    responder->ExpectTitle(u"Select directory", answer);
    EkOnClickParams click{nullptr, DirectoryPage()->browseButtons[0], 0, 0};
    DirectoryPage()->OnBrowse(click);
    EXPECT_EQ(responder->Pending(), 0u);
    EXPECT_EQ(EditTexts(), std::vector<std::string>{c.expected});
  }
}

// Within one run a Browse window opens at the size the previous one was left at.
TEST_F(SetupInstallPagesTest, BrowseReusesThePreviousSize) {
  Build(Def(Directory("maindir", C("opt/x/Prod")) + Group("Core", "{maindir}") + kSuccess));
  EkSize sizes[2];
  for (int run = 0; run < 2; ++run) {
    DialogResponder::Answer answer = DialogResponder::Answer::ClickOn("cancelbutton");
    answer.first = [&sizes, run](EkControl* window) {
      sizes[run] = window->GetSize();
      if (run == 0) {
        const EkRect grown{window->posx, window->posy, window->posx + sizes[0].width + 79,
                           window->posy + sizes[0].height + 59};
        window->SetWindowPosition(grown);
      }
    };
    responder->ExpectTitle(u"Select directory", answer);
    EkOnClickParams click{nullptr, DirectoryPage()->browseButtons[0], 0, 0};
    DirectoryPage()->OnBrowse(click);
    EXPECT_EQ(responder->Pending(), 0u);
  }
  EXPECT_EQ(sizes[1].width, sizes[0].width + 80);
  EXPECT_EQ(sizes[1].height, sizes[0].height + 60);
}

// Refused before any page, as the program refuses them.
TEST_F(SetupInstallPagesTest, DirectoryElementsMissingWhatTheyNeed) {
  for (const char* missing : {"id", "name", "default"}) {
    SCOPED_TRACE(missing);
    std::string directory = "<directory";
    for (const auto& [attribute, value] :
         std::vector<std::pair<std::string, std::string>>{{"id", "maindir"}, {"name", "Main"}, {"default", "/x"}})
      if (attribute != missing) directory += " " + attribute + "=\"" + value + "\"";
    EXPECT_EQ(BuildFails(Def(directory + "/>" + Group("Core", "{maindir}") + kSuccess)),
              "<directory> needs the attribute \"" + std::string(missing) + "\".");
  }
}

// ---- Processing page

TEST_F(SetupInstallPagesTest, DirectoriesMadeBeforeTheThreadStarts) {
  EkInstallHold::Hold();
  Build(Def(Directory("maindir", C("apps/Main")) + Directory("vst", C("apps/Vst")) +
            Directory("unused", C("apps/Unused")) + Group("Core", "{maindir}") + Group("Plug", "{vst}/x") + kSuccess +
            "<onstart>" + Info("Hi") + "</onstart>"));
  ASSERT_EQ(Current(), "onstart");
  wizard->currentPage->GoNext();
  DirectoryPage()->GoNext();
  ASSERT_EQ(Current(), "processing");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox->Host("apps/Main")));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox->Host("apps/Vst")));
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("apps/Unused"))) << "no chosen component installs there";
  EXPECT_EQ(wizard->ExpandPathMacros("{vst}/x").Utf8(), L("apps/Vst") + "/x");
  EXPECT_EQ(ProcessingPage()->mainDirectory.Utf8(), L("apps/Main"));
  Show();
  EXPECT_EQ(Buttons(), "N- P-") << "no way on, back or out while it installs";
  EkInstallHold::Release();
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
  EXPECT_EQ(wizard->uninstallerPath.Utf8(), L("apps/Main") + "/setup.exe");
  EXPECT_TRUE(std::filesystem::exists(sandbox->Host("apps/Main/setup.exe")));
  EXPECT_TRUE(std::filesystem::exists(sandbox->Host("apps/Main/setup.state")));
}

TEST_F(SetupInstallPagesTest, WithoutDirectoryTheProductGetsAFolderOfItsOwn) {
  Build(Definition(kSuccess, " installationname=\"Foo 1\""));
  std::vector<std::string> ids;
  for (EkSetupPage* page : wizard->pages) ids.push_back(page->GetID().Utf8());
  EXPECT_EQ(ids, (std::vector<std::string>{"processing", "onsuccess", "onabort", "onerror"}));
  EXPECT_EQ(Current(), "processing") << "the installation starts at once";
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
  EXPECT_EQ(wizard->uninstallerPath, EkString::CombinePath(wizard->ExpandPathMacros("{data}"), "Foo 1/setup.exe"));

  // Without a success page the wizard ends once the installation is done.
  Build(Definition("", " installationname=\"Foo 1\""));
  ProcessingPage()->installThread->Wait();
  for (int i = 0; i < 1000 && wizard->EndedWith() == 0; ++i) {
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(wizard->EndedWith(), 1);
}

// Escape and Alt+F4 on the running page ask whether to stop; No lets the
// installation go on as if nothing had happened.
TEST_F(SetupInstallPagesTest, ACloseRequestOnTheRunningPageAsksAndNoGoesOn) {
  EkInstallHold::Hold();
  Build(Def(kSuccess));
  // A dialog, as the program shows it, so that Escape is a close request.
  wizard->Show(nullptr);
  Drain();
  const ekos::Handle hwnd = EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get());
  ekos::SetForegroundWindow(hwnd);
  responder->ExpectTitle(kQuestion, kNo);
  ekos::script::KeyPress(ekos::VK_ESCAPE);
  Drain();
  responder->ExpectTitle(kQuestion, kNo);
  ekos::script::KeyDown(ekos::VK_MENU);
  ekos::script::KeyPress(ekos::VK_F4);
  ekos::script::KeyUp(ekos::VK_MENU);
  Drain();
  EXPECT_EQ(responder->Pending(), 0u) << "a close request not asked";
  EXPECT_EQ(Current(), "processing");
  EXPECT_TRUE(ekos::IsWindowVisible(hwnd));
  EXPECT_EQ(Buttons(), "N- P-");
  EkInstallHold::Release();
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
}

TEST_F(SetupInstallPagesTest, FailuresEndOnTheErrorPageAndLeaveNothing) {
  const std::string files = Group("Core", "{maindir}", "", "<file name=\"readme.txt\" op=\"create\"/>");
  const std::string closing = kSuccess + "<onerror>" + Info("Bad") + "</onerror>";
  std::filesystem::create_directories(sandbox->Host("apps"));
  WriteHost(sandbox->Host("apps/blocker"), "a file where a folder should go");

  // A folder the page sees cannot be made: it asks again with the cause, and
  // nothing is made.
  const auto before = Snapshot();
  Build(Def(Directory("maindir", C("apps/Main")) + Directory("vst", C("apps/blocker/Vst")) + files +
            Group("Plug", "{vst}") + closing),
        {{"readme.txt", "read me"}});
  EXPECT_EQ(Current(), "directories");
  responder->ExpectTitle(u"Information", kOk);
  DirectoryPage()->GoNext();
  EXPECT_EQ(Current(), "directories");
  EXPECT_EQ(responder->Infos().back(),
            "Please specify a directory for \"vst folder\" that can be created and written.\n\n"
            "Could not create path \"/apps/blocker/Vst\". " +
                ekos::ErrorText(ENOTDIR));
  EXPECT_EQ(DirectoryPage()->window->focusedControl, DirectoryPage()->edits[1]);
  EXPECT_EQ(Snapshot(), before);

  // One that fails while it is made: nothing starts, the first one made is gone again.
  DirectoryPage()->edits[1]->SetText("/apps/Vst");
  responder->ExpectTitle(kError, kOk);
  // The run's journal is opened and each folder noted before it is made:
  // step 9 makes the second folder.
  ekos::FailWriteStep(9);
  DirectoryPage()->GoNext();
  ekos::FailWriteStep(0);
  EXPECT_EQ(Current(), "onerror");
  EXPECT_EQ(responder->Infos().back().rfind("Could not create path \"/apps/Vst\".", 0), 0u)
      << responder->Infos().back();
  EXPECT_EQ(ProcessingPage()->installThread->HasSystemThread(), false);
  EXPECT_EQ(Snapshot(), before);

  // Another installation of the product running: the built-in error page says so.
  Build(Def(Directory("maindir", C("apps/Main")) + files + kSuccess + "<onerror><info type=\"error\"/></onerror>"),
        {{"readme.txt", "read me"}});
  EkRunLock other;
  other.Acquire(*wizard->Definition());
  responder->ExpectTitle(kError, kOk);
  DirectoryPage()->GoNext();
  FinishInstall();
  other.Release();
  EXPECT_EQ(Current(), "onerror");
  EXPECT_EQ(responder->Infos().back(), "Another installation of Foo is running.");
  EXPECT_EQ(Shown(InfoPage("onerror")->infoText),
            "Another installation of Foo is running. Launch the installation wizard again when it has ended.");
  EXPECT_FALSE(ProcessingPage()->installThread->HasSystemThread()) << "refused before anything was made";
  EXPECT_TRUE(wizard->uninstallerPath.IsEmpty());
  EXPECT_EQ(Snapshot(), before) << "the main folder made for it is gone again";
}

TEST_F(SetupInstallPagesTest, DamagedEntryEndsOnTheErrorPage) {
  const std::string definition = Def(Directory("maindir", C("apps/Main")) +
                                     Group("Core", "{maindir}", "", "<file name=\"readme.txt\" op=\"create\"/>") +
                                     kSuccess + "<onerror>" + Info("Bad") + "</onerror>");
  const std::string path =
      sandbox->BuildLibrary(definition, {{"readme.txt", std::string(3000, 'r')}}, "build/raw.dat", 0);
  std::string bytes = ReadHost(path);
  bytes[100] = static_cast<char>(bytes[100] ^ 1);  // inside the one entry, which comes first
  WriteHost(path, bytes);
  const auto before = Snapshot();
  opened = std::make_unique<Opened>();
  opened->file.Open(EkPacker::LogicalFromHost(path), EkFileRead);
  opened->library.Open(&opened->file);
  wizard = std::make_unique<EkSetupWindow>(&opened->library);
  responder->ExpectTitle(kError, kOk);
  DirectoryPage()->GoNext();
  FinishInstall();
  EXPECT_EQ(Current(), "onerror");
  EXPECT_FALSE(responder->Infos().back().empty());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SetupInstallPagesTest, FullDiskAtEveryStepLeavesNothing) {
  const std::string definition = Def(Directory("maindir", C("apps/Main")) +
                                     Group("Core", "{maindir}", "", "<file name=\"readme.txt\" op=\"create\"/>") +
                                     kSuccess + "<onerror>" + Info("Bad") + "</onerror>");
  EkLargeResourceLibrary& library = Library(definition, {{"readme.txt", "read me"}});
  const auto before = Snapshot();
  int failures = 0;
  for (int64_t step = 1; step < 2000; ++step) {
    // A fresh definition each time: the wizard writes its decisions into it.
    opened->library.Open(&opened->file);
    wizard = std::make_unique<EkSetupWindow>(&library);
    ekos::FailWriteStep(step);
    responder->ExpectTitle(kError, kOk);
    DirectoryPage()->GoNext();
    if (Current() == "processing") FinishInstall();
    ekos::FailWriteStep(0);
    if (Current() == "onsuccess") {
      responder.reset();  // the box not shown stays unanswered
      responder.emplace();
      break;
    }
    ++failures;
    ASSERT_EQ(Current(), "onerror") << "step " << step;
    ASSERT_EQ(Snapshot(), before) << "step " << step;
    wizard.reset();
  }
  EXPECT_GT(failures, 3);
  EXPECT_EQ(Current(), "onsuccess");
}

// ---- Goldens

// Text of many words, so that an entry of it is several bzip2 blocks.
std::string Words(size_t size, uint32_t seed) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const size_t length = 2 + (seed >> 16) % 8;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (seed >> (i + 8)) % 26);
    text += (seed & 0x1F) == 0 ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

// Columns of the bar with its fill in some row: blue, where the track is
// grey (the text over the fill is not).
int32_t PaintedLength(const EkBitmap& shot, EkControl* bar) {
  const EkPoint at = bar->absolutePosition;
  const EkSize size = bar->GetEffectiveSize();
  int32_t length = 0;
  for (int32_t x = at.x; x < at.x + size.width; ++x)
    for (int32_t y = at.y; y < at.y + size.height; ++y) {
      const EkColor p = shot.Pixels()[static_cast<size_t>(y) * shot.width + x];
      if (p.b > p.r + 64) {
        ++length;
        break;
      }
    }
  return length;
}

TEST_F(SetupInstallPagesTest, TheRunningPageShowsItsProgressAsItGoes) {
  // Timers held on the virtual clock: nothing but the page's own updates
  // brings the GUI thread a message.
  const FrozenTimedLooks frozen;
  std::map<std::string, std::string> files;
  std::string entries;
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string name = "part" + std::to_string(i) + ".bin";
    files[name] = Words(size_t{2} << 20, i + 1);
    entries += "<file name=\"" + name + "\" op=\"create\"/>";
  }
  Build(Def(Directory("maindir", C("apps/Main")) + Group("Core", "{maindir}", "", entries) + kSuccess), files);
  Show();
  EkInstallHold::Limit(0);
  DirectoryPage()->GoNext();
  ASSERT_EQ(Current(), "processing");
  EkProcessingSetupPage* page = ProcessingPage();
  EkWindows* windows = EkWindows::Instance();
  const ekos::Handle hwnd = windows->GetWindowSystem()->GetNativeHandle(wizard.get());

  struct Shot {
    double position, maximum;
    int32_t length;
  };
  std::vector<Shot> shots;
  for (;;) {
    ASSERT_TRUE(PumpUntil([] {}, [&] { return EkInstallHold::Waiting() || page->installThread->Wait(0); }));
    if (!EkInstallHold::Waiting()) break;
    // The worker waits after its update: the GUI thread takes messages as
    // its modal loop does until the update is applied and painted.
    while (windows->PendingCount() > 0 || ekos::GetUpdateRect(hwnd, nullptr, false)) {
      ekos::Msg msg;
      ASSERT_GT(ekos::GetMessage(&msg, nullptr, 0, 0), 0) << "no message brought the update to the GUI thread";
      ekos::TranslateMessage(&msg);
      ekos::DispatchMessage(&msg);
      windows->ProcessPendingEvents();
    }
    shots.push_back({page->totalProgress->position, page->totalProgress->maximum,
                     PaintedLength(Screenshot(), page->totalProgress)});
    EkInstallHold::Limit(1);
  }
  ASSERT_GE(shots.size(), 6u) << "an update for each MB written";
  EXPECT_EQ(shots.front().position, 0) << "the first update comes before any byte";
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE("shot " + std::to_string(i) + " at " + std::to_string(shots[i].position));
    if (shots[i].position > 0) {
      EXPECT_GT(shots[i].length, shots.front().length);
    }
    if (i > 0) {
      EXPECT_GE(shots[i].length, shots[i - 1].length);
    }
  }
  EXPECT_EQ(shots.back().position, shots.back().maximum) << "the total reaches 100 %";
  EXPECT_GT(shots.back().length, page->totalProgress->GetEffectiveSize().width - 8);
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
}

// Held in its serial start (before it counts the files) the install thread
// gives the page nothing new to show, as when a product of many entries is
// counted and planned: the page still paints its labels and bars at each
// 100 ms of the clock.
TEST_F(SetupInstallPagesTest, TheRunningPageRepaintsWhileTheThreadShowsNothingNew) {
  ekos::script::UseVirtualClock(true);
  std::map<std::string, std::string> files;
  std::string entries;
  for (uint32_t i = 0; i < 60; ++i) {
    const std::string name = "part" + std::to_string(i) + ".txt";
    files[name] = Words(512 + i, i + 1);
    entries += "<file name=\"" + name + "\" op=\"create\"/>";
  }
  Build(Def(Directory("maindir", C("apps/Main")) + Group("Core", "{maindir}", "", entries) + kSuccess), files);
  Show();
  EkInstallHold::Hold();
  DirectoryPage()->GoNext();
  ASSERT_EQ(Current(), "processing");
  EkProcessingSetupPage* page = ProcessingPage();
  EkWindows* windows = EkWindows::Instance();
  const ekos::Handle hwnd = windows->GetWindowSystem()->GetNativeHandle(wizard.get());
  Drain();
  auto covered = [](const ekos::RECT& r, EkControl* control) {
    const EkPoint at = control->GetAbsolutePosition();
    const EkSize size = control->GetEffectiveSize();
    return r.left <= at.x && r.top <= at.y && r.right >= at.x + size.width && r.bottom >= at.y + size.height;
  };
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE("after " + std::to_string(step * 100) + " ms");
    ekos::script::Advance(100);
    // The modal loop's steps, as long as messages come without waiting.
    int paints = 0;
    ekos::Msg msg;
    while (ekos::PeekMessage(&msg, nullptr, 0, 0, ekos::PM_REMOVE)) {
      ekos::RECT r{};
      if (msg.message == ekos::WM_PAINT && msg.hwnd == hwnd && ekos::GetUpdateRect(hwnd, &r, false) &&
          covered(r, page->totalProgress) && covered(r, page->fileProgress) && covered(r, page->infoLabel) &&
          covered(r, page->fileLabel))
        ++paints;
      ekos::TranslateMessage(&msg);
      ekos::DispatchMessage(&msg);
      windows->ProcessPendingEvents();
    }
    EXPECT_GE(paints, 1) << "no paint of the labels and bars";
    EXPECT_FALSE(page->installThread->Wait(0));
  }
  EkInstallHold::Release();
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
  EXPECT_EQ(page->totalProgress->position, page->totalProgress->maximum);
}

// Unheld, the decoders' bytes move the total ahead of the files in turn: what
// the GUI thread applies never goes back, never passes the range and ends full.
TEST_F(SetupInstallPagesTest, TheTotalNeverGoesBackWhileDecodersWriteAhead) {
  std::map<std::string, std::string> files;
  std::string entries;
  for (uint32_t i = 0; i < 8; ++i) {
    const std::string name = "part" + std::to_string(i) + ".bin";
    files[name] = Words((size_t{1} << 20) + i * 4099, i + 1);
    entries += "<file name=\"" + name + "\" op=\"create\"/>";
  }
  Build(Def(Directory("maindir", C("apps/Main")) + Group("Core", "{maindir}", "", entries) + kSuccess), files);
  Show();
  DirectoryPage()->GoNext();
  ASSERT_EQ(Current(), "processing");
  EkProcessingSetupPage* page = ProcessingPage();
  std::vector<double> seen;
  ASSERT_TRUE(PumpUntil(
      [&] {
        Drain();
        seen.push_back(page->totalProgress->position);
        EXPECT_LE(page->totalProgress->position, page->totalProgress->maximum);
      },
      [&] { return page->installThread->Wait(0); }));
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(page->totalProgress->position, page->totalProgress->maximum);
}

TEST_F(SetupInstallPagesTest, GoldenDirectoryAndProcessingPages) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  Build(Def(Directory("maindir", C("opt/Main"), "The program and its documents.") +
            Directory("vst", C("opt/Vst"), "The plug-in, where the host looks for it.") + Group("Core", "{maindir}") +
            kLeftOutPlugIn + kSuccess));
  wizard->SetFlag(EkControlFlag::moveToScreenCenter, false);
  Show();
  EXPECT_TRUE(MatchesGolden(Screenshot(), "setup_directories"));

  EkInstallHold::Hold();
  DirectoryPage()->GoNext();
  EkProcessingSetupPage* page = ProcessingPage();
  page->infoLabel->SetContent(EkContentHandle::FromText("Copying files...", 8));
  page->fileLabel->SetContent(EkContentHandle::FromText("readme.txt", 8));
  page->totalProgress->SetPosition(40);
  page->fileProgress->SetPosition(70);
  Drain();
  EXPECT_TRUE(MatchesGolden(Screenshot(), "setup_processing"));
  EkInstallHold::Release();
  FinishInstall();
}

}  // namespace

// Every error box of a failed installation names its paths as the user knows
// them ("/opt/..."), never in the stored drive form ("C:/opt/..."): a file
// where a folder goes, and a full disk at every step of a run in turn (the
// folders, the files, the uninstaller, the registry store, the menu entry
// and "setup.state").
TEST_F(SetupInstallPagesTest, ErrorBoxesNamePathsInTheirPosixForm) {
  const std::string product = Group("Core", "{maindir}", "", "<file name=\"readme.txt\" op=\"create\"/>") +
                              "<shortcut name=\"Read\" destination=\"{maindir}/readme.txt\"/>" + kSuccess +
                              "<onerror>" + Info("Bad") + "</onerror>";
  auto failedBox = [&](const std::string& folder, int64_t failStep) {
    Build(Def(Directory("maindir", C(folder)) + product), {{"readme.txt", "read me"}});
    responder->ExpectTitle(kError, kOk);
    ekos::FailWriteStep(failStep);
    DirectoryPage()->GoNext();
    FinishInstall();
    ekos::FailWriteStep(0);
    return Current() == "onerror" ? responder->Infos().back() : std::string();
  };
  auto drive = [](const std::string& text) {
    for (size_t i = 0; i + 2 < text.size(); ++i)
      if (std::isalpha(static_cast<unsigned char>(text[i])) && text[i + 1] == ':' && text[i + 2] == '/') return true;
    return false;
  };

  std::vector<std::string> boxes;
  for (int64_t n = 1;; ++n) {
    const std::string box = failedBox("full/Main", n);
    if (box.empty()) break;  // the run got through
    EXPECT_FALSE(drive(box)) << "step " << n << ": " << box;
    boxes.push_back(box);
    ASSERT_LT(n, 200);
  }
  for (const char* expected :
       {"Could not create path \"/full\".", "Could not create path \"/full/Main\".",
        "Error writing to file \"/full/Main/readme.txt\". Probably disk full.",
        "Error writing to file \"/full/Main/setup.exe\". Probably disk full.",
        "Cannot write \"/var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive\"",
        "Could not create file link at \"/usr/local/share/applications/Read.desktop\" to \"/full/Main/readme.txt\".",
        "Error writing to file \"/full/Main/setup.state\". Probably disk full."}) {
    bool shown = false;
    for (const std::string& box : boxes) shown = shown || box.find(expected) != std::string::npos;
    EXPECT_TRUE(shown) << expected;
  }
}

// A full disk: the built-in error page that follows the box names the cause
// the box gave, not corrupt files or missing rights.
TEST_F(SetupInstallPagesTest, TheErrorPageNamesAFullDisk) {
  const std::string product = Group("Core", "{maindir}", "", "<file name=\"readme.txt\" op=\"create\"/>") + kSuccess +
                              "<onerror><info type=\"error\"/></onerror>";
  for (int64_t n = 1;; ++n) {
    ASSERT_LT(n, 100) << "no step wrote the file";
    Build(Def(Directory("maindir", C("full/Main")) + product), {{"readme.txt", "read me"}});
    responder->ExpectTitle(kError, kOk);
    ekos::FailWriteStep(n);
    DirectoryPage()->GoNext();
    FinishInstall();
    ekos::FailWriteStep(0);
    ASSERT_EQ(Current(), "onerror");
    const std::string box = responder->Infos().back();
    if (box != "Error writing to file \"/full/Main/readme.txt\". Probably disk full.") continue;
    EXPECT_EQ(Shown(InfoPage("onerror")->infoText), "An error occurred during the installation: " + box);
    break;
  }
}
