// The mirror downloader's resume file, whole-file checks, names from the
// index, cancelling, and the downloaded installer (a signed shell script that
// writes a marker file).
#include "tests/installer/downloader_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace ektest {
namespace {

using StateTest = DownloaderTest;

// Covers what the downloader keeps between runs and what it does once the files are complete.
// Several tests write a state and a partly wrong file by hand, run once and read from the request
// log which parts were fetched. Others let a first run produce the state, disturb something and
// run again. The later tests add an installer: its signature must hold before the user is asked,
// and a function in the settings records a start in g_started instead of running it.
TEST_F(StateTest, CutsTheFileToTheSavedSizeAndGoesOnWithTheNextPart) {
  StartMirrors(1);
  ProductFile data = SplitFile("data.bin", "2", Bytes(10, 2000), 500);
  Publish({data});
  // A state has the form of an index with progress added to its <File> items, so one can be made
  // from IndexXml without a signature.
  auto state = ParseXml(IndexXml({data}));
  StateFile(*state, "data.bin")->SetAttribute("NextPartIndex", "2");
  StateFile(*state, "data.bin")->SetAttribute("NextPartSize", "1000");
  fs::create_directories(folder_);
  SaveState(*state);
  // 1000 right bytes are followed by 500 wrong ones, like a part cut off by a kill. Appending
  // without cutting first would leave the wrong bytes in the middle.
  WriteHost(folder_ / "data.bin", data.Content().substr(0, 1000) + Bytes(11, 500));

  ScriptedUi ui;
  Run(ui);
  EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  // Neither the index nor the two saved parts are requested.
  EXPECT_EQ(Requests(0), (std::vector<std::string>{PartPath("2", 2), PartPath("2", 3)}));
}

TEST_F(StateTest, SavedPartsMissingFromDiskStartTheFileAgain) {
  StartMirrors(1);
  ProductFile data = SplitFile("data.bin", "2", Bytes(12, 1500), 500);
  Publish({data});
  auto state = ParseXml(IndexXml({data}));
  StateFile(*state, "data.bin")->SetAttribute("NextPartIndex", "2");
  StateFile(*state, "data.bin")->SetAttribute("NextPartSize", "1000");
  fs::create_directories(folder_);
  SaveState(*state);
  // 700 bytes are fewer than the 1000 the state claims, so there is nothing sound to append to.
  WriteHost(folder_ / "data.bin", data.Content().substr(0, 700));

  ScriptedUi ui;
  Run(ui);
  EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  // Starting over here is not a failed download and must not use up one of the retries.
  EXPECT_EQ(Count(ui.lines, "Download failed, retrying..."), 0);
  // All three parts and no index, which the saved state replaces.
  EXPECT_EQ(Requests(0).size(), 3u);
}

TEST_F(StateTest, FinishedFileDeletedSinceIsFetchedAgainAndCountedOnce) {
  StartMirrors(1);
  ProductFile first = SplitFile("first.bin", "1", Bytes(20, 800), 400);
  ProductFile second = SplitFile("second.bin", "2", Bytes(21, 600), 300);
  Publish({first, second});
  ScriptedUi ui;
  Run(ui);
  ASSERT_TRUE(ui.errors.empty()) << ui.errors[0];
  fs::remove(folder_ / "first.bin");
  ScriptedUi again;
  Run(again);
  EXPECT_TRUE(again.errors.empty()) << again.errors[0];
  EXPECT_EQ(ReadHost(folder_ / "first.bin"), first.Content());
  EXPECT_EQ(Count(again.lines, "Download failed, retrying..."), 0);
  // The first file's 800 bytes must be taken off the count before they are fetched again.
  // Otherwise the progress would reach 2200 instead of the total of 1400.
  EXPECT_EQ(*std::max_element(again.positions.begin(), again.positions.end()), 1400);
  EXPECT_EQ(State()->GetAttribute("Downloaded").Utf8(), "1400");
  EXPECT_EQ(Requested(PartPath("1", 0)), 2);
  EXPECT_EQ(Requested(PartPath("2", 0)), 1);
}

TEST_F(StateTest, WholeFileMismatchRestartsAtMostThreeTimes) {
  StartMirrors(2);
  ProductFile data = SplitFile("data.bin", "3", Bytes(13, 900), 500);
  // Only the whole file's checksum is wrong. The parts keep their true ones, so each part is
  // accepted and the mismatch shows at the end.
  data.md5 = std::string(32, '0');
  Publish({data});
  ScriptedUi ui;
  Run(ui);
  EXPECT_EQ(ui.errors,
            std::vector<std::string>{"The file \"data.bin\" could not be downloaded correctly. The download failed."});
  // Three retries after the first attempt make four attempts, hence four checks and four requests
  // for each part.
  EXPECT_EQ(Count(ui.lines, "Download failed, retrying..."), 3);
  EXPECT_EQ(Count(ui.lines, "Checking file integrity..."), 4);
  EXPECT_EQ(Requested(PartPath("3", 0)), 4);
  EXPECT_EQ(Requested(PartPath("3", 1)), 4);
  auto state = State();
  EkXmlItem* file = StateFile(*state, "data.bin");
  // The file is left to start from its first part, so a later run does not take the rejected
  // content as done.
  EXPECT_EQ(file->GetAttribute("NextPartIndex").Utf8(), "0");
  EXPECT_EQ(file->FindAttributeIndex("Finished"), -1);
}

TEST_F(StateTest, CorruptStateFileIsReplacedByTheIndex) {
  StartMirrors(1);
  ProductFile data = SplitFile("data.bin", "4", Bytes(14, 300), 300);
  Publish({data});
  // One text has no mark-up at all, the other breaks off inside an element.
  for (const char* corrupt : {"no mark-up here", "<index Size=\"1\"><File"}) {
    SCOPED_TRACE(corrupt);
    fs::remove_all(folder_);
    WriteHost(folder_ / "downloader.dat", corrupt);
    ScriptedUi ui;
    Run(ui);
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
    EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
    EXPECT_EQ(State()->GetAttribute("Size").Utf8(), "300");
  }
  // One index for each of the two rounds, as neither damaged state could be used.
  EXPECT_EQ(Requested(IndexPath()), 2);
}

TEST_F(StateTest, NamesLeavingTheDownloadFolderAreRefused) {
  StartMirrors(1);
  ProductFile data = SplitFile("data.bin", "5", Bytes(15, 100), 100);
  struct Case {
    // Covers climbing out directly, climbing out after entering a folder, a rooted path, a drive
    // letter, and directories with either kind of slash.
    std::string file, directory;
  } cases[] = {{"../evil.bin", ""}, {"sub/../../evil.bin", ""}, {"/evil.bin", ""},
               {"C:/evil.bin", ""}, {"data.bin", "../evil"},    {"data.bin", "..\\evil"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.directory);
    fs::remove_all(folder_);
    ProductFile named = data;
    named.name = c.file;
    // The index is properly signed, so the refusal can come only from the name.
    PublishOn(0, {named},
              IndexXml({named}, c.directory.empty() ? std::vector<std::string>{} : std::vector{c.directory}));
    ScriptedUi ui;
    Run(ui);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("leaves its destination directory and is refused"), std::string::npos) << ui.errors[0];
    // The names are checked before a state is saved. A saved one would bring the bad name back on
    // the next run without asking for the index.
    EXPECT_FALSE(fs::exists(folder_ / "downloader.dat"));
  }
  // The download folder lies directly below root_, so "../evil.bin" would land here.
  EXPECT_FALSE(fs::exists(root_ / "evil.bin"));
  EXPECT_FALSE(fs::exists(root_ / "evil"));
  EXPECT_EQ(Requested(PartPath("5", 0)), 0);
}

TEST_F(StateTest, CancelAfterAPartSavesTheStateSilently) {
  StartMirrors(1);
  ProductFile data = SplitFile("data.bin", "6", Bytes(16, 1200), 400);
  Publish({data});
  ScriptedUi ui;
  ui.cancelAfterPositions = 2;  // the start position, then the first part
  Run(ui);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(ui.informations.empty());
  auto state = State();
  EXPECT_EQ(StateFile(*state, "data.bin")->GetAttribute("NextPartIndex").Utf8(), "1");
  EXPECT_EQ(StateFile(*state, "data.bin")->GetAttribute("NextPartSize").Utf8(), "400");
  EXPECT_EQ(state->GetAttribute("DownloadedTotal").Utf8(), "400");

  // Cancel seen at a text update is reported.
  ScriptedUi early;
  // Set before the run begins, so the cancel is met at a line text and not after a part.
  early.cancel = true;
  Run(early);
  EXPECT_EQ(early.errors, std::vector<std::string>{"Processing has been cancelled."});

  ScriptedUi rest;
  Run(rest);
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  EXPECT_EQ(Requested(PartPath("6", 0)), 1);
  // Progress resumes at the 400 bytes saved by the first run, not at zero.
  EXPECT_EQ(rest.positions.front(), 400);
}

TEST_F(StateTest, MirrorListThatIsNoXmlGoesToTheCaller) {
  ScriptedUi ui;
  // The second list opens as <mirrors> but closes as </list>.
  for (const std::string& list : {std::string("not a list"), std::string("<mirrors ID=\"prod\"></list>")}) {
    EkMemoryStream stream;
    stream.Write(list.data(), static_cast<int32_t>(list.size()));
    stream.Seek(0, EkSeekBegin);
    EXPECT_THROW(RunDownloader(stream, EkPacker::LogicalFromHost(program_.string()), ui, ui, settings_), EkException);
  }
  // The exception comes before any window is opened. The lists below are well-formed XML, and
  // their faults are shown in an error box instead.
  EXPECT_TRUE(ui.titles.empty());
  struct Case {
    std::string list, error;
  } cases[] = {{"<mirrors><Mirror>http://127.0.0.1:1</Mirror></mirrors>", "Could not find required attribute (ID)."},
               {"<mirrors ID=\"prod\"/>", kNoMirrors}};
  for (const Case& c : cases) {
    ScriptedUi boxed;
    EkMemoryStream stream;
    stream.Write(c.list.data(), static_cast<int32_t>(c.list.size()));
    stream.Seek(0, EkSeekBegin);
    RunDownloader(stream, EkPacker::LogicalFromHost(program_.string()), boxed, boxed, settings_);
    EXPECT_EQ(boxed.errors, std::vector<std::string>{c.error});
  }
}

// The installers the downloader started through the settings' runner.
std::vector<std::string> g_started;
// A plain function writing to a global, because the settings hold a function pointer without any
// context.
void RecordStart(const EkString& path) { g_started.push_back(path.Utf8()); }

class InstallerTest : public DownloaderTest {
 protected:
  void SetUp() override {
    DownloaderTest::SetUp();
    // The list outlives each test, so it is emptied before the next.
    g_started.clear();
    settings_.runInstaller = &RecordStart;
  }

  // A harmless installer: writes the count and the list of its arguments.
  std::string Script() const {
    // The shell fills in "$#" and "$@" when the script runs. Started without arguments it writes
    // just "0" and a line end.
    return "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + (root_ / "marker").string() + "'\n";
  }
  // The marker's content once it appears (the installer is not waited for).
  std::string Marker() const {
    // Waits up to 500 * 20 ms, which is 10 seconds, and then returns an empty text that fails the
    // caller's comparison.
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      // The shell creates the file before printf fills it, so an empty one is not ready yet. On an
      // error file_size returns a huge value, which is why ec is tested too.
      if (fs::file_size(root_ / "marker", ec) > 0 && !ec) return ReadHost(root_ / "marker");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  // Removes the download folder with its state, so the next run fetches the new index instead of
  // going on with the old files.
  void Republish(const std::vector<ProductFile>& files) {
    fs::remove_all(folder_);
    fs::remove(root_ / "marker");
    Publish(files);
  }
};

TEST_F(InstallerTest, SignedInstallerIsVerifiedStrippedAndRun) {
  StartMirrors(1);
  for (const char* name : {"setup.exe", "SETUP.EXE"}) {
    SCOPED_TRACE(name);
    // The signature is part of the published file, so the parts and checksums in the index cover
    // the trailer as well.
    ProductFile setup = SplitFile(name, "1", Signed(Script(), key_), 40);
    ProductFile data = SplitFile("setup.dat", "2", Bytes(17, 500), 500);
    Republish({setup, data});

    ScriptedUi declined;
    // Set again because the second half of the previous round cleared it.
    settings_.runInstaller = &RecordStart;
    Run(declined);
    EXPECT_TRUE(declined.errors.empty()) << declined.errors[0];
    EXPECT_EQ(declined.questions, std::vector<std::string>{kRunQuestion});
    // The trailer has been cut off after the check, leaving just the script.
    EXPECT_EQ(ReadHost(folder_ / name), Script());
    struct stat st {};
    ASSERT_EQ(::stat((folder_ / name).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_TRUE(g_started.empty());

    // Everything is finished now; the verified installer is offered again and
    // run as a program.
    ScriptedUi accepted;
    accepted.answer = true;
    // Without a runner of the test's own the downloader starts the file itself, which also proves
    // that the execute permission works.
    settings_.runInstaller = nullptr;
    Run(accepted);
    EXPECT_TRUE(accepted.errors.empty()) << accepted.errors[0];
    EXPECT_EQ(accepted.questions, std::vector<std::string>{kRunQuestion});
    EXPECT_EQ(Marker(), "0\n");
  }
}

TEST_F(InstallerTest, InstallerWithoutTheMakersSignatureIsNeverRun) {
  StartMirrors(1);
  const std::string refused =
      "The downloaded file \"setup.exe\" does not carry the maker's valid signature. The download failed.";
  // Signed by someone else: refused when it finishes, and deleted.
  ProductFile setup = SplitFile("setup.exe", "1", Signed(Script(), otherKey_), 40);
  Republish({setup});
  ScriptedUi ui;
  ui.answer = true;
  Run(ui);
  EXPECT_EQ(ui.errors, std::vector<std::string>{refused});
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_FALSE(fs::exists(folder_ / "setup.exe"));
  // The index lists no directories, so the first item is the installer's <File>. It must not count
  // as finished, or a later run would take the refused file as complete.
  EXPECT_EQ(State()->SubItems()[0]->FindAttributeIndex("Finished"), -1);

  // A file that the index does not list is checked before it is offered.
  ProductFile data = SplitFile("data.bin", "2", Bytes(18, 100), 100);
  Republish({data});
  // Written after Republish, which deletes the folder. The run then finds an installer that it did
  // not download.
  WriteHost(folder_ / "setup.exe", Script());
  ScriptedUi foreign;
  foreign.answer = true;
  Run(foreign);
  EXPECT_EQ(foreign.errors, std::vector<std::string>{refused});
  EXPECT_TRUE(foreign.questions.empty());
  // Unlike a refused download, a file that was already there is left as it was.
  EXPECT_EQ(ReadHost(folder_ / "setup.exe"), Script());
  EXPECT_TRUE(g_started.empty());
}

TEST_F(InstallerTest, WithoutAnInstallerTheDownloadIsJustReported) {
  StartMirrors(1);
  // The name ends in ".exe" but lacks "setup", so no question is asked even though the script
  // would answer yes.
  ProductFile other = SplitFile("installer.exe", "1", Bytes(19, 100), 100);
  Republish({other});
  ScriptedUi ui;
  ui.answer = true;
  Run(ui);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(ui.informations, std::vector<std::string>{kDone});
}

}  // namespace
}  // namespace ektest
