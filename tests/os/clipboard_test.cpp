// The clipboard store: formats, ownership of blocks, opening, registered names.
#include "os/ek_os_clipboard.h"
#include "os/ek_os_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace ekos;

// Makes a block of exactly the given bytes, with no closing zero, so GlobalSize later gives the
// text's length. Once SetClipboardData takes the block, the clipboard owns it.
Handle Block(const std::string& bytes) {
  Handle h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Copies the bytes out and leaves the block with the clipboard. "(none)" tells a missing format
// from an empty block. The clipboard must be open in the calling thread.
std::string Read(uint32_t format) {
  Handle h = GetClipboardData(format);
  if (h == nullptr) return "(none)";
  std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

TEST(OsClipboard, FormatsStayApartUntilEmptied) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_TEXT, Block("narrow")), nullptr);
  EXPECT_EQ(Read(CF_UNICODETEXT), "(none)");  // nothing made from CF_TEXT
  EXPECT_EQ(LastError(), ENODATA);
  ASSERT_NE(SetClipboardData(0xC123, Block("abc")), nullptr);
  ASSERT_NE(SetClipboardData(0xC123, Block("replaced")), nullptr);
  EXPECT_EQ(Read(CF_TEXT), "narrow");
  EXPECT_EQ(Read(0xC123), "replaced");
  Handle stored = GetClipboardData(CF_TEXT);
  // GlobalFree returns null on success and the handle itself on failure, so this expects a
  // refusal.
  EXPECT_EQ(GlobalFree(stored), stored);  // the store's, not the caller's
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // outlives the opening

  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // closed
  EXPECT_EQ(LastError(), EACCES);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The opening belongs to a thread, so a second thread is needed to see it refused; the join ends
  // that attempt before the clipboard is emptied.
  std::thread([] {
    EXPECT_FALSE(OpenClipboard(nullptr));  // held by the other thread
    EXPECT_EQ(LastError(), EACCES);
  }).join();
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(Read(CF_TEXT), "(none)");
  EXPECT_TRUE(CloseClipboard());
  // The handle was taken before EmptyClipboard and is now stale: size 0 with EBADF, not a crash.
  EXPECT_EQ(GlobalSize(stored), 0u);  // freed with the clipboard's content
  EXPECT_EQ(LastError(), EBADF);
}

TEST(OsClipboard, RegisteredNamesAndInjectedFailures) {
  uint32_t id = RegisterClipboardFormat(u"Vorlandt Color");
  EXPECT_GE(id, 0xC000u);
  // The same name gives the same number, whatever its case; one more letter makes another name.
  EXPECT_EQ(RegisterClipboardFormat(u"Vorlandt Color"), id);
  EXPECT_EQ(RegisterClipboardFormat(u"vorlandt color"), id);
  EXPECT_NE(RegisterClipboardFormat(u"Vorlandt Colour"), id);
  EXPECT_EQ(RegisterClipboardFormat(u""), 0u);

  // A hook that returns false makes the named call fail. GlobalAlloc and GlobalFree still work, so
  // the block can be made and released.
  SetClipboardCallHook([](const std::string& call) { return call != "OpenClipboard" && call != "GlobalLock"; });
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(LastError(), EIO);
  Handle h = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(GlobalLock(h), nullptr);
  SetClipboardCallHook(nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

}  // namespace
