// Text and byte blocks through the system clipboard.
#include "platform/ek_clipboard_system.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_clipboard.h"
#include "os/ek_os_files.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Passes text and byte blocks through EkClipboard and looks at the store behind it with direct
// ekos calls. The clipboard outlives a test, so SetUp installs the system provider and empties the
// store first. Put adds one format and keeps the others, whereas SetText replaces everything.
// Failures are forced through a call hook shared by the whole process, which TearDown removes
// along with the provider.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    EkClipboard::InstallSystemProvider();
    ekos::OpenClipboard(nullptr);
    ekos::EmptyClipboard();
    ekos::CloseClipboard();
  }
  void TearDown() override {
    ekos::SetClipboardCallHook(nullptr);
    EkClipboard::SetProvider(nullptr);
  }
  // The bytes stored under the format, straight from the store.
  static std::string Stored(uint32_t format) {
    ekos::OpenClipboard(nullptr);
    ekos::Handle h = ekos::GetClipboardData(format);
    // The bytes are copied while the block is locked, as the pointer ends with the unlock.
    // "(none)" tells a missing format from an empty block.
    std::string out =
        h == nullptr ? "(none)" : std::string(static_cast<const char*>(ekos::GlobalLock(h)), ekos::GlobalSize(h));
    if (h != nullptr) ekos::GlobalUnlock(h);
    ekos::CloseClipboard();
    return out;
  }
  static void Put(uint32_t format, const std::string& bytes) {
    EkMemoryStream s;
    s.Write(bytes.data(), int32_t(bytes.size()));
    EkClipboard::SetData(format, s);
  }
};

TEST_F(Clipboard, TextInAndOut) {
  EkClipboard::SetText("");
  // Even empty text is stored, as its two-byte UTF-16 terminator.
  EXPECT_EQ(Stored(ekos::CF_UNICODETEXT), std::string(2, '\0'));
  EXPECT_EQ(EkClipboard::GetText().Utf8(), "");

  EkClipboard::SetText(EkString::FromUtf8("gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(EkClipboard::GetText().Utf8(), "gr\xC3\xBC\xC3\x9F");
  // The length is given because the text has zero bytes inside it.
  Put(ekos::CF_UNICODETEXT, std::string("a\0b\0\0\0c\0", 8));  // up to the first zero
  EXPECT_EQ(EkClipboard::GetText().Utf8(), "ab");

  // SetText empties the clipboard; only 8-bit text left: the fallback reads it.
  Put(ekos::CF_TEXT, std::string("plain\0rest", 10));
  EkClipboard::SetText("x");
  EXPECT_EQ(Stored(ekos::CF_TEXT), "(none)");
  ekos::OpenClipboard(nullptr);
  ekos::EmptyClipboard();
  ekos::CloseClipboard();
  Put(ekos::CF_TEXT, std::string("plain\0rest", 10));
  EXPECT_EQ(EkClipboard::GetText().Utf8(), "plain");

  ekos::OpenClipboard(nullptr);
  ekos::EmptyClipboard();
  ekos::CloseClipboard();
  // With neither text format present GetText throws rather than returning an empty string.
  EXPECT_EQ(EkTest::MessageOf([] { EkClipboard::GetText(); }),
            "No data present in clipboard. " + ekos::ErrorText(ENODATA));
}

TEST_F(Clipboard, DataBlocks) {
  uint32_t color = EkClipboard::RegisterFormat("Vorlandt Color");
  // Format names ignore case, so both spellings get one number.
  EXPECT_EQ(EkClipboard::RegisterFormat("vorlandt color"), color);
  EkClipboard::SetText("kept");

  EkMemoryStream s;
  // Room for 64 bytes but only 10 written: the block must have the stream's size, not its
  // capacity.
  s.Reserve(64);
  s.Write("0123456789", 10);
  EkClipboard::SetData(color, s);
  EXPECT_EQ(Stored(color), "0123456789");
  EXPECT_EQ(EkClipboard::GetText().Utf8(), "kept");  // other formats stay

  EkMemoryStream empty;
  // An empty stream stores no block at all, so a reader finds the format missing.
  EkClipboard::SetData(color + 1, empty);
  EXPECT_EQ(Stored(color + 1), "(none)");

  EkMemoryStream back;
  back.Write("old", 3);
  // Reading replaces what the stream held and leaves it at the start, ready to be read.
  EkClipboard::GetData(color, back);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Data()), size_t(back.Size())), "0123456789");
  EXPECT_EQ(back.Position(), 0);
}

TEST_F(Clipboard, FailuresCarryTheSystemText) {
  const std::string io = ekos::ErrorText(EIO);
  // The hook refuses the named call. The direction matters because a refused OpenClipboard has one
  // text for writing and another for reading.
  struct Case {
    const char* failing;
    bool reading;
    std::string message;
  } cases[] = {
      {"OpenClipboard", false, "Error opening system clipboard. " + io},
      {"OpenClipboard", true, "Error accessing clipboard. " + io},
      {"SetClipboardData", false, "Error accessing clipboard. " + io},
      {"GetClipboardData", true, "No data present in clipboard. " + io},
      {"GlobalAlloc", false, "System memory error occured. " + io},
      {"GlobalLock", false, "System memory error occured. " + io},
      {"GlobalLock", true, "System memory error occured. " + io},
  };
  // Stored before the hook is set: reads get as far as the failing call, and a write that damaged
  // the old block would show.
  Put(7, "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    std::string failing = c.failing;
    ekos::SetClipboardCallHook([failing](const std::string& call) { return call != failing; });
    EkMemoryStream s;
    s.Write("new", 3);
    if (c.reading)
      EXPECT_EQ(EkTest::MessageOf([&] { EkClipboard::GetData(7, s); }), c.message);
    else
      EXPECT_EQ(EkTest::MessageOf([&] { EkClipboard::SetData(7, s); }), c.message);
    // Stored makes the same calls, so the hook must go first.
    ekos::SetClipboardCallHook(nullptr);
    EXPECT_EQ(Stored(7), "data");  // unchanged, and the clipboard was left closed
  }
}

TEST_F(Clipboard, OversizedBlocksAreNotRead) {
  auto putBig = [](uint32_t format) {  // one byte over, zero-filled, straight into the store
    ekos::OpenClipboard(nullptr);
    // The clipboard takes over the memory, so it is not freed here.
    ekos::SetClipboardData(format, ekos::GlobalAlloc(0, size_t(EkClipboard::kMaxReadBytes) + 1));
    ekos::CloseClipboard();
  };
  putBig(9);
  EkMemoryStream s;
  s.Write("mine", 4);
  EXPECT_EQ(EkTest::MessageOf([&] { EkClipboard::GetData(9, s); }),
            "System memory error occured. " + ekos::ErrorText(ENOMEM));
  // The size is checked before the stream is touched, so its 4 bytes remain.
  EXPECT_EQ(s.Size(), 4);
  putBig(ekos::CF_UNICODETEXT);
  Put(ekos::CF_TEXT, "small");
  // Unicode text that is too large raises no error here; GetText goes on to the 8-bit text.
  EXPECT_EQ(EkClipboard::GetText().Utf8(), "small");
}

}  // namespace
