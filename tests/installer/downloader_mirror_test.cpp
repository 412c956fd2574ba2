// The mirror downloader against real mirror processes: which mirror serves
// what, failing and misbehaving mirrors, the signed index, and a downloader
// killed in the middle of a part.
#include "tests/installer/downloader_fixture.h"

#include "core/ek_startup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ektest {
namespace {

using MirrorTest = DownloaderTest;

// Checks the choice of a starting mirror by itself, then runs whole downloads against mirrors that
// refuse, lack files, send wrong or endless data or carry a badly signed index. The index is asked
// for in list order, while parts begin at the mirror picked from the clock and move on after a
// failure, staying with the mirror that worked. The request logs prove this, so most tests compare
// exact lists or totals of requests. Where a test runs the downloader again, it relies on the
// state that the run before left in the download folder.
TEST(DownloaderStartTest, FirstMirrorFromOneStepOfTheClock) {
  // From clock 0 one step gives 0 * 214013 + 2531011, and shifting that right by 16 bits leaves
  // 38.
  EXPECT_EQ(EkFirstMirror(0, 3), 38 % 3);
  EXPECT_EQ(EkRandomState, 2531011u);
  EXPECT_EQ(EkFirstMirror(0, 1), 0);
  EXPECT_EQ(EkMirrorBase("http://h/a", "id"), EkMirrorBase("http://h/a/", "id"));
  EXPECT_EQ(EkMirrorBase("http://h/a", "id").Utf8(), "http://h/a/id/");
  // Both "setup" and a final ".exe" are needed, in any letter case. Text may stand before, between
  // or around them, but nothing may follow the extension.
  for (const char* name : {"setup.exe", "SETUP.EXE", "MySetup-1.2.exe"}) EXPECT_TRUE(EkIsInstallerName(name)) << name;
  for (const char* name : {"installer.exe", "setup.dat", "setup.exe.txt", "setu.exe"})
    EXPECT_FALSE(EkIsInstallerName(name)) << name;
}

TEST_F(MirrorTest, RefusingFirstMirrorIsPassedOver) {
  StartMirrors(3, {0});
  // 4000 bytes by 900 make five parts, and the other file is a single one, so the total is 4100
  // bytes in six parts.
  ProductFile data = SplitFile("data.bin", "3", Bytes(1, 4000), 900);
  ProductFile other = SplitFile("sub/other.bin", "4", Bytes(2, 100), 100);
  Publish({data, other}, {"sub", "empty/deeper"});
  // The parts are made to begin at the refusing mirror, so its failure is met on the first part as
  // well as on the index.
  FirstMirror(0, 3);
  ScriptedUi ui;
  Run(ui);

  EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
  EXPECT_EQ(ui.informations, std::vector<std::string>{kDone});
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  EXPECT_EQ(ReadHost(folder_ / "sub" / "other.bin"), other.Content());
  EXPECT_TRUE(fs::is_directory(folder_ / "empty" / "deeper"));
  // The index from the first mirror that answers; the parts from the mirror
  // after the refusing one, which stays in use.
  EXPECT_EQ(Requests(1), (std::vector<std::string>{IndexPath(), PartPath("3", 0), PartPath("3", 1), PartPath("3", 2),
                                                   PartPath("3", 3), PartPath("3", 4), PartPath("4", 0)}));
  EXPECT_TRUE(Requests(2).empty());

  EXPECT_EQ(ui.titles, std::vector<std::string>{"prod downloader"});
  EXPECT_EQ(ui.lines.front(), "Connecting the download server...");
  // One check for each of the two files.
  EXPECT_EQ(Count(ui.lines, "Checking file integrity..."), 2);
  EXPECT_EQ(ui.rangeMaximum, 4100);
  EXPECT_EQ(ui.positions.back(), 4100);
  EXPECT_EQ(ui.statisticsResets, 1);
  ASSERT_EQ(ui.statistics.size(), 1u);  // after the fourth part
  EXPECT_EQ(ui.statistics[0].rfind("Speed: ", 0), 0u) << ui.statistics[0];
  // 3600 is four parts of 900 bytes.
  EXPECT_NE(ui.statistics[0].find("\nDownloaded: 3600 B\nTotal size: 4100 B"), std::string::npos) << ui.statistics[0];

  auto state = State();
  EXPECT_EQ(state->GetAttribute("Downloaded").Utf8(), "4100");
  EXPECT_EQ(state->GetAttribute("DownloadedTotal").Utf8(), "4100");
  EXPECT_EQ(StateFile(*state, "data.bin")->GetAttribute("Finished").Utf8(), "1");

  // A second run finds everything finished and fetches nothing.
  ScriptedUi again;
  Run(again);
  EXPECT_EQ(again.informations, std::vector<std::string>{kDone});
  // Still the index and six parts of the first run. The saved state also spares fetching the index
  // again.
  EXPECT_EQ(Requests(1).size(), 7u);
}

TEST_F(MirrorTest, BadPartMovesOnToTheNextMirror) {
  StartMirrors(3);
  ProductFile data = SplitFile("data.bin", "7", Bytes(3, 2000), 500);
  Publish({data});
  // Because the length is right, only the part's checksum can reveal the damage. This must follow
  // Publish, which would overwrite it.
  WriteHost(MirrorRoot(0) / "files" / kId / "7.1.zip", Bytes(99, 500));  // right size, wrong bytes
  FirstMirror(0, 3);
  ScriptedUi ui;
  Run(ui);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  EXPECT_EQ(Requests(0), (std::vector<std::string>{IndexPath(), PartPath("7", 0), PartPath("7", 1)}));
  // Part 0 was good and is kept. Only the bad part is repeated, and the rest stays with this
  // mirror instead of going back to the first.
  EXPECT_EQ(Requests(1), (std::vector<std::string>{PartPath("7", 1), PartPath("7", 2), PartPath("7", 3)}));
  EXPECT_TRUE(Requests(2).empty());
}

TEST_F(MirrorTest, EveryMirrorFailingTenTimesSavesTheResumePoint) {
  StartMirrors(3, {0});
  // Parts of 600, 600, 600 and 100 bytes. Two of them arrive before the missing one, which makes
  // the resume point part 2 at 1200 bytes.
  ProductFile data = SplitFile("data.bin", "5", Bytes(4, 1900), 600);
  Publish({data});
  Behave(1, "missing 5.2.zip\n");
  Behave(2, "missing 5.2.zip\n");
  FirstMirror(0, 3);
  ScriptedUi ui;
  Run(ui);
  EXPECT_EQ(ui.errors, std::vector<std::string>{kNoMirrors});
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(ui.informations.empty());
  // Ten tries from mirror 1 on: 1 2 0 1 2 0 1 2 0 1, three of them refused.
  EXPECT_EQ(Requested(PartPath("5", 2)), 7);
  auto state = State();
  EkXmlItem* file = StateFile(*state, "data.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetAttribute("NextPartIndex").Utf8(), "2");
  EXPECT_EQ(file->GetAttribute("NextPartSize").Utf8(), "1200");
  EXPECT_EQ(state->GetAttribute("DownloadedTotal").Utf8(), "1200");
  // The file on disk must agree with NextPartSize, as the next run appends from there.
  EXPECT_EQ(fs::file_size(folder_ / "data.bin"), 1200u);

  // The next run resumes with the third part.
  Behave(1, "");
  Behave(2, "");
  ScriptedUi again;
  Run(again);
  EXPECT_TRUE(again.errors.empty());
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  // One request over both runs shows that the finished parts were not fetched again.
  EXPECT_EQ(Requested(PartPath("5", 0)), 1);
  EXPECT_EQ(Requested(PartPath("5", 1)), 1);
  EXPECT_EQ(Requested(IndexPath()), 1);
}

TEST_F(MirrorTest, EndlessAndOversizedPartsAreCutOff) {
  // With the index's "Size", and without it (the part size limit).
  for (bool withSize : {true, false}) {
    SCOPED_TRACE(withSize);
    // Each round starts from nothing. Old servers are stopped before their folders go, and the
    // ports are dropped so that the list names only the new mirrors. Deleting the folders also
    // empties the request logs.
    fs::remove_all(folder_);
    servers_.clear();
    ports_.clear();
    for (int i = 0; i < 3; ++i) fs::remove_all(MirrorRoot(i));
    StartMirrors(3);
    ProductFile data = SplitFile("data.bin", "9", Bytes(5, 3000), 1000);
    std::string index = IndexXml({data}, {}, withSize ? 0 : -1);
    // PublishOn is used because Publish builds its own index, which always has a "Size".
    for (int i = 0; i < 3; ++i) PublishOn(i, {data}, index);
    // With a "Size" the part limit is raised to 1 GiB, so that only the total of 3000 bytes can
    // stop the transfer. Without it the limit of 64 KiB has to.
    settings_.maxPartSize = withSize ? int64_t{1} << 30 : 64 * 1024;
    Behave(0, "endless .zip\n");
    // One byte over the limit in force: 3001 against 3000, or 65537 against 65536.
    WriteHost(MirrorRoot(1) / "files" / kId / "9.0.zip", Bytes(6, withSize ? 3001 : 64 * 1024 + 1));
    FirstMirror(0, 3);
    ScriptedUi ui;
    Run(ui);
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
    EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
    // The index is still expected from mirror 0, whose rule for ".zip" is meant to affect only the
    // parts.
    EXPECT_EQ(Requests(0), (std::vector<std::string>{IndexPath(), PartPath("9", 0)}));
    EXPECT_EQ(Requests(1), std::vector<std::string>{PartPath("9", 0)});
    EXPECT_EQ(Count(Requests(2), PartPath("9", 0)), 1);
  }
}

TEST_F(MirrorTest, IndexMustCarryTheMakersSignature) {
  StartMirrors(2);
  ProductFile data = SplitFile("data.bin", "1", Bytes(7, 300), 100);
  std::string index = IndexXml({data});
  PublishOn(0, {data}, index);
  PublishOn(1, {data}, index);
  // The first mirror's index is signed by someone else: the second one's is taken.
  WriteHost(MirrorRoot(0) / "files" / kId / "INDEX.ZIP", Signed(index, otherKey_));
  ScriptedUi ui;
  Run(ui);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_EQ(ReadHost(folder_ / "data.bin"), data.Content());
  EXPECT_EQ(Count(Requests(1), IndexPath()), 1);

  // No mirror has a signed index: nothing is fetched or saved.
  fs::remove_all(folder_);
  // Now neither index is acceptable: mirror 0 still has the foreign signature, and this one has no
  // trailer at all.
  WriteHost(MirrorRoot(1) / "files" / kId / "INDEX.ZIP", index);
  ScriptedUi refused;
  Run(refused);
  EXPECT_EQ(refused.errors, std::vector<std::string>{"The downloaded file \"INDEX.ZIP\" does not carry the maker's "
                                                     "valid signature. The download failed."});
  EXPECT_FALSE(fs::exists(folder_ / "downloader.dat"));
  // The single request dates from the first run, so the refused run asked for no part.
  EXPECT_EQ(Requested(PartPath("1", 0)), 1);

  // No mirror answers at all.
  servers_.clear();
  // The ports remain in the mirror list, so both addresses are tried and neither has a server
  // behind it.
  ScriptedUi none;
  Run(none);
  EXPECT_EQ(none.errors, std::vector<std::string>{
                             "Could not connect to any download server. Please check your internet connection."});
}

TEST_F(MirrorTest, KilledDuringAPartFinishesIdenticalOnTheNextRun) {
  StartMirrors(2);
  ProductFile small = SplitFile("small.bin", "1", Bytes(8, 2000), 2000);
  ProductFile big = SplitFile("big.bin", "2", Bytes(9, 240 * 1024), 120 * 1024);
  Publish({small, big});
  // Both mirrors are slowed, so the kill can hit a transfer whichever of them serves the part.
  Behave(0, "rate 100000\n");
  Behave(1, "rate 100000\n");
  fs::create_directories(folder_);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips destructors and the test framework. Otherwise it
  // would stop the servers and delete the temporary folder that the parent still needs.
  if (child == 0) {
    ScriptedUi ui;
    std::string list = MirrorList();
    EkMemoryStream stream;
    stream.Write(list.data(), static_cast<int32_t>(list.size()));
    stream.Seek(0, EkSeekBegin);
    RunDownloader(stream, EkPacker::LogicalFromHost(program_.string()), ui, ui, settings_);
    ::_exit(0);
  }
  // Killed once the second part of the big file is arriving.
  bool midPart = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!midPart && std::chrono::steady_clock::now() < deadline) {
    // The file does not exist at first, and the error code turns that into another round instead
    // of an exception.
    std::error_code ec;
    auto size = fs::file_size(folder_ / "big.bin", ec);
    // The first part ends at 122880 bytes. Going 8192 beyond it means the second part has begun
    // and is being written to disk.
    midPart = !ec && size > 120 * 1024 + 8 * 1024;
    if (!midPart) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Asserted only after the child has been killed and waited for, so a failure leaves no process
  // behind.
  ASSERT_TRUE(midPart);
  // The full size here would mean that the kill came too late to test anything.
  ASSERT_LT(fs::file_size(folder_ / "big.bin"), 240u * 1024);

  Behave(0, "");
  Behave(1, "");
  ScriptedUi ui;
  Run(ui);
  EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
  EXPECT_EQ(ReadHost(folder_ / "big.bin"), big.Content());
  EXPECT_EQ(ReadHost(folder_ / "small.bin"), small.Content());
  EXPECT_EQ(Requested(PartPath("1", 0)), 1);  // finished before the kill
  // The killed run had already saved its state, so the next one does not need the index.
  EXPECT_EQ(Requested(IndexPath()), 1);
}

}  // namespace
}  // namespace ektest
