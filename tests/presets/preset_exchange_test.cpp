// The online preset exchange against a recording server on 127.0.0.1 with
// scripted replies and a fake clock: the whole run, the received walk, the
// merge, the upload selection, bounded and refused replies, cancelling, and
// the start rule of the preset window.
#include "presets/ek_preset_exchange.h"

#include "core/ek_exception.h"
#include "presets/ek_preset_manager.h"
#include "streams/net/ek_socket.h"
#include "tests/presets/preset_fixtures.h"
#include "tests/streams/net_test_server.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using EkPresetTest::PresetFiles;
using EkPresetTest::Text;
using EkPresetTest::Xml;

// The message for a server that answers with something unusable. A connection that fails has a
// message of its own, and the test with the vanishing server tells the two apart.
constexpr const char* kNoServer = "Could not access the preset exchange server.";
// The one moment the fake clock knows. It comes back as LastOnlineExchange in the saved files and
// is the reference for the interval test.
constexpr const char* kNow = "2026-12-15 10:00:00";

EkDateTime FakeNow() { return EkDateTime::Parse(kNow); }

// Lets the XML literals use single quotes without escapes. Every apostrophe is turned into a
// double quote, so a literal cannot contain one as text.
std::string Q(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return text;
}

// rootAttributes is put directly behind the root's name and therefore has to begin with a blank,
// as in " ExchangeIndex='10'", or be empty.
std::string Doc(const std::string& type, const std::string& rootAttributes, const std::string& body) {
  return Q("<?xml version='1.0' encoding='utf-8'?>\n<" + type + "presets" + rootAttributes + ">" + body + "</" + type +
           "presets>\n");
}

// The length is taken from the body, so an empty body is a complete reply with length 0 and not a
// broken connection.
std::string Reply(const std::string& body, const std::string& status = "200 OK") {
  return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The hexadecimal zlib form the server sends and the client uploads.
std::string Packed(const std::string& xml) { return EkPresetExchange::EncodeUpload(*Xml(Q(xml))).Utf8(); }

// The recorded requests have plain newlines as line ends, so the first empty line separates header
// and body. A request without one gives an empty body.
std::string BodyOf(const std::string& request) {
  const size_t end = request.find("\n\n");
  return end == std::string::npos ? "" : request.substr(end + 2);
}

// The smallest kind that the manager accepts: loading and saving succeed without touching the
// preset, and the list text is the preset's name.
class NamedKind : public EkObject {
 public:
  bool LoadPreset(EkXmlItem&) { return true; }
  bool SavePreset(EkXmlItem&) { return true; }
  bool MakePresetText(EkXmlItem& preset, EkContentHandle& content, EkControl*) {
    content = EkContentHandle::FromText(preset.GetAttribute("name"), EkContentData::kDefaultTextAlignment);
    return true;
  }
};

using Manager = EkPresetManagerT<NamedKind>;

class PresetExchangeTest : public ::testing::Test {
 protected:
  // Sockets have to be started before a test creates its server. The type name chosen here decides
  // the file, its root element and the id sent to the server, and a test may change it before the
  // run.
  PresetExchangeTest() {
    EkSocketsStartup();
    EkPresetExchange::SetClock(&FakeNow);
    manager.typeName = "StepSequence";
    manager.target = &kind;
  }
  // Clock and observer are static. Observers in these tests capture local variables by reference,
  // which are gone once the test body has ended.
  ~PresetExchangeTest() override {
    EkPresetExchange::SetClock(nullptr);
    EkPresetExchange::progressObserver = nullptr;
  }

  // Runs the exchange against server; the result, or the message it threw.
  std::string Run(ektest::RecordingServer& server) {
    try {
      return std::to_string(manager.ExchangeOnline(Address(server), nullptr));
    } catch (const EkException& e) {
      return e.Message().Utf8();
    }
  }
  // The port differs from server to server, so the address has to be made anew for each one.
  static EkString Address(ektest::RecordingServer& server) {
    return EkString::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()));
  }
  // The file as compact text ("" when missing).
  std::string File() {
    // Reads the file of the current type name and brings it into the compact form of the expected
    // texts, so line breaks and the XML header do not matter in the comparison.
    const std::string bytes = files.Read(manager.typeName.Utf8());
    return bytes.empty() ? "" : Text(bytes);
  }

  // Members are destroyed in reverse order: the manager goes before the kind it points to, and the
  // control host goes last.
  EkTest::EkTestControlHost host;
  PresetFiles files;
  NamedKind kind;
  Manager manager;
};

// The local root index is 10. From the server, index 3 lies below it and is dropped, 10 and 12 are
// added, and MINE matches the local Mine apart from case. The largest index received is 12, so the
// root and the two added presets get 13.
TEST_F(PresetExchangeTest, NewPresetsAtOrAboveTheRootIndexAreMergedAndOwnOnesUploaded) {
  files.Write("StepSequence", Doc("StepSequence", " ExchangeIndex='10'",
                                  "<preset name='Mine' v='1'/><preset name='Preset 1'/>"
                                  "<preset name='Old' ExchangeIndex='4'/>"));
  // The first reply answers the download and the second the upload. A test that expects no upload
  // scripts the first one alone.
  ektest::RecordingServer server({Reply(Packed("<x><preset name='Three' ExchangeIndex='3'/>"
                                               "<preset name='Ten' ExchangeIndex='10' v='t'/>"
                                               "<preset name='MINE' ExchangeIndex='11'/>"
                                               "<preset name='twelve' ExchangeIndex='12'/></x>")),
                                  Reply("OK\n")});
  std::vector<double> bars;
  EkPresetExchange::progressObserver = [&](EkProgressWindow& w) { bars.push_back(w.positions[0]); };
  EXPECT_EQ(Run(server), "2");
  // The bar's position after each report. Other tests use these numbers to step in at a chosen
  // moment: 1 is during the download, 2 after it, and 4 before the upload connects.
  EXPECT_EQ(bars, (std::vector<double>{1, 2, 3, 4, 5, 5}));
  // After the upload, local presets without an index get 0, including "Preset 1", which was not
  // itself sent. Old keeps its 4.
  EXPECT_EQ(File(), Text(Q("<StepSequencepresets ExchangeIndex='13' LastOnlineExchange='2026-12-15 10:00:00'>"
                           "<preset name='Mine' v='1' ExchangeIndex='0'/><preset name='Preset 1' ExchangeIndex='0'/>"
                           "<preset name='Old' ExchangeIndex='4'/><preset name='Ten' ExchangeIndex='13' v='t'/>"
                           "<preset name='twelve' ExchangeIndex='13'/></StepSequencepresets>")));

  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find('\n')), "POST / HTTP/1.0");
  EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(server.Port()) + "\n"), std::string::npos);
  EXPECT_EQ(BodyOf(requests[0]), "id=StepSequence&cmd=receive");
  const std::string prefix = "id=StepSequence&cmd=send&data=";
  const std::string upload = BodyOf(requests[1]);
  ASSERT_EQ(upload.substr(0, prefix.size()), prefix);
  const std::string data = upload.substr(prefix.size());
  // The upload uses upper-case hexadecimal digits, so no letter from a to f may occur in it.
  EXPECT_TRUE(std::none_of(data.begin(), data.end(), [](char c) { return c >= 'a' && c <= 'f'; }));
  EkXmlItem sent;
  // The upload has the same form as a reply, so the client's own reader can decode it. Of the
  // local presets just Mine was sent: "Preset 1" is held back by its name and Old by its index.
  ASSERT_TRUE(EkPresetExchange::ReadReply(reinterpret_cast<const uint8_t*>(data.data()), data.size(), sent));
  // The document as it stood before the stamps: the old root index, the new time.
  EXPECT_EQ(Text(sent), Text(Q("<StepSequencepresets ExchangeIndex='10' LastOnlineExchange='2026-12-15 10:00:00'>"
                               "<preset name='Mine' v='1'/></StepSequencepresets>")));
}

TEST_F(PresetExchangeTest, UnnamedLocalPresetsTakeNoPartAndAreNotSent) {
  manager.typeName = "ekcolor";
  files.Write("ekcolor", Doc("ekcolor", "", "<preset value='FF0000FF'/><preset value='00FF00FF'/>"));
  // One reply is enough, because presets without a name are not uploaded and no second connection
  // is made. Without an upload they also stay unstamped.
  ektest::RecordingServer server({Reply(Packed("<x><preset name='Red' value='FF0000FF' ExchangeIndex='0'/></x>"))});
  EXPECT_EQ(Run(server), "1");
  // A root without an index counts as 0, so Red with index 0 is accepted. The largest index
  // received is 0, and root and preset are stored with 1.
  EXPECT_EQ(File(), Text(Q("<ekcolorpresets ExchangeIndex='1' LastOnlineExchange='2026-12-15 10:00:00'>"
                           "<preset value='FF0000FF'/><preset value='00FF00FF'/>"
                           "<preset name='Red' value='FF0000FF' ExchangeIndex='1'/></ekcolorpresets>")));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(BodyOf(requests[0]), "id=ekcolor&cmd=receive");
}

TEST_F(PresetExchangeTest, TheReceivedWalkKeepsIndexesFromTheRootIndexOn) {
  struct Case {
    const char* received;
    int64_t localIndex;
    const char* kept;
    int64_t largest;
  };
  const Case cases[] = {
      // First exchange: every indexed preset, unindexed ones dropped.
      {"<x><preset name='a' ExchangeIndex='0'/><preset name='b'/><preset name='c' ExchangeIndex='5'/></x>", 0,
       "<x><preset name='a' ExchangeIndex='0'/><preset name='c' ExchangeIndex='5'/></x>", 5},
      {"<x><preset name='a' ExchangeIndex='0'/></x>", 0, "<x><preset name='a' ExchangeIndex='0'/></x>", 0},
      {"<x v='1'><preset name='b'/></x>", 0, "<x v='1'/>", 0},
      // Below the root index: gone, but still counted in the largest.
      {"<x><Directory Name='D'><preset name='a' ExchangeIndex='7'><preset/></preset>"
       "<preset name='b' ExchangeIndex='9'/></Directory></x>",
       9, "<x><Directory Name='D'><preset name='b' ExchangeIndex='9'/></Directory></x>", 9},
      {"<x><preset name='a' ExchangeIndex='3'/></x>", 10, "<x/>", 3},
  };
  for (const Case& c : cases) {
    auto received = Xml(Q(c.received));
    // Starts with a value that no case expects, so the function has to set it itself. The third
    // case shows this: no preset there has an index, and the result is 0.
    int64_t largest = -5;
    EXPECT_TRUE(EkPresetExchange::FilterReceived(*received, c.localIndex, largest)) << c.received;
    EXPECT_EQ(Text(*received), Text(Q(c.kept))) << c.received;
    EXPECT_EQ(largest, c.largest) << c.received;
  }
  // Trees that are no answer.
  for (const char* bad : {"<x><preset ExchangeIndex='3'/></x>", "<x><Directory><preset name='a'/></Directory></x>",
                          "<x><Directory Name='D'><preset ExchangeIndex='1' name='a'/><preset/></Directory></x>"}) {
    int64_t largest = 0;
    EXPECT_FALSE(EkPresetExchange::FilterReceived(*Xml(Q(bad)), 0, largest)) << bad;
  }
  // The loop runs to the limit inclusive, which gives one preset too many. They have no index and
  // would be dropped by the walk, yet they count towards the limit.
  std::string many = "<x>";
  for (int i = 0; i <= kMaxExchangePresets; ++i) many += "<preset name='p'/>";
  int64_t largest = 0;
  EXPECT_FALSE(EkPresetExchange::FilterReceived(*Xml(Q(many + "</x>")), 0, largest));
}

TEST_F(PresetExchangeTest, MergeAddsNewNamesAndFoldersAndMergesKnownFolders) {
  struct Case {
    const char* local;
    const char* received;
    const char* merged;
    int32_t added;
  };
  const Case cases[] = {
      // A name known in any case leaves the local preset alone; a doubled new name comes twice.
      {"<r><preset name='Kick' v='local'/><preset/></r>",
       "<x><preset name='KICK' v='remote'/><preset name='Snare' ExchangeIndex='2'/><preset name='Snare' v='2'/></x>",
       "<r><preset name='Kick' v='local'/><preset/><preset name='Snare' ExchangeIndex='7'/>"
       "<preset name='Snare' v='2' ExchangeIndex='7'/></r>",
       2},
      // A new folder comes whole, stamped at every depth, also without presets.
      {"<r/>",
       "<x><Directory Name='New'><preset name='a' ExchangeIndex='1'/><Directory Name='Sub'>"
       "<preset name='b'/></Directory></Directory><Directory Name='Empty'/></x>",
       "<r><Directory Name='New'><preset name='a' ExchangeIndex='7'/><Directory Name='Sub'>"
       "<preset name='b' ExchangeIndex='7'/></Directory></Directory><Directory Name='Empty'/></r>",
       2},
      // A known folder is merged by name, a preset there only when new in it.
      {"<r><preset name='a'/><Directory Name='Drums'><preset name='Kick'/></Directory></r>",
       "<x><Directory Name='drums'><preset name='kick'/><preset name='a'/></Directory></x>",
       "<r><preset name='a'/><Directory Name='Drums'><preset name='Kick'/><preset name='a' ExchangeIndex='7'/>"
       "</Directory></r>",
       1},
  };
  for (const Case& c : cases) {
    auto local = Xml(Q(c.local));
    auto received = Xml(Q(c.received));
    // A preset that is taken over gets the index 7 passed here, whatever it brought along: Snare
    // came with 2 and is stored with 7. Names are compared folder by folder, so "a" in the root
    // does not keep "a" out of Drums.
    EXPECT_EQ(EkPresetManagerBase::MergeExchangedPresets(*local, *received, 7), c.added) << c.received;
    EXPECT_EQ(Text(*local), Text(Q(c.merged))) << c.received;
  }
  auto local = Xml("<r/>");
  // A received preset without a name throws, whereas a local one is tolerated, as in the first
  // case above.
  EXPECT_THROW(EkPresetManagerBase::MergeExchangedPresets(*local, *Xml("<x><preset/></x>"), 1), EkException);
}

TEST_F(PresetExchangeTest, StampingWithoutOverwriteMarksOnlyUnindexedPresets) {
  auto doc =
      Xml(Q("<r><preset ExchangeIndex='4'/><preset/><Directory Name='D'><preset/>"
            "<Directory Name='E'><preset ExchangeIndex='2'/></Directory></Directory><other/></r>"));
  // Returns the number of presets it changed. The two without an index get 0, at whatever depth,
  // the 4 and the 2 stay, and the element that is no preset is passed over.
  EXPECT_EQ(EkPresetManagerBase::SetPresetExchangeIndex(*doc, false, "0"), 2);
  EXPECT_EQ(Text(*doc), Text(Q("<r><preset ExchangeIndex='4'/><preset ExchangeIndex='0'/><Directory Name='D'>"
                               "<preset ExchangeIndex='0'/><Directory Name='E'><preset ExchangeIndex='2'/>"
                               "</Directory></Directory><other/></r>")));
  // With overwrite, the four presets are stamped and counted, including those that have just
  // received 0.
  EXPECT_EQ(EkPresetManagerBase::SetPresetExchangeIndex(*doc, true, "9"), 4);
}

TEST_F(PresetExchangeTest, TheUploadLeavesExchangedPresetAndPresetNamesAtHome) {
  struct Case {
    const char* local;
    const char* upload;
    int32_t count;
  };
  // Names that begin with "Preset" in any case stay at home, so "presets" does as well, while "My
  // Preset" and the shorter "Pre" are sent. An index of 0 is still an index and marks Got as
  // exchanged.
  const Case cases[] = {
      {"<r a='1'><preset name='Preset 1'/><preset name='PRESET'/><preset name='presets'/><preset name='My Preset'/>"
       "<preset name='Pre'/><preset/><preset name='Got' ExchangeIndex='0'/></r>",
       "<r a='1'><preset name='My Preset'/><preset name='Pre'/></r>", 2},
      // Folders stay with their presets; an empty one without attributes goes.
      {"<r><Directory Name='D'><preset name='Preset 2'/></Directory><Directory/><Directory Name='E'>"
       "<preset name='x'/></Directory><Directory><preset name='Preset'/></Directory></r>",
       "<r><Directory Name='D'/><Directory Name='E'><preset name='x'/></Directory></r>", 1},
  };
  // Folders are judged after their presets have been selected. D loses its preset but stays
  // because of its Name, while the folder without attributes disappears once its single preset is
  // left out.
  for (const Case& c : cases) {
    EkXmlItem upload;
    EXPECT_EQ(EkPresetExchange::SelectUpload(*Xml(Q(c.local)), upload), c.count) << c.local;
    EXPECT_EQ(Text(upload), Text(Q(c.upload))) << c.local;
  }
  // Packing moves "ExchangeIndex" into the data: such a preset still counts as sent.
  auto packed = Xml(Q("<r><preset name='received' ExchangeIndex='3' v='1'/><preset name='own' v='2'/></r>"));
  ASSERT_EQ(EkPresetManagerBase::CompressPresets(*packed), 2);
  EkXmlItem upload;
  EXPECT_EQ(EkPresetExchange::SelectUpload(*packed, upload), 1);
  ASSERT_EQ(upload.SubItems().Count(), 1);
  EXPECT_EQ(upload.SubItems()[0]->GetAttribute("name").Utf8(), "own");
  // The selected preset goes into the upload still packed. Its name can be read without unpacking,
  // as the check before this one does.
  EXPECT_TRUE(EkPresetManagerBase::IsPacked(*upload.SubItems()[0]));
}

TEST_F(PresetExchangeTest, OnlyPresetNamesLeftMeansNothingIsSentOrStamped) {
  const std::string local = Doc("StepSequence", "", "<preset name='Preset 1'/>");
  files.Write("StepSequence", local);
  // A root that has an attribute but no presets is a valid answer offering nothing new. A bare
  // root element is treated as no answer, as the table of replies in the next test shows.
  ektest::RecordingServer server({Reply(Packed("<x a='1'/>"))});
  EXPECT_EQ(Run(server), "0");
  EXPECT_EQ(server.Requests().size(), 1u);
  // Nothing was added, yet the file is saved with the new time and the root index 1, one above the
  // largest received index of 0. The preset gets no index, because nothing was sent.
  EXPECT_EQ(File(), Text(Q("<StepSequencepresets ExchangeIndex='1' LastOnlineExchange='2026-12-15 10:00:00'>"
                           "<preset name='Preset 1'/></StepSequencepresets>")));
}

TEST_F(PresetExchangeTest, RepliesDecideWhatReachesTheFile) {
  const std::string local = Doc("StepSequence", "", "<preset name='Mine'/>");
  // What the file holds after an unusable download: the time of the attempt is saved, but no index
  // and no presets. A failure during the upload leaves the file as it was instead.
  const std::string timeOnly =
      Text(Q("<StepSequencepresets LastOnlineExchange='2026-12-15 10:00:00'>"
             "<preset name='Mine'/></StepSequencepresets>"));
  const std::string offer = Reply(Packed("<x><preset name='New' ExchangeIndex='0'/></x>"));
  // About 1 GiB of zeros packed into some hundred KiB.
  std::string bomb;
  {
    // One block of 1 MiB is fed to zlib 1024 times, so the whole amount does not have to be in
    // memory at once.
    std::vector<uint8_t> zeros(1 << 20, 0);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> out(1 << 20);
    std::string bytes;
    for (int i = 0; i < 1024; ++i) {
      z.next_in = zeros.data();
      z.avail_in = static_cast<uInt>(zeros.size());
      // A full output buffer means that deflate may hold more output for the same input, so it is
      // called again until some room is left. The last block uses Z_FINISH, which ends the stream
      // properly.
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, i == 1023 ? Z_FINISH : Z_NO_FLUSH);
        bytes.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    static const char digits[] = "0123456789abcdef";
    // Two digits for a byte, the form in which replies arrive, so the reader gets as far as
    // unpacking the data.
    for (unsigned char b : bytes) bomb += std::string{digits[b >> 4], digits[b & 15]};
  }
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::string result;
    std::string file;  // "=" the file as it was
    // Two connections mean that the download was accepted and an upload was tried. One means that
    // the exchange stopped after the first reply.
    size_t connections;
  };
  const std::string saved =
      Text(Q("<StepSequencepresets ExchangeIndex='1' LastOnlineExchange='2026-12-15 10:00:00'>"
             "<preset name='Mine' ExchangeIndex='0'/><preset name='New' ExchangeIndex='1'/>"
             "</StepSequencepresets>"));
  // For the upload, the first line of the reply decides, without regard to blanks and case: "  ok
  // " passes, while "OK" in the second line or under a 404 status does not. A redirect is not
  // followed, although a usable reply is waiting for a second connection.
  const Case cases[] = {
      {"ok with blanks", {offer, Reply("  ok  \r\nmore")}, "1", saved, 2},
      {"empty upload reply", {offer, Reply("")}, kNoServer, "=", 2},
      {"refused upload", {offer, Reply("ERROR\nOK")}, kNoServer, "=", 2},
      {"upload not found", {offer, Reply("OK", "404 Not Found")}, kNoServer, "=", 2},
      {"not hexadecimal", {Reply("<html>error</html>")}, kNoServer, timeOnly, 1},
      {"empty download", {Reply("")}, kNoServer, timeOnly, 1},
      {"root without content", {Reply(Packed("<x/>"))}, kNoServer, timeOnly, 1},
      {"plain XML", {Reply(Packed("<x><preset name='New' ExchangeIndex='0'/></x>")), Reply("OK")}, "1", saved, 2},
      {"redirect", {"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n", offer}, kNoServer, timeOnly, 1},
      {"nameless preset", {Reply(Packed("<x><preset ExchangeIndex='4'/></x>"))}, kNoServer, timeOnly, 1},
      {"nameless folder", {Reply(Packed("<x><Directory/></x>"))}, kNoServer, timeOnly, 1},
      {"33 MiB of hex", {Reply(std::string(33 << 20, '0'))}, kNoServer, timeOnly, 1},
      {"zlib bomb", {Reply(bomb)}, kNoServer, timeOnly, 1},
  };
  for (const Case& c : cases) {
    files.Write("StepSequence", local);
    ektest::RecordingServer server(c.replies);
    EXPECT_EQ(Run(server), c.result) << c.name;
    if (c.file == "=") {
      // Compares the raw bytes and not the compact form, so even a rewrite with the same content
      // would be noticed.
      EXPECT_EQ(files.Read("StepSequence"), local) << c.name;
    } else {
      EXPECT_EQ(File(), c.file) << c.name;
    }
    EXPECT_EQ(server.Requests().size(), c.connections) << c.name;
  }
}

TEST_F(PresetExchangeTest, PlainXmlRepliesAndOddDigitsAreRead) {
  const std::string plain = "3C783E3C707265736574206E616D653D2261222F3E3C2F783E";  // <x><preset name="a"/></x>
  // The digits are the XML itself without zlib, which is accepted too. A single digit left over at
  // the end is ignored. The third body decodes to a root without content and is refused for that
  // reason.
  for (const std::string& body : {plain, plain + "3", std::string("3c783e3c2f783e")}) {
    EkXmlItem received;
    const bool read = EkPresetExchange::ReadReply(reinterpret_cast<const uint8_t*>(body.data()), body.size(), received);
    EXPECT_EQ(read, body != "3c783e3c2f783e") << body;  // "<x></x>" is no answer
  }
}

TEST_F(PresetExchangeTest, AFailedUploadConnectionPassesItsErrorAndSavesNothing) {
  const std::string local = Doc("StepSequence", "", "<preset name='Mine'/>");
  files.Write("StepSequence", local);
  // Held by pointer so that the observer can destroy the server in the middle of the run. The
  // address is taken beforehand, because the port cannot be asked for afterwards.
  auto server = std::make_unique<ektest::RecordingServer>(
      std::vector<std::string>{Reply(Packed("<x><preset name='N' ExchangeIndex='0'/></x>"))});
  const EkString address = Address(*server);
  // The server goes away before the upload connects.
  EkPresetExchange::progressObserver = [&](EkProgressWindow& w) {
    if (w.positions[0] == 4) server.reset();
  };
  std::string message;
  try {
    manager.ExchangeOnline(address, nullptr);
  } catch (const EkException& e) {
    message = e.Message().Utf8();
  }
  EXPECT_FALSE(message.empty());
  // The connection's own error has to reach the caller, not the general message about the server.
  // Nothing is saved, not even the time of the attempt.
  EXPECT_NE(message, kNoServer);
  EXPECT_EQ(files.Read("StepSequence"), local);
}

TEST_F(PresetExchangeTest, CancelDuringTheDownloadIsNoAnswerAndAfterItEndsWithoutSaving) {
  const std::string local = Doc("StepSequence", "", "<preset name='Mine'/>");
  struct Case {
    double at;
    const char* message;
    bool timeSaved;
  };
  // Cancelling at position 1 breaks off the download, which then counts as an unusable answer and
  // still saves the time. At position 2 the download is complete, and the run ends with its own
  // message and an untouched file.
  for (const Case& c : {Case{1, kNoServer, true}, Case{2, "Processing has been cancelled.", false}}) {
    files.Write("StepSequence", local);
    ektest::RecordingServer server({Reply(Packed("<x><preset name='N' ExchangeIndex='0'/></x>")), Reply("OK")});
    EkPresetExchange::progressObserver = [&](EkProgressWindow& w) {
      // The observer runs at each step of the bar, so it has to let the other positions pass.
      if (w.positions[0] != c.at) return;
      // Cancelling asks for confirmation in a modal window. The script that answers Yes has to be
      // in place before the click, and running the queue afterwards lets the question appear and
      // close.
      host.windowSystem.modalScripts.push_back(
          [](EkWindowClient* question) { question->SetModalResult(EkModalValue::Yes); });
      w.cancelButton->OnClick(0, 0);
      host.queue.ProcessEvents();
      ASSERT_TRUE(w.IsCancelled());
    };
    EXPECT_EQ(Run(server), c.message) << c.at;
    if (c.timeSaved) {
      EXPECT_EQ(File(), Text(Q("<StepSequencepresets LastOnlineExchange='2026-12-15 10:00:00'>"
                               "<preset name='Mine'/></StepSequencepresets>")));
    } else {
      EXPECT_EQ(files.Read("StepSequence"), local);
    }
  }
}

TEST_F(PresetExchangeTest, ADamagedFileIsNeitherExchangedNorReplaced) {
  const std::string damaged = "<?xml version=\"1.0\"?>\n<StepSequencepresets><preset name=\"a\">";
  files.Write("StepSequence", damaged);
  ektest::RecordingServer server({Reply(Packed("<x><preset name='N' ExchangeIndex='0'/></x>"))});
  // The result has to be an error text. Its wording is left open, but a count of 0 would mean that
  // the damaged file was taken for an empty one.
  EXPECT_NE(Run(server), "0");
  EXPECT_EQ(files.Read("StepSequence"), damaged);
  // The local file is read before the first connection, so the server does not hear of the
  // attempt.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PresetExchangeTest, TheWindowExchangesOnlyWhenTheIntervalHasPassed) {
  struct Case {
    bool address;
    const char* last;  // null: no attribute
    bool runs;
  };
  // The clock stands at 2026-12-15 10:00:00. Seven days to the second are not yet enough and one
  // second more is. A time that cannot be read counts like a missing one and lets the exchange
  // run.
  const Case cases[] = {
      {false, nullptr, false},
      {true, nullptr, true},
      {true, "2026-12-08 10:00:00", false},  // exactly seven days
      {true, "2026-12-08 09:59:59", true},
      {true, "2026-12-16 10:00:00", false},  // in the future
      {true, "yesterday", true},
  };
  auto editor = EkTest::MakeTestWindow("editor", 200, 100);
  editor->ShowWindowTree();
  for (const Case& c : cases) {
    const std::string attributes = c.last != nullptr ? std::string(" LastOnlineExchange='") + c.last + "'" : "";
    files.Write("StepSequence", Doc("StepSequence", attributes, ""));
    // One reply is enough, because the local document has no presets and so nothing to upload.
    ektest::RecordingServer server({Reply(Packed("<x><preset name='New' ExchangeIndex='0'/></x>"))});
    manager.exchangeAddress = c.address ? Address(server) : EkString();
    Manager::PresetWindow* w = manager.OpenPresetWindow(editor.get());
    // The exchange does not happen inside OpenPresetWindow but through the event queue, so the
    // requests can be counted after this call.
    host.queue.ProcessEvents();
    const std::string label = c.last != nullptr ? c.last : "none";
    EXPECT_EQ(server.Requests().size(), c.runs ? 1u : 0u) << label;
    ASSERT_FALSE(w->IsReadOnly()) << label;
    // A run that added presets reloads the window's document.
    EXPECT_EQ(w->presetList->GetItemCount(), c.runs ? 1 : 0) << label;
    if (c.runs) {
      EXPECT_EQ(w->document.GetAttribute("LastOnlineExchange").Utf8(), kNow) << label;
    }
    // Destroyed so that the next case opens a window on its own file, with its own address and
    // time.
    w->DestroyWindowTree();
  }
}

}  // namespace
