// The clipboard: one in-process store of format -> bytes that outlives every
// window, in the shape of the Win32 clipboard and its movable memory blocks.
// A window host may bridge it to the desktop's clipboard.
//
// Formats: CF_TEXT (1) and CF_UNICODETEXT (13) are kept apart (neither is made
// from the other); RegisterClipboardFormat gives every name (compared without
// regard to ASCII case) one stable number from 0xC000 on.
//
// Memory: GlobalAlloc makes a zero-filled block; a block handed to
// SetClipboardData belongs to the store from then on and is freed when its
// format is replaced or the clipboard emptied. Handles are checked.
//
// The clipboard is opened by one thread at a time. Failures return false or
// null and set the thread's last error (ekos::LastError): EACCES when the
// clipboard is not open or another thread holds it, ENODATA for a format with
// no data, EBADF for a handle that is no live block, ENOMEM for a refused size,
// EIO for a call the test hook made fail.
#pragma once

#include "os/ek_os_window.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ekos {

constexpr uint32_t CF_TEXT = 1, CF_UNICODETEXT = 13;
constexpr uint32_t GMEM_MOVEABLE = 0x0002, GMEM_DDESHARE = 0x2000;

Handle GlobalAlloc(uint32_t flags, size_t bytes);
Handle GlobalFree(Handle memory);  // null when freed, else the handle
void* GlobalLock(Handle memory);
bool GlobalUnlock(Handle memory);
size_t GlobalSize(Handle memory);  // 0 for a bad handle

bool OpenClipboard(Handle owner);
bool CloseClipboard();
bool EmptyClipboard();
// Takes the block on success; other formats stay.
Handle SetClipboardData(uint32_t format, Handle memory);
// The store's block for the format (valid until the format changes).
Handle GetClipboardData(uint32_t format);
bool IsClipboardFormatAvailable(uint32_t format);
// 0 (last error EINVAL) for an empty name.
uint32_t RegisterClipboardFormat(const std::u16string& name);

// Test support: the hook sees "OpenClipboard", "GetClipboardData",
// "SetClipboardData", "GlobalAlloc" and "GlobalLock" before they run;
// returning false makes the call fail (last error EIO). Empty: no hook.
using ClipboardCallHook = std::function<bool(const std::string& call)>;
void SetClipboardCallHook(ClipboardCallHook hook);

}  // namespace ekos
