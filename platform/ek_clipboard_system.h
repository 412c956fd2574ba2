// The system clipboard (os/ek_os_clipboard.h) behind EkClipboard: text in and
// out, and byte blocks under registered formats. EkClipboard::GetData and
// SetData (streams/ek_clipboard.h) reach it once InstallSystemProvider ran.
//
// Failures throw EkException (code 0): "Error opening system clipboard. ",
// "Error accessing clipboard. ", "No data present in clipboard. " or "System
// memory error occured. ", each followed by the system's text for the last
// error; the clipboard is left closed. Blocks above kMaxReadBytes are refused
// unread ("System memory error occured. "): they may come from other programs.
#pragma once

#include "streams/ek_clipboard.h"

#include <cstdint>

class EkString;

namespace EkClipboard {
constexpr int64_t kMaxReadBytes = int64_t{16} << 20;

// The number of the format named so (case ignored), the same for every call;
// 0 when the system refuses.
uint32_t RegisterFormat(const EkString& name);
// Empties the clipboard and stores the text as UTF-16 with its terminating zero.
void SetText(const EkString& text);
// The UTF-16 text up to its first zero; when that read fails, the 8-bit
// (UTF-8) text instead, whose failure propagates.
EkString GetText();
// Makes the system clipboard the provider of GetData and SetData.
void InstallSystemProvider();
}  // namespace EkClipboard
