/*
 * Takes an address apart at its first "://", "/" and ":", and percent-encodes form values. Split
 * first refuses a scheme other than http, then cuts off the path, then the port; CheckPort makes
 * the same cut and digit check but keeps no result. The helpers hold no state, and failures leave
 * as an EkException with code EkErrGeneral.
 */
#include "streams/net/ek_url_split.h"

#include "core/ek_exception.h"
#include "streams/net/ek_net_text.h"

#include <string>

namespace EkUrl {
namespace {

int32_t FindSchemeEnd(const EkString& url) {
  // Two characters past i are read, so the bound keeps them inside the text; a text shorter than
  // three never enters the loop.
  for (int32_t i = 0; i + 2 < url.Length(); ++i)
    if (url[i] == u':' && url[i + 1] == u'/' && url[i + 2] == u'/') return i;
  return -1;
}

bool IsHttpScheme(const EkString& url, int32_t length) {
  static const char kHttp[] = "http";
  if (length != 4) return false;
  for (int32_t i = 0; i < 4; ++i) {
    char16_t c = url[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<char16_t>(kHttp[i])) return false;
  }
  return true;
}

// The part of url between its scheme (or its start) and the first "/".
EkString HostPart(const EkString& url, EkString* path) {
  const int32_t scheme = FindSchemeEnd(url);
  const EkString rest = scheme >= 0 ? url.Mid(scheme + 3, url.Length()) : url;
  const int32_t slash = rest.IndexOf(u'/');
  if (path != nullptr) *path = slash >= 0 ? rest.Mid(slash, rest.Length()) : EkString("/");
  return slash >= 0 ? rest.Mid(0, slash) : rest;
}

// The port after the host part's ":": digits only, at most 65535, as a
// larger number would wrap to another port. 0 when empty.
uint16_t Port(const EkString& url, const EkString& text) {
  uint32_t n = 0;
  for (int32_t i = 0; i < text.Length(); ++i) {
    // The limit is tested after each digit, so n is at most 65535 before the next step and n * 10
    // + 9 cannot wrap 32 bits: "65536" grows to 6553, then 65536, and throws.
    if (text[i] < u'0' || text[i] > u'9' || (n = n * 10 + static_cast<uint32_t>(text[i] - u'0')) > 65535)
      throw EkException(EkString(),
                        EkNetFill(EkTranslate("The port of \"{0}\" is not a number from 1 to 65535."), {url}),
                        EkErrGeneral);
  }
  return static_cast<uint16_t>(n);
}

}  // namespace

void Split(const EkString& url, EkString& host, EkString& path, uint16_t& port, bool* portGiven) {
  const int32_t scheme = FindSchemeEnd(url);
  if (scheme >= 0 && !IsHttpScheme(url, scheme))
    throw EkException(EkString(), EkNetFill(EkTranslate("Only plain HTTP addresses can be fetched (\"{0}\")."), {url}),
                      EkErrGeneral);
  EkString hostPart = HostPart(url, &path);
  port = 80;
  const int32_t colon = hostPart.IndexOf(u':');
  if (portGiven != nullptr) *portGiven = colon >= 0;
  if (colon >= 0) {
    // "host:" and "host:0" both give 0 here and keep the 80 set above, though portGiven is already
    // true.
    if (const uint16_t n = Port(url, hostPart.Mid(colon + 1, hostPart.Length())); n != 0) port = n;
    hostPart = hostPart.Mid(0, colon);
  }
  host = hostPart;
}

void CheckPort(const EkString& url) {
  const EkString hostPart = HostPart(url, nullptr);
  const int32_t colon = hostPart.IndexOf(u':');
  if (colon >= 0) Port(url, hostPart.Mid(colon + 1, hostPart.Length()));
}

EkString EncodeFormText(const EkString& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string utf8 = text.Utf8();
  std::string out;
  out.reserve(utf8.size());
  // The bytes are taken unsigned, as c >> 4 is an index into kDigits: a UTF-8 byte C3 becomes
  // "%C3", a space "%20".
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return EkString::FromUtf8(out);
}

}  // namespace EkUrl
