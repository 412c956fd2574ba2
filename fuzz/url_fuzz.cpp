// Address splitting, the percent-escapes of paths and values, and form encoding.
// Links: ek_streams
#include "core/ek_exception.h"
#include "streams/ek_url.h"
#include "streams/net/ek_url_split.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  EkString text = EkString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  try {
    EkString host, path;
    uint16_t port = 0;
    EkUrl::Split(text, host, path, port);
    // Whatever Split accepts must come back usable: a path that starts with "/", a port other than
    // 0, and a host free of "/" and ":".
    if (path.IsEmpty() || path[0] != u'/' || port == 0) std::abort();
    if (host.IndexOf(u'/') >= 0 || host.IndexOf(u':') >= 0) std::abort();
  } catch (const EkException&) {
  }
  // Escaped texts hold only the characters their rules let through.
  EkString escaped = EkUrl::Escape(text);
  for (int32_t i = 0; i < escaped.Length(); ++i) {
    char16_t c = escaped[i];
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'%';
    if (!plain) std::abort();
  }
  EkString path = EkUrl::EscapeControlChars(text);
  // The low byte is compared as signed, so 0x80 to 0xFF count as negative and must be escaped as
  // well as 0x00 to 0x20: 0xE9 reads as -23.
  for (int32_t i = 0; i < path.Length(); ++i)
    if (static_cast<int8_t>(path[i] & 0xFF) <= 32) std::abort();
  EkString form = EkUrl::EncodeFormText(text);
  // The encoded form may grow but must not fall below the UTF-8 byte count.
  if (form.Length() < static_cast<int32_t>(text.Utf8().size())) std::abort();
  return 0;
}
