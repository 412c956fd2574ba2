/*
 * Moves text and byte blocks between the program and the system clipboard. Writing and reading
 * each go through one helper that opens the clipboard, does its work and closes it again on
 * success and failure alike, so no call leaves it open for the next. The text functions and the
 * provider are thin layers over these two helpers. A global memory block is the program's to free
 * until the clipboard accepts it.
 */
#include "platform/ek_clipboard_system.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_clipboard.h"
#include "os/ek_os_files.h"
#include "streams/ek_memory_stream.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Throws the message with the last error's text, after cleanup (which may
// change the last error) has run.
template <class Cleanup>
[[noreturn]] void Fail(const char* message, Cleanup cleanup) {
  // Saved first, since the text appended below is looked up from the last error and the cleanup
  // makes system calls.
  const int error = ekos::LastError();
  cleanup();
  ekos::SetLastError(error);
  throw EkException(EkTranslate(message) + EkSystem::LastErrorTextCopy());
}

[[noreturn]] void Fail(const char* message) {
  Fail(message, [] {});
}

// Stores the bytes under the format; nothing for an empty block.
void Store(uint32_t format, const void* data, size_t size, bool emptyFirst) {
  // Returns before the clipboard is opened, so an empty block does not clear it even with
  // emptyFirst set.
  if (size == 0) return;
  // SetClipboardData requires movable memory, hence the lock and unlock around the copy.
  ekos::Handle memory = ekos::GlobalAlloc(ekos::GMEM_MOVEABLE | ekos::GMEM_DDESHARE, size);
  if (memory == nullptr) Fail("System memory error occured. ");
  void* to = ekos::GlobalLock(memory);
  if (to == nullptr) Fail("System memory error occured. ", [&] { ekos::GlobalFree(memory); });
  std::memcpy(to, data, size);
  ekos::GlobalUnlock(memory);
  if (!ekos::OpenClipboard(nullptr)) Fail("Error opening system clipboard. ", [&] { ekos::GlobalFree(memory); });
  if (emptyFirst) ekos::EmptyClipboard();
  // On success the system owns the block and it must not be freed here; on failure it is still
  // ours.
  if (ekos::SetClipboardData(format, memory) == nullptr)
    Fail("Error accessing clipboard. ", [&] {
      ekos::GlobalFree(memory);
      ekos::CloseClipboard();
    });
  ekos::CloseClipboard();
}

// The bytes stored under the format.
EkSharedBuffer Fetch(uint32_t format) {
  if (!ekos::OpenClipboard(nullptr)) Fail("Error accessing clipboard. ");
  auto close = [] { ekos::CloseClipboard(); };
  // The handle stays the clipboard's: it is not freed, and it is read before the clipboard is
  // closed.
  ekos::Handle memory = ekos::GetClipboardData(format);
  if (memory == nullptr) Fail("No data present in clipboard. ", close);
  const size_t size = ekos::GlobalSize(memory);
  // The limit also keeps the size within int32_t for the cast below.
  if (size > static_cast<size_t>(EkClipboard::kMaxReadBytes)) {
    ekos::SetLastError(ENOMEM);
    Fail("System memory error occured. ", close);
  }
  const void* from = ekos::GlobalLock(memory);
  if (from == nullptr) Fail("System memory error occured. ", close);
  EkSharedBuffer bytes = EkSharedBuffer::FromBytes(from, static_cast<int32_t>(size));
  ekos::GlobalUnlock(memory);
  ekos::CloseClipboard();
  return bytes;
}

class SystemProvider : public EkClipboardProvider {
 public:
  void GetData(uint32_t format, EkMemoryStream& stream) override { stream.SetBuffer(Fetch(format)); }
  void SetData(uint32_t format, const EkMemoryStream& stream) override {
    // Does not empty the clipboard first, so blocks under several formats can be stored one after
    // another.
    Store(format, stream.Data(), static_cast<size_t>(stream.Size()), false);
  }
};

}  // namespace

namespace EkClipboard {

uint32_t RegisterFormat(const EkString& name) {
  EkSharedBuffer wide = name.ToWideBuffer(false);
  // The buffer size is in bytes: a name of three units has 6 bytes.
  std::u16string units(reinterpret_cast<const char16_t*>(wide.Data()), static_cast<size_t>(wide.Size()) / 2);
  return ekos::RegisterClipboardFormat(units);
}

void SetText(const EkString& text) {
  EkSharedBuffer wide = text.ToWideBuffer(true);
  // The terminating zero makes even an empty text a block of two bytes, so it still replaces the
  // old contents.
  Store(ekos::CF_UNICODETEXT, wide.Data(), static_cast<size_t>(wide.Size()), true);
}

EkString GetText() {
  try {
    EkSharedBuffer bytes = Fetch(ekos::CF_UNICODETEXT);
    // An odd last byte is dropped: 7 bytes give 3 units.
    const int32_t units = bytes.Size() / 2;
    std::u16string text(units, u'\0');
    if (units > 0) std::memcpy(text.data(), bytes.Data(), static_cast<size_t>(units) * 2);
    // The string adds its own terminator, so a block without a zero is still read within bounds.
    return EkString(text.c_str());
  } catch (const EkException&) {
  }
  EkSharedBuffer bytes = Fetch(ekos::CF_TEXT);
  const auto* narrow = reinterpret_cast<const char*>(bytes.Data());
  const size_t size = static_cast<size_t>(bytes.Size());
  // The search is bounded by the block size, because another program may have left out the zero.
  const void* zero = size == 0 ? nullptr : std::memchr(narrow, 0, size);
  return EkString::FromUtf8(std::string_view(narrow, zero != nullptr ? static_cast<const char*>(zero) - narrow : size));
}

void InstallSystemProvider() {
  // The provider lives until the program ends, and installing again passes the same object.
  static SystemProvider provider;
  SetProvider(&provider);
}

}  // namespace EkClipboard
